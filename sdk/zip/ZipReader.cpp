/*
 * Reads zip archives through the library that openedZipLibrary() returns, apart from one count
 * taken straight from the file's bytes. The constructor opens and checks the file itself, hands it
 * to the library and throws unless an archive comes out, so the other methods use archive_ without
 * testing it. entryInfo turns one directory record into an EntryInfo, and readEntry streams that
 * entry's bytes to a sink. A failed readEntry leaves its text in error_, while entryInfo reports
 * failure by its return value alone.
 */
#include "sdk/zip/ZipReader.h"

#include "sdk/zip/ZipLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zipfile {

namespace {

constexpr size_t kReadPiece = 1 << 16;
constexpr uint32_t kDosDirectoryAttribute = 0x10;

// The fallback covers a failure that left the error at ZIP_ER_OK, for which the library has no
// useful text.
std::string errorText(zip_error_t* error, const char* fallback)
{
    return openedZipLibrary().error_code_zip(error) == ZIP_ER_OK ? fallback
                                                                 : openedZipLibrary().error_strerror(error);
}

uint64_t littleEndian(const uint8_t* bytes, int count)
{
    // Works from the last byte down, since that one is the most significant: the bytes 34 12 (hex)
    // give 0x12, then 0x1234.
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

uint64_t statedEntryCount(const std::string& path)
{
    constexpr size_t kEndRecord = 22;
    constexpr size_t kLocator = 20;
    constexpr size_t kEndRecord64 = 56;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    struct stat info
    {};
    uint64_t count = 0;
    // The size test also keeps tail - kEndRecord below from wrapping under zero.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) >= kEndRecord) {
        // The end record lies within the last 64 KiB: its comment is at most 65,535 bytes.
        const size_t tail = std::min<size_t>(size_t(info.st_size), kEndRecord + 0xFFFF);
        // A file of 100,000 bytes has a tail of 65,557 bytes, which starts at 34,443.
        const off_t tailStart = info.st_size - off_t(tail);
        std::vector<uint8_t> bytes(tail);
        if (::pread(descriptor, bytes.data(), tail, tailStart) == ssize_t(tail)) {
            // Searches backwards, so the record nearest the end wins. The first position tried is
            // tail - 22, the last one where a whole record fits; a file of exactly 22 bytes gets
            // one pass, with at = 0.
            for (size_t at = tail - kEndRecord + 1; at-- > 0;) {
                if (std::memcmp(bytes.data() + at, "PK\5\6", 4) != 0)
                    continue;
                count = littleEndian(bytes.data() + at + 10, 2);
                uint8_t record64[kEndRecord64];
                // 0xFFFF marks a count that may be held in the 64-bit record instead. The locator
                // fills the 20 bytes before the end record and gives that record's file offset at
                // its own byte 8. If a check or the read fails, the count stays 65,535.
                if (count == 0xFFFF && at >= kLocator &&
                    std::memcmp(bytes.data() + at - kLocator, "PK\6\7", 4) == 0 &&
                    ::pread(descriptor, record64, kEndRecord64,
                            off_t(littleEndian(bytes.data() + at - kLocator + 8, 8))) ==
                        ssize_t(kEndRecord64) &&
                    std::memcmp(record64, "PK\6\6", 4) == 0)
                    count = littleEndian(record64 + 32, 8);
                break;
            }
        }
    }
    ::close(descriptor);
    return count;
}

// Ownership of the open file moves from the descriptor to the FILE, then to the zip source, then
// to archive_. Each failure has to release the current holder here, because a constructor that
// throws runs no destructor.
ZipReader::ZipReader(const std::string& path)
{
    // Opened without blocking (a FIFO without a writer would wait), then refused unless regular.
    std::FILE* file = nullptr;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info
    {};
    if (descriptor >= 0) {
        if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
            // Opening a folder for reading succeeds, so errno is set by hand for the message
            // below.
            errno = S_ISDIR(info.st_mode) ? EISDIR : ENOENT;
        } else if (::fcntl(descriptor, F_SETFL, O_RDONLY) == 0) {
            // F_SETFL has just cleared O_NONBLOCK, so later reads block as usual. Once fdopen
            // succeeds, the FILE owns the descriptor.
            file = ::fdopen(descriptor, "rb");
        }
        if (!file) {
            // close may overwrite errno, and the message needs the earlier value.
            const int error = errno;
            ::close(descriptor);
            errno = error;
        }
    }
    if (!file) {
        const int error = errno;
        throw std::runtime_error(std::string("Could not open file (") +
                                 (error ? std::strerror(error) : "Unknown error") + ")\n" + path);
    }
    // Tested after the file was opened, so a bad path is reported as such even when the library is
    // missing.
    if (ZipLibrary::get() == nullptr) {
        std::fclose(file);
        throw std::runtime_error("Could not read file (the zip library is missing)\n" + path);
    }
    zip_error_t error;
    openedZipLibrary().error_init(&error);
    // Offset 0 and length -1 cover the whole file. The file is closed once whichever call fails:
    // by fclose while no source owns it, by source_free after that. ZIP_CHECKCONS makes the open
    // fail on an archive whose records disagree.
    zip_source_t* source = openedZipLibrary().source_filep_create(file, 0, -1, &error);
    if (!source)
        std::fclose(file);
    else if (!(archive_ = openedZipLibrary().open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error)))
        openedZipLibrary().source_free(source);  // closes the file
    if (!archive_) {
        // Copied into a string because error_fini releases the error's own text.
        const std::string text = errorText(&error, "Invalid file format");
        openedZipLibrary().error_fini(&error);
        throw std::runtime_error("Could not read file (" + text + ")\n" + path);
    }
    openedZipLibrary().error_fini(&error);
    const zip_int64_t count = openedZipLibrary().get_num_entries(archive_, 0);
    // A negative count cast to unsigned would be huge and let any index pass the test in
    // entryInfo.
    count_ = count > 0 ? uint64_t(count) : 0;
}

