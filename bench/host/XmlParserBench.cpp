// Throughput of the host's XML parser on a parameter-structure-like document: whole and in
// 4 KiB chunks, UTF-8 and UTF-16, with namespace processing and with entity expansion.

#include "host/xml/XMLParser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// One generated ASCII document feeds all the benchmarks, which differ only in encoding, namespace
// flag and chunk size. Each wrapper keeps its document in a static, so it is built once even when
// the library calls the function again to settle the iteration count. The shared parse function
// then runs a new CountingParser over it in each iteration and checks the error code at the end.
std::string parameterDocument(int params)
{
    // The internal subset gives the parser extra work: the Param elements below leave out canRamp,
    // so its declared default applies, and &range; refers to the entity declared here.
    std::string doc =
        "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE VSTPluginProperties [\n"
        "<!ENTITY range '[0.0,1.0]'>\n<!ATTLIST Param canRamp CDATA 'true'>\n]>\n"
        "<VSTPluginProperties>\n<VSTParametersStructure name='Norva 2' id='Nrv2'>\n"
        "<ValueType name='switch'><Entry name='Off' value='&range;'/><Entry name='On'/></ValueType>\n";
    for (int i = 0; i < params; ++i)
        doc += "  <Param id='" + std::to_string(i) + "' name='Parameter " + std::to_string(i) +
               "' label='dB' shortName='P" + std::to_string(i) +
               "' type='switch' numberOfStates='2' defaultValue='0.5'/>\n";
    return doc + "</VSTParametersStructure>\n</VSTPluginProperties>\n";
}

std::string toUtf16le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    // Appending a zero high byte is correct only for ASCII: 'A' becomes 41 00, after the
    // little-endian byte order mark FF FE.
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

class CountingParser : public LMXML::CXMLParser
{
public:
    explicit CountingParser(int ns) : CXMLParser(ns, nullptr) { SetExpandInternalEntities(1); }
    size_t elements = 0;

protected:
    // Counting gives the loop a result to keep; the other two handlers are empty so that little
    // but parsing is measured.
    void OnStartElement(void*, const char*, const char**) override { ++elements; }
    void OnEndElement(void*, const char*) override {}
    void OnCharacterData(void*, const char*, int) override {}
};

// A chunk of 0 means the whole document in one call. The parser is created inside the loop, so its
// construction and destruction count towards the time.
void parse(benchmark::State& state, const std::string& doc, int ns, size_t chunk)
{
    for (auto _ : state) {
        CountingParser parser(ns);
        if (chunk == 0) {
            parser.Parse(doc.data(), static_cast<int>(doc.size()), 1);
        } else {
            // The last piece may be shorter: 10000 bytes would go in as 4096, 4096 and 1808. These
            // calls pass 0 as the last argument, and the empty call after the loop passes 1 to end
            // the document.
            for (size_t pos = 0; pos < doc.size(); pos += chunk)
                parser.Parse(doc.data() + pos, static_cast<int>(std::min(chunk, doc.size() - pos)), 0);
            parser.Parse(nullptr, 0, 1);
        }
        if (parser.GetErrorCode() != 0)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parser.elements);
    }
    // Bytes are counted as encoded, so a UTF-16 document counts about double for the same
    // characters.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

void BM_ParseUtf8Whole(benchmark::State& state)
{
    static const std::string doc = parameterDocument(5000);
    parse(state, doc, 0, 0);
}
BENCHMARK(BM_ParseUtf8Whole);

void BM_ParseUtf8Chunked4K(benchmark::State& state)
{
    static const std::string doc = parameterDocument(5000);
    parse(state, doc, 0, 4096);
}
BENCHMARK(BM_ParseUtf8Chunked4K);

void BM_ParseUtf8Namespaces(benchmark::State& state)
{
    static const std::string doc = parameterDocument(5000);
    // The document has no prefixes or xmlns attributes, so this shows what namespace processing
    // costs on plain names.
    parse(state, doc, 1, 0);
}
BENCHMARK(BM_ParseUtf8Namespaces);

void BM_ParseUtf16Whole(benchmark::State& state)
{
    static const std::string doc = [] {
        std::string d = parameterDocument(5000);
        // The declared encoding has to match the bytes. The first "UTF-8" is the one in the XML
        // declaration, and it is replaced before widening, while the text can still be searched as
        // single bytes.
        d.replace(d.find("UTF-8"), 5, "UTF-16");
        return toUtf16le(d);
    }();
    parse(state, doc, 0, 0);
}
BENCHMARK(BM_ParseUtf16Whole);

}  // namespace
