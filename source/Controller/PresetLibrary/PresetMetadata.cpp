#include "source/Controller/PresetLibrary/PresetMetadata.h"

#include "source/Controller/Legacy/LegacyFxp.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/State/VellJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include <sys/mman.h>
#include <unistd.h>

MappedFile::MappedFile(const std::string& path, size_t length)
{
    uint64_t fileSize = 0;
    const int fd = openRegularFile(path.c_str(), &fileSize);
    if (fd < 0)
        return;
    const size_t mapped = std::min<uint64_t>(length, fileSize);
    if (mapped > 0) {
        void* address = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, 0);
        if (address != MAP_FAILED) {
            data_ = static_cast<const uint8_t*>(address);
            size_ = mapped;
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (data_)
        ::munmap(const_cast<uint8_t*>(data_), size_);
}

namespace {

// The string member, or the empty text when absent; false for any other type.
bool readText(const nlohmann::json& header, const char* key, std::string& out)
{
    const auto it = header.find(key);
    if (it == header.end()) {
        out.clear();
        return true;
    }
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

bool readPresetMetadata(const std::string& path, PresetMetadata& metadata)
{
    std::time_t modified = 0;
    uint64_t size = 0;
    if (!getFileSizeAndTime(path, modified, size))
        return false;
    metadata.dateModified = static_cast<int64_t>(modified);
    if (size == 0 || size > VellJson::kMaxFileSize)
        return false;
    const MappedFile file(path, static_cast<size_t>(size));
    if (!file.data())
        return false;
    const std::string extension = getFileExtension(path);
    if (extension.size() >= 3 && std::tolower(static_cast<unsigned char>(extension[0])) == 'f' &&
        std::tolower(static_cast<unsigned char>(extension[1])) == 'x' &&
        std::tolower(static_cast<unsigned char>(extension[2])) == 'p') {
        metadata.comment.clear();
        return readLegacyFxpMetadata(file.data(), file.size(), metadata.author, metadata.description,
                                     metadata.hash, metadata.tags);
    }
    nlohmann::json header;
    if (!VellJson::readHeader(header, file.data(), file.size()) || !header.is_object())
        return false;
    std::string product;
    if (!readText(header, "presetAuthor", metadata.author) ||
        !readText(header, "presetDescription", metadata.description) ||
        !readText(header, "presetComment", metadata.comment) || !readText(header, "hash", metadata.hash) ||
        !readText(header, "product", product))
        return false;
    metadata.tags.clear();
    if (const auto tags = header.find("tags"); tags != header.end()) {
        if (!tags->is_array())
            return false;
        for (const auto& tag : *tags) {
            if (!tag.is_string())
                return false;
            metadata.tags.push_back(tag.get<std::string>());
        }
    }
    metadata.tags.emplace_back("N2");
    if (product == "Norva2FX")
        metadata.tags.emplace_back("NorvaFX");
    return true;
}
