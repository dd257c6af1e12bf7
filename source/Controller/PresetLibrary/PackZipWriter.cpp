/*
 * Collects the entries of a pack archive and hands them to the underlying zip writer, keeping its
 * own record of what was accepted. Both kinds of add refuse a known name first, pass the data on,
 * and only then record name, size and CRC-32. That record answers whether a file is already in the
 * pack without reading the archive back. The order of calls is open, adds, finalize; closing
 * before a successful finalize discards the archive.
 */
#include "source/Controller/PresetLibrary/PackZipWriter.h"

#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>
#include <sys/stat.h>

namespace {

int levelFor(const std::string& name, int level)
{
    return hasFileExtension(name.c_str(), "flac") || hasFileExtension(name.c_str(), "ogg") ? zipfile::kStored
                                                                                           : level;
}

// Continues from crc, so a caller can feed data in blocks. zlib's crc32 takes a uInt length, so
// longer buffers are split: with a 32-bit uInt, 5368709120 bytes go in as 4294967295 and then
// 1073741825.
uint32_t crcOf(const void* bytes, size_t length, uint32_t crc = 0)
{
    const auto* data = static_cast<const Bytef*>(bytes);
    while (length > 0) {
        const auto piece = uInt(std::min<size_t>(length, std::numeric_limits<uInt>::max()));
        crc = uint32_t(crc32(crc, data, piece));
        data += piece;
        length -= piece;
    }
    return crc;
}

// Size and CRC-32 of the file from its current position to its end; the position is kept.
bool measureRest(std::FILE* file, uint64_t& size, uint32_t& crc)
{
    const off_t start = ftello(file);
    if (start < 0)
        return false;
    std::vector<char> piece(1 << 16);
    size = 0;
    crc = 0;
    size_t count;
    while ((count = std::fread(piece.data(), 1, piece.size(), file)) > 0) {
        crc = crcOf(piece.data(), count, crc);
        size += count;
    }
    // Read the error flag before clearerr wipes it. The position is restored even after a failed
    // read, and a file already at its end gives size 0, CRC 0 and true.
    const bool ok = !std::ferror(file);
    std::clearerr(file);
    return fseeko(file, start, SEEK_SET) == 0 && ok;
}

}  // namespace

bool PackZipWriter::open(const std::string& outputPath)
{
    // Must come before finalized_ is reset: close() uses the flag to decide whether the previous
    // archive is discarded.
    close();
    outputPath_ = outputPath;
    finalized_ = false;
    archiveSize_ = 0;
    const std::string folder = getDirectoryPart(outputPath);
    // The archive is written only at finalize: find an unusable folder now.
    if (!isDirectory(folder.empty() ? "." : folder) ||
        ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
        return false;
    return writer_.open(outputPath);
}

void PackZipWriter::checkNew(const std::string& name) const
{
    if (entries_.contains(name))
        throw std::logic_error("duplicate insertion: " + name);
}

void PackZipWriter::remember(const std::string& name, Entry entry)
{
    names_.push_back(name);
    entries_.emplace(name, entry);
    uncompressed_ += entry.size;
}

bool PackZipWriter::addMemory(const std::string& name, const void* bytes, size_t length, std::time_t modified,
                              int level)
{
    // Checked before the writer sees the entry, so a refused name changes neither the archive nor
    // the totals.
    checkNew(name);
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (!writer_.addBytes(name, std::vector<uint8_t>(data, data + length), modified, levelFor(name, level)))
        return false;
    remember(name, {length, crcOf(bytes, length)});
    return true;
}

bool PackZipWriter::addFile(const std::string& name, const std::string& sourcePath)
{
    std::FILE* file = fopenUtf8(sourcePath.c_str(), "rb");
    if (!file)
        return false;
    const bool added = addFileStream(name, file);
    std::fclose(file);
    return added;
}

bool PackZipWriter::addFileStream(const std::string& name, std::FILE* file)
{
    checkNew(name);
    struct stat info
    {};
    Entry entry{};
    const off_t start = ftello(file);
    if (start < 0 || ::fstat(fileno(file), &info) != 0 || !measureRest(file, entry.size, entry.crc))
        return false;
    if (!writer_.addFile(name, file, uint64_t(start), info.st_mtime, levelFor(name, zipfile::kDefaultLevel)))
        return false;
    remember(name, entry);
    return true;
}

// A file that cannot be measured gives false, just like one whose content differs.
bool PackZipWriter::containsSameFile(const std::string& name, std::FILE* file) const
{
    const auto it = entries_.find(name);
    if (it == entries_.end())
        return false;
    uint64_t size = 0;
    uint32_t crc = 0;
    return measureRest(file, size, crc) && size == it->second.size && crc == it->second.crc;
}

bool PackZipWriter::finalize()
{
    if (!writer_.commit())
        return false;
    // Set only after a successful commit; from here on close() leaves the written archive alone.
    finalized_ = true;
    std::time_t modified = 0;
    getFileSizeAndTime(outputPath_, modified, archiveSize_);
    return true;
}

void PackZipWriter::close()
{
    if (!finalized_)
        writer_.discard();
}
