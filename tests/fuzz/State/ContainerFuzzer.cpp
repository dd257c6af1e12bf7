// Feeds arbitrary bytes to the container readers (document, header, plain CBOR), to the file
// functions through a file holding them, and writes back what they accept.

#include "source/Core/State/VellJson.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nlohmann::json document;
    if (VellJson::decompress(document, data, size)) {
        nlohmann::json header;
        VellJson::readHeader(header, data, size);
        const std::vector<uint8_t> again =
            VellJson::compress(document, header.is_object() ? header : nullptr);
        nlohmann::json reread;
        if (!again.empty() && !VellJson::decompress(reread, again.data(), again.size()))
            __builtin_trap();  // what was written must read back
    }
    nlohmann::json header;
    VellJson::readHeader(header, data, size);
    jsonFromCbor(data, size);

    static const std::string path = "/tmp/norva_container_fuzz_" + std::to_string(::getpid()) + ".bin";
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    nlohmann::json loaded;
    VellJson::loadFile(loaded, path, std::nullopt);
    VellJson::rewriteHeader(path, [](nlohmann::json& edited) { edited["presetName"] = "Fuzzed"; });
    return 0;
}
