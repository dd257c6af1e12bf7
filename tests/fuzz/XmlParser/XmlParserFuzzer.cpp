// libFuzzer target of the XML parser. The first byte chooses namespace processing, entity
// expansion and a chunk size; the rest is the document, parsed whole and in chunks. Both must
// give the same code, and the same handler calls when the document is accepted.

#include "host/xml/RecordingParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int namespaces = data[0] & 1;
    const int expand = (data[0] >> 1) & 1;
    const size_t chunk = 1 + (data[0] >> 2);
    const std::string doc(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto setup = [&](xmltest::RecordingParser& p) { p.SetExpandInternalEntities(expand); };
    const xmltest::ParseResult whole = xmltest::parseInChunks(doc, 0, namespaces, setup);
    const xmltest::ParseResult chunked = xmltest::parseInChunks(doc, chunk, namespaces, setup);
    // The expansion bound grows with the bytes fed so far, so it may stop a chunked parse sooner.
    const int limit = LMXML::kXmlErrorEntityExpansionLimit;
    if (whole.code != chunked.code && whole.code != limit && chunked.code != limit)
        __builtin_trap();
    if (whole.code == 0 && chunked.code == 0 && whole.joined != chunked.joined)
        __builtin_trap();
    return 0;
}
