// A container's payload as the command-line tools read it: the compressed bytes after the header
// cut out into a file, decompressed by zstd, decoded by cbor2 and printed sorted by jq; and the
// md5sum of those bytes.
#pragma once

#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// The compressed payload of a container written to `name` in the scratch folder; its path.
inline std::string writeContainerPayload(const std::vector<uint8_t>& container, const std::string& name)
{
    uint64_t headerLength = 0;
    for (int i = 0; i < 8; ++i)
        headerLength |= uint64_t{container.at(9 + static_cast<size_t>(i))} << (8 * i);
    const size_t start = 17 + static_cast<size_t>(headerLength) + 8;
    const std::string path = (scratchDir("norva_containers_") / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(container.data() + start),
               static_cast<std::streamsize>(container.size() - start));
    return path;
}

inline std::string payloadThroughTools(const std::vector<uint8_t>& container, const std::string& name)
{
    const std::string path = writeContainerPayload(container, name + ".zst");
    return commandOutput("zstd -q -dc '" + path +
                         "' | /usr/bin/python3 -c 'import cbor2, json, sys; "
                         "print(json.dumps(cbor2.load(sys.stdin.buffer)))' | jq -S .");
}

// The 32 hex digits md5sum prints for the container's payload.
inline std::string payloadMd5(const std::vector<uint8_t>& container, const std::string& name)
{
    const std::string path = writeContainerPayload(container, name + ".md5.zst");
    return commandOutput("md5sum '" + path + "'").substr(0, 32);
}

}  // namespace testsupport
