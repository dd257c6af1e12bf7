/*
 * Fills one holder of bytes from a resource folder, a plain file or memory. A load first empties
 * the holder, then turns name and type into a path, reads the file whole and only then records the
 * data and its size. The size is kept apart from the bytes because serialising carries the size
 * alone, so a holder read back from a stream can report a size while having no data.
 */
#include "host/resources/Resource.h"

#include "host/resources/HostResources.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <sys/stat.h>

namespace {

// The file of a resource in a resource folder; empty for a name that could leave the folder or a
// type the folders do not hold.
std::string resourceFile(const std::string& module, const ResourceName& name, const ResourceName& type)
{
    const std::string file = name.IsNumber() ? std::to_string(name.Number()) : name.Text();
    // An empty path stands for a refusal, which readFile() turns into false. Number 67 with type
    // "txt" gives "<module>/text/67.txt"; the type's case is ignored, the name's is kept.
    if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos ||
        type.IsNumber())
        return {};
    std::string kind = type.Text();
    std::transform(kind.begin(), kind.end(), kind.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    if (kind == "TXT")
        return module + "/text/" + file + ".txt";
    if (kind == "HTML")
        return module + "/text/" + file + ".html";
    if (kind == "BITMAP" || kind == "PNG")
        return module + "/images/" + file + ".png";
    return {};
}

// The bytes of a regular file of at most 4 GiB; false for anything else.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    struct stat info
    {};
    // The size limit keeps the later casts to uint32_t lossless.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        uint64_t(info.st_size) > std::numeric_limits<uint32_t>::max())
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    try {
        bytes.resize(size_t(info.st_size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that shrank after the stat() gives fewer bytes and counts as a failure.
    return size_t(in.gcount()) == bytes.size();
}

}  // namespace

std::string CResource::HostModule()
{
    // Drops the last path component, since resourceFile() appends "/images/" or "/text/" itself.
    return std::filesystem::path(hostImageFolder()).parent_path().string();
}

void CResource::Reset()
{
    fromModule_ = true;
    name_ = {};
    type_ = {};
    module_.clear();
    size_ = 0;
    data_ = {};
}

void CResource::Free()
{
    Reset();
}

void CResource::Serialize(std::ostream& out) const
{
    const uint8_t bytes[4] = {uint8_t(size_), uint8_t(size_ >> 8), uint8_t(size_ >> 16),
                              uint8_t(size_ >> 24)};
    out.write(reinterpret_cast<const char*>(bytes), 4);
}

bool CResource::Serialize(std::istream& in)
{
    uint8_t bytes[4] = {};
    in.read(reinterpret_cast<char*>(bytes), 4);
    // Emptied even when the stream ended early, so a failed read leaves no old data behind.
    Free();
    if (in.gcount() != 4)
        return false;
    size_ =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool CResource::LoadFromModule(const ResourceName& name, const ResourceName& type)
{
    return Load(HostModule(), name, type);
}

bool CResource::Load(const std::string& module, const ResourceName& name, const ResourceName& type)
{
    Free();
    name_ = name;
    type_ = type;
    const std::string folder = module.empty() ? HostModule() : module;
    std::vector<uint8_t> bytes;
    // On failure the requested name and type stay set, while module, size and data are empty.
    if (!readFile(resourceFile(folder, name, type), bytes))
        return false;
    module_ = folder;
    data_ = std::move(bytes);
    size_ = uint32_t(data_.size());
    // An empty file is read without error but still gives false here, unlike in LoadFromFile().
    return GetData() != nullptr;
}

bool CResource::LoadFromFile(const std::string& path)
{
    Free();
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes))
        return false;
    fromModule_ = false;
    data_ = std::move(bytes);
    size_ = uint32_t(data_.size());
    name_ = path;
    return true;
}

bool CResource::SetData(const void* data, size_t size)
{
    Free();
    if (!data || size == 0)
        return true;
    if (size > std::numeric_limits<uint32_t>::max())
        return false;
    try {
        data_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    } catch (const std::bad_alloc&) {
        // The holder goes back to the empty state, with size and data in step.
        Reset();
        return false;
    }
    fromModule_ = false;
    size_ = uint32_t(size);
    return true;
}
