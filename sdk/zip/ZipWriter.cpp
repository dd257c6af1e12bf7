/*
 * Collects entries in a libzip archive and has them written at commit. After open, addBytes and
 * addFile each build a zip source and pass it to addSource, which adds it under its name and then
 * sets its compression and time. A null archive_ means that nothing is open: the add methods and
 * commit then return false and leave error_ as it was. Both commit and discard end with archive_
 * null, so the same writer can open another archive.
 */
#include "sdk/zip/ZipWriter.h"

#include "sdk/zip/ZipLibrary.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zipfile {

namespace {

constexpr zip_uint32_t kDefaultDeflateLevel = 6;

// A descriptor of the file's own, with an offset of its own: reopened through /proc, so it
// reaches the file even after its name was removed.
std::FILE* reopenForReading(std::FILE* file)
{
    // dup would not do here, because a duplicate shares its offset with the caller's stream.
    const std::string link = "/proc/self/fd/" + std::to_string(fileno(file));
    const int descriptor = ::open(link.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    std::FILE* copy = ::fdopen(descriptor, "rb");
    if (!copy)
        ::close(descriptor);
    return copy;
}

}  // namespace

ZipWriter::~ZipWriter()
{
    discard();
}

bool ZipWriter::open(const std::string& path)
{
    discard();
    if (ZipLibrary::get() == nullptr) {
        error_ = "the zip library is missing";
        return false;
    }
    int code = 0;
    // ZIP_TRUNCATE starts with no entries even when the file exists; without it the old entries
    // would be carried over.
    archive_ = openedZipLibrary().open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive_) {
        // With no archive to ask, takeError cannot be used, so the text is made from the returned
        // code.
        zip_error_t error;
        openedZipLibrary().error_init_with_code(&error, code);
        error_ = openedZipLibrary().error_strerror(&error);
        openedZipLibrary().error_fini(&error);
    }
    return archive_ != nullptr;
}

void ZipWriter::takeError()
{
    error_ = openedZipLibrary().strerror(archive_);
}

bool ZipWriter::setOptions(int64_t index, std::time_t modified, int level)
{
    // Any negative level gives the default, not just -1. The time is set only once the compression
    // was accepted.
    const bool ok =
        (level == kStored
             ? openedZipLibrary().set_file_compression(archive_, zip_uint64_t(index), ZIP_CM_STORE, 0)
             : openedZipLibrary().set_file_compression(archive_, zip_uint64_t(index), ZIP_CM_DEFLATE,
                                                       level < 0 ? kDefaultDeflateLevel
                                                                 : zip_uint32_t(level))) == 0 &&
        openedZipLibrary().file_set_mtime(archive_, zip_uint64_t(index), modified, 0) == 0;
    if (!ok)
        takeError();
    return ok;
}

bool ZipWriter::addBytes(const std::string& name, std::vector<uint8_t> bytes, std::time_t modified, int level)
{
    if (!archive_)
        return false;
    // The source owns a copy made with malloc, freed with it. An entry of no bytes gets no copy:
    // libzip keeps no buffer of length 0 and would never free one.
    void* copy = nullptr;
    if (!bytes.empty()) {
        copy = std::malloc(bytes.size());
        if (!copy)
            return false;
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    zip_source_t* source = openedZipLibrary().source_buffer(archive_, copy, bytes.size(), copy != nullptr);
    // No source took over the copy, so it is freed here; free accepts the null of an empty entry.
    if (!source) {
        std::free(copy);
        takeError();
        return false;
    }
    return addSource(name, source, modified, level);
}

bool ZipWriter::addFile(const std::string& name, std::FILE* file, uint64_t offset, std::time_t modified,
                        int level)
{
    if (!archive_ || !file)
        return false;
    std::FILE* own = reopenForReading(file);
    if (!own) {
        error_ = std::strerror(errno);
        return false;
    }
    // Reads from offset to the end of the file (-1). The source owns the stream once it exists;
    // until then a failure has to close it here.
    zip_source_t* source = openedZipLibrary().source_filep(archive_, own, offset, -1);
    if (!source) {
        std::fclose(own);
        takeError();
        return false;
    }
    return addSource(name, source, modified, level);
}

bool ZipWriter::addSource(const std::string& name, zip_source_t* source, std::time_t modified, int level)
{
    // The archive takes over the source only on success. Without ZIP_FL_OVERWRITE, a name that the
    // archive already has makes this fail.
    const zip_int64_t index = openedZipLibrary().file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        openedZipLibrary().source_free(source);  // frees its bytes or closes its file
        takeError();
        return false;
    }
    return setOptions(index, modified, level);
}

bool ZipWriter::commit()
{
    if (!archive_)
        return false;
    // A failed close leaves the archive open, so its text must be taken before discard frees it. A
    // successful close has freed it already, and the pointer is just cleared to prevent a second
    // free.
    if (openedZipLibrary().close(archive_) != 0) {
        takeError();
        discard();
        return false;
    }
    archive_ = nullptr;
    return true;
}

// May be called with nothing open, as open and the destructor do.
void ZipWriter::discard()
{
    if (archive_)
        openedZipLibrary().discard(archive_);
    archive_ = nullptr;
}

}  // namespace zipfile
