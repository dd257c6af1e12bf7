// Feeds arbitrary encoded documents to the container reader: the first byte picks UBJSON or CBOR,
// the rest is the document, packed into a container as the writer's older codecs do. Counts and
// sizes the document announces (optimized UBJSON containers, CBOR lengths) reach the reader
// unchanged, so the limits on counts and memory are what is fuzzed. A document that is accepted
// must be written and read back whole.
// Seeds: build/fuzz/tests/fuzz/State/container_payload_seeds <folder>

#include "source/Core/State/VellJson.h"
#include "tests/support/ContainerBytes.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint32_t codec = data[0] & 1;  // 0 zlib+UBJSON, 1 zlib+CBOR
    const std::vector<uint8_t> encoded(data + 1, data + size);
    const std::vector<uint8_t> container = testsupport::zlibContainer(encoded, codec);
    nlohmann::json document;
    if (VellJson::decompress(document, container.data(), container.size()) && !document.is_null()) {
        const std::vector<uint8_t> again = VellJson::compress(document, nullptr);
        nlohmann::json reread;
        if (!again.empty() &&
            (!VellJson::decompress(reread, again.data(), again.size()) || reread != document)) {
            __builtin_trap();  // what was written must read back
        }
    }
    if (codec == 1) {
        jsonFromCbor(encoded.data(), encoded.size());
    }
    return 0;
}
