// libFuzzer target of the XML parser. The first byte chooses namespace processing, entity
// expansion, a chunk size and the mode; the rest is the document.
// Parser mode (bit 7 clear): the document is parsed whole and in chunks; both must give the same
// code, and the same handler calls when the document is accepted.
// Tree mode (bit 7 set): the document is read into a document tree, which is copied, and into a
// parameter structure for a plug-in with fixed answers; the structure's index must point at
// definitions of its own parameter numbers.

#include "host/binding/ParametersStructure.h"
#include "host/binding/TestPlugIF.h"
#include "host/xml/RecordingParser.h"
#include "host/xml/XMLDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

void parserMode(const std::string& doc, int namespaces, int expand, size_t chunk)
{
    auto setup = [&](xmltest::RecordingParser& p) { p.SetExpandInternalEntities(expand); };
    const xmltest::ParseResult whole = xmltest::parseInChunks(doc, 0, namespaces, setup);
    const xmltest::ParseResult chunked = xmltest::parseInChunks(doc, chunk, namespaces, setup);
    // The expansion bound grows with the bytes fed so far, so it may stop a chunked parse sooner.
    const int limit = LMXML::kXmlErrorEntityExpansionLimit;
    if (whole.code != chunked.code && whole.code != limit && chunked.code != limit)
        __builtin_trap();
    if (whole.code == 0 && chunked.code == 0 && whole.joined != chunked.joined)
        __builtin_trap();
}

ParameterPropertiesRecord categoryRecord(int category, const char* label, std::int32_t flags)
{
    ParameterPropertiesRecord record{};
    record.flags = flags | ParameterPropertiesRecord::kSupportsDisplayCategory;
    record.category = static_cast<std::int16_t>(category);
    std::snprintf(record.categoryLabel, sizeof record.categoryLabel, "%s", label);
    std::snprintf(record.label, sizeof record.label, "Label %d", category);
    return record;
}

void treeMode(const std::string& doc, int namespaces, size_t chunk)
{
    LMXML::CVSTXMLDocument document(namespaces, nullptr);
    int ok = 1;
    for (size_t at = 0; ok && at < doc.size(); at += chunk)
        ok = document.Parse(doc.data() + at, static_cast<int>(std::min(chunk, doc.size() - at)), 0);
    if (ok)
        document.Parse(doc.data(), 0, 1);
    LMXML::CXMLDocument copy(0, nullptr);
    LMXML::CXMLNode* holder = copy.NewNode(LMXML::kXmlNodeElement, "holder");
    LMXML::CXMLNode* target = copy.NewNode(LMXML::kXmlNodeRoot, "copy");
    if (!holder || !target || !target->CopyTree(*document.GetRoot()))
        __builtin_trap();

    bindingtest::TestPlugIF plugIn;
    plugIn.vstxml = doc;
    plugIn.numParams = 8;
    plugIn.properties[1] = categoryRecord(1, "Osc", ParameterPropertiesRecord::kIsSwitch);
    plugIn.properties[2] = categoryRecord(1, "Osc", ParameterPropertiesRecord::kUsesIntegerMinMax);
    plugIn.properties[5] = categoryRecord(2, "Filter", ParameterPropertiesRecord::kCanRamp);
    std::unique_ptr<CVSTParametersStructure> structure(LoadParametersStructure(&plugIn));
    if (!structure || structure->index.size() != 8)
        __builtin_trap();
    for (size_t i = 0; i < structure->index.size(); ++i)
        if (!structure->index[i] || structure->index[i]->id != static_cast<int>(i))
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int namespaces = data[0] & 1;
    const int expand = (data[0] >> 1) & 1;
    const size_t chunk = 1 + ((data[0] >> 2) & 31);
    const std::string doc(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 0x80)
        treeMode(doc, namespaces, chunk);
    else
        parserMode(doc, namespaces, expand, chunk);
    return 0;
}
