/*
 * Copies the registry's drivers into a numbered list and answers names and class ids by number.
 * Entries without a class id are left out, and a missing name is replaced by the class id.
 */
#include "host/audio/asio/AsioDriverList.h"

#include <algorithm>
#include <cstring>

AsioDriverList::AsioDriverList(IAsioDriverRegistry& registry) : registry_(registry)
{
    for (AsioRegistryEntry& found : registry.Entries()) {
        if (found.classId.empty())
            continue;
        AsioDriverEntry entry;
        // Taken before the push, so the id equals the index: of three entries with the second
        // skipped, the others get 0 and 1.
        entry.id = GetCount();
        entry.classId = std::move(found.classId);
        entry.name = found.name.empty() ? entry.classId : std::move(found.name);
        if (entry.name.size() > kNameLength)
            entry.name.resize(kNameLength);
        entries_.push_back(std::move(entry));
    }
}

int32_t AsioDriverList::GetDriverName(int32_t id, char* buffer, int32_t size) const
{
    if (buffer == nullptr)
        return kNullBuffer;
    if (id < 0 || id >= GetCount())
        return kUnknownId;
    const std::string& name = entries_[static_cast<size_t>(id)].name;
    if (size <= 0)
        return kAsioOk;
    if (static_cast<int64_t>(name.size()) < size) {
        std::memcpy(buffer, name.c_str(), name.size() + 1);
    } else {
        // Size 8 and a name of ten letters give four letters, three dots and the terminator. For
        // size 3 nothing of the name is kept and the dots are cut to two.
        const size_t kept = static_cast<size_t>(std::max(size - 4, 0));
        const std::string cut = name.substr(0, kept) + "...";
        const size_t length = std::min(cut.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, cut.c_str(), length);
        buffer[length] = '\0';
    }
    return kAsioOk;
}

int32_t AsioDriverList::GetDriverClsid(int32_t id, std::string* classId) const
{
    if (classId == nullptr)
        return kNullBuffer;
    if (id < 0 || id >= GetCount())
        return kUnknownId;
    *classId = entries_[static_cast<size_t>(id)].classId;
    return kAsioOk;
}
