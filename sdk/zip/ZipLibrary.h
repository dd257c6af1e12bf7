// libzip, opened the first time an archive is read or written rather than when the module loads:
// with libcrypto, which it brings along, it was about a sixth of the module's load. Its functions
// are those of <zip.h>, reached through this table.
#pragma once

#include <zip.h>

namespace zipfile {

struct ZipLibrary
{
    // The library, opened for the process by the first call; null when it cannot be opened or
    // lacks a function.
    static const ZipLibrary* get();

    decltype(&zip_close) close = nullptr;
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_error_code_zip) error_code_zip = nullptr;
    decltype(&zip_error_fini) error_fini = nullptr;
    decltype(&zip_error_init) error_init = nullptr;
    decltype(&zip_error_init_with_code) error_init_with_code = nullptr;
    decltype(&zip_error_strerror) error_strerror = nullptr;
    decltype(&zip_fclose) fclose = nullptr;
    decltype(&zip_file_add) file_add = nullptr;
    decltype(&zip_file_get_external_attributes) file_get_external_attributes = nullptr;
    decltype(&zip_file_set_mtime) file_set_mtime = nullptr;
    decltype(&zip_file_strerror) file_strerror = nullptr;
    decltype(&zip_fopen_index) fopen_index = nullptr;
    decltype(&zip_fread) fread = nullptr;
    decltype(&zip_get_num_entries) get_num_entries = nullptr;
    decltype(&zip_open) open = nullptr;
    decltype(&zip_open_from_source) open_from_source = nullptr;
    decltype(&zip_set_file_compression) set_file_compression = nullptr;
    decltype(&zip_source_buffer) source_buffer = nullptr;
    decltype(&zip_source_filep) source_filep = nullptr;
    decltype(&zip_source_filep_create) source_filep_create = nullptr;
    decltype(&zip_source_free) source_free = nullptr;
    decltype(&zip_stat_index) stat_index = nullptr;
    decltype(&zip_stat_init) stat_init = nullptr;
    decltype(&zip_strerror) strerror = nullptr;
};

// The library, where an archive was opened through it (the opening checks get()).
inline const ZipLibrary& openedZipLibrary()
{
    return *ZipLibrary::get();
}

}  // namespace zipfile
