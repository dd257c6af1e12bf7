/*
 * Opens libzip at run time and fills one table of function pointers that the whole process shares.
 * ZipLibrary::get runs openZip on its first call and hands out the same result from then on.
 */
#include "sdk/zip/ZipLibrary.h"

#include "platform/LibraryOnFirstUse.h"

namespace zipfile {

namespace {

using platform::resolve;

ZipLibrary* openZip()
{
    // Kept open for the process: archives may be open on several threads.
    void* library = platform::openLibrary(NORVA_LIBZIP_SONAME);
    if (library == nullptr)
        return nullptr;
    // Static, so the pointer handed out stays valid for the rest of the process.
    static ZipLibrary zip;
    // The chain stops at the first function that cannot be found, and the partly filled table is
    // then not handed out. A new member of ZipLibrary needs its line here, or it stays null in a
    // table reported as complete. The names are plain strings, so the compiler cannot tell when
    // one does not belong to its member.
    const bool complete =
        resolve(library, "zip_close", zip.close) && resolve(library, "zip_discard", zip.discard) &&
        resolve(library, "zip_error_code_zip", zip.error_code_zip) &&
        resolve(library, "zip_error_fini", zip.error_fini) &&
        resolve(library, "zip_error_init", zip.error_init) &&
        resolve(library, "zip_error_init_with_code", zip.error_init_with_code) &&
        resolve(library, "zip_error_strerror", zip.error_strerror) &&
        resolve(library, "zip_fclose", zip.fclose) && resolve(library, "zip_file_add", zip.file_add) &&
        resolve(library, "zip_file_get_external_attributes", zip.file_get_external_attributes) &&
        resolve(library, "zip_file_set_mtime", zip.file_set_mtime) &&
        resolve(library, "zip_file_strerror", zip.file_strerror) &&
        resolve(library, "zip_fopen_index", zip.fopen_index) && resolve(library, "zip_fread", zip.fread) &&
        resolve(library, "zip_get_num_entries", zip.get_num_entries) &&
        resolve(library, "zip_open", zip.open) &&
        resolve(library, "zip_open_from_source", zip.open_from_source) &&
        resolve(library, "zip_set_file_compression", zip.set_file_compression) &&
        resolve(library, "zip_source_buffer", zip.source_buffer) &&
        resolve(library, "zip_source_filep", zip.source_filep) &&
        resolve(library, "zip_source_filep_create", zip.source_filep_create) &&
        resolve(library, "zip_source_free", zip.source_free) &&
        resolve(library, "zip_stat_index", zip.stat_index) &&
        resolve(library, "zip_stat_init", zip.stat_init) && resolve(library, "zip_strerror", zip.strerror);
    return complete ? &zip : nullptr;
}

}  // namespace

const ZipLibrary* ZipLibrary::get()
{
    // The language runs this initialiser once even when several threads arrive together. A null
    // result is kept too, so a failed opening is not tried again.
    static const ZipLibrary* const zip = openZip();
    return zip;
}

}  // namespace zipfile
