#pragma once

#include "host/audio/asio/AsioInterface.h"

#include <cstdint>
#include <string>
#include <vector>

// One listed driver.
struct AsioDriverEntry
{
    int32_t id = 0;
    std::string classId;
    std::string name;  // at most 127 characters
};

// The installed drivers in the registry's order, read once when the list is made.
class AsioDriverList
{
public:
    static constexpr int32_t kNullBuffer = -5001;
    static constexpr int32_t kUnknownId = -5003;
    static constexpr size_t kNameLength = 127;

    explicit AsioDriverList(IAsioDriverRegistry& registry);
    virtual ~AsioDriverList() = default;

    int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
    // Copies the name into `buffer`; a name of `size` characters or more comes back cut to
    // size - 4 characters and "...".
    int32_t GetDriverName(int32_t id, char* buffer, int32_t size) const;
    int32_t GetDriverClsid(int32_t id, std::string* classId) const;

    IAsioDriverRegistry& Registry() const { return registry_; }

private:
    IAsioDriverRegistry& registry_;
    std::vector<AsioDriverEntry> entries_;
};