ZipReader::~ZipReader()
{
    if (archive_)
        openedZipLibrary().discard(archive_);
}

// Every call that can fail comes before the first write to out, so a false return leaves it
// untouched.
bool ZipReader::entryInfo(uint64_t index, EntryInfo& out) const
{
    zip_stat_t stat;
    openedZipLibrary().stat_init(&stat);
    // A record without a name is refused. The size, CRC and time fields are optional and read as 0
    // when their valid bit is missing.
    if (index >= count_ || openedZipLibrary().stat_index(archive_, index, 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME))
        return false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (openedZipLibrary().file_get_external_attributes(archive_, index, 0, &system, &attributes) != 0)
        return false;
    out = EntryInfo{};
    out.name = stat.name;
    out.size = stat.valid & ZIP_STAT_SIZE ? stat.size : 0;
    out.compressedSize = stat.valid & ZIP_STAT_COMP_SIZE ? stat.comp_size : 0;
    out.crc = stat.valid & ZIP_STAT_CRC ? stat.crc : 0;
    out.modified = stat.valid & ZIP_STAT_MTIME ? stat.mtime : 0;
    // Unix archives keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, octal
    // 120777, a symbolic link. Other systems get mode 0, which is neither a link nor a directory.
    const mode_t mode = system == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
    out.link = S_ISLNK(mode);
    out.directory = (!out.name.empty() && out.name.back() == '/') || S_ISDIR(mode) ||
                    (system == ZIP_OPSYS_DOS && (attributes & kDosDirectoryAttribute));
    out.encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    out.supportedMethod = !(stat.valid & ZIP_STAT_COMP_METHOD) || stat.comp_method == ZIP_CM_STORE ||
                          stat.comp_method == ZIP_CM_DEFLATE;
    return true;
}

ReadResult ZipReader::readEntry(uint64_t index, uint64_t maxBytes,
                                const std::function<bool(const void* bytes, size_t count)>& sink)
{
    zip_file_t* file = openedZipLibrary().fopen_index(archive_, index, 0);
    if (!file) {
        error_ = openedZipLibrary().strerror(archive_);
        return ReadResult::kFailed;
    }
    std::vector<char> piece(kReadPiece);
    uint64_t total = 0;
    ReadResult result = ReadResult::kDone;
    for (;;) {
        // A CRC mismatch shows up as a negative count at the end of the data, so a sink may
        // already have taken every byte of an entry that ends in kFailed.
        const zip_int64_t count = openedZipLibrary().fread(file, piece.data(), piece.size());
        if (count < 0) {
            error_ = openedZipLibrary().file_strerror(file);
            result = ReadResult::kFailed;
            break;
        }
        if (count == 0)
            break;
        total += uint64_t(count);
        // Tested before the sink sees the piece, which is dropped whole. With maxBytes 100,000, a
        // first piece of 65,536 passes and a second full one makes 131,072 and stops the loop. A
        // total equal to maxBytes is still allowed.
        if (total > maxBytes) {
            result = ReadResult::kTooLarge;
            break;
        }
        if (!sink(piece.data(), size_t(count))) {
            result = ReadResult::kStopped;
            break;
        }
    }
    openedZipLibrary().fclose(file);
    return result;
}

}  // namespace zipfile
