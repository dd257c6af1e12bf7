/*
 * Turns a parse into plain data that tests can compare. A RecordingParser is configured through
 * its public fields, fed a document, then read through log or Joined(). parseInChunks wraps that
 * path: it feeds the document in pieces of a chosen size and packs the return value, error code
 * and merged log into a ParseResult. The public fields decide what some handlers answer, so they
 * are set before parsing starts. An external entity whose text is registered is parsed by a child
 * of the same class, and the child's merged log is copied into the parent's.
 */
#pragma once

// A parser that logs every handler call as one line of text, so tests compare whole handler
// sequences. Character data and default text are logged as they come; Joined() merges
// neighbouring pieces so documents fed in different chunks compare equal.

#include "host/xml/XMLParser.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace xmltest {

enum Overrides : unsigned
{
    kRecordAll = 0xFFFFFFFFu,
    kRecordDefaultOnly = 1u << 0,  // only OnDefault is overridden
};

// In default-only mode the element, text, comment, instruction, CDATA, namespace and doctype
// overrides hand the call to the base class, as if they did not exist here. Unparsed entities,
// notations, external references and unknown encodings are logged in both modes.
class RecordingParser : public LMXML::CXMLParser
{
public:
    explicit RecordingParser(int namespaces = 0, const char* encoding = nullptr, bool defaultOnly = false)
        : CXMLParser(namespaces, encoding), m_defaultOnly(defaultOnly)
    {}

    std::vector<std::string> log;
    bool standaloneAnswer = false;
    // Returned for an external reference whose system identifier is null or has no entry in
    // externalTexts.
    int externalAnswer = 0;
    // Filled into the map by OnUnknownEncoding when set.
    bool knowsUnknownEncoding = false;
    // Handed to the parser as info->convert, and only when knowsUnknownEncoding is set.
    int (*convert)(void*, const char*) = nullptr;
    // Has no initial values, so a test fills all 256 entries before it sets useMapOverride.
    int mapOverride[256];
    bool useMapOverride = false;
    // When set, the release callback adds one to this integer. It must stay valid for as long as
    // that callback can still run.
    int* releaseCounter = nullptr;

    // Log with neighbouring "chars" and "default" entries merged.
    std::vector<std::string> Joined() const
    {
        // Works on a copy and leaves log untouched. "chars:ab" followed by "chars:c" becomes
        // "chars:abc", while any other entry between the two keeps them apart.
        std::vector<std::string> out;
        for (const std::string& entry : log) {
            for (const char* kind : {"chars:", "default:"}) {
                const size_t n = std::string(kind).size();
                if (entry.compare(0, n, kind) == 0 && !out.empty() && out.back().compare(0, n, kind) == 0) {
                    out.back() += entry.substr(n);
                    // Leaves both inner loop and push_back behind, because the text already went
                    // onto the previous entry.
                    goto merged;
                }
            }
            out.push_back(entry);
        merged:;
        }
        return out;
    }

    // Texts of external entities by system identifier: a reference to one is parsed with an
    // external-entity parser whose handler calls join this log after "ext>".
    std::map<std::string, std::string> externalTexts;

    using CXMLParser::IsConstructed;

    LMXML::CXMLParser* CreateParser(int namespaces, const char* encoding) override
    {
        // Only the default-only mode passes to the child. Its answers, encoding settings and
        // externalTexts start at their defaults, so a reference inside an external entity finds no
        // registered text.
        return new RecordingParser(namespaces, encoding, m_defaultOnly);
    }

protected:
    void OnStartElement(void* arg, const char* name, const char** atts) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnStartElement(arg, name, atts);
        std::string line = std::string("start:") + name;
        // atts holds name and value pointers in turn and ends with a null name.
        for (; *atts; atts += 2)
            line += std::string(" ") + atts[0] + "=" + atts[1];
        log.push_back(line);
    }
    void OnEndElement(void* arg, const char* name) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnEndElement(arg, name);
        log.push_back(std::string("end:") + name);
    }
    void OnCharacterData(void* arg, const char* s, int len) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnCharacterData(arg, s, len);
        log.push_back("chars:" + std::string(s, static_cast<size_t>(len)));
    }
    void OnProcessingInstruction(void* arg, const char* target, const char* data) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnProcessingInstruction(arg, target, data);
        log.push_back(std::string("pi:") + target + "|" + data);
    }
    void OnComment(void* arg, const char* data) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnComment(arg, data);
        log.push_back(std::string("comment:") + data);
    }
    void OnStartCdataSection(void* arg) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnStartCdataSection(arg);
        log.push_back("cdata-start");
    }
    void OnEndCdataSection(void* arg) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnEndCdataSection(arg);
        log.push_back("cdata-end");
    }
    void OnDefault(void*, const char* s, int len) override
    {
        log.push_back("default:" + std::string(s, static_cast<size_t>(len)));
    }
    void OnUnparsedEntityDecl(void*, const char* name, const char*, const char* systemId,
                              const char* publicId, const char* notation) override
    {
        log.push_back(std::string("unparsed:") + name + "|" + (systemId ? systemId : "-") + "|" +
                      (publicId ? publicId : "-") + "|" + notation);
    }
    void OnNotationDecl(void*, const char* name, const char*, const char* systemId,
                        const char* publicId) override
    {
        log.push_back(std::string("notation:") + name + "|" + (systemId ? systemId : "-") + "|" +
                      (publicId ? publicId : "-"));
    }
    void OnStartNamespaceDecl(void* arg, const char* prefix, const char* uri) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnStartNamespaceDecl(arg, prefix, uri);
        log.push_back(std::string("ns-start:") + (prefix ? prefix : "(default)") + "=" +
                      (uri ? uri : "(none)"));
    }
    void OnEndNamespaceDecl(void* arg, const char* prefix) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnEndNamespaceDecl(arg, prefix);
        log.push_back(std::string("ns-end:") + (prefix ? prefix : "(default)"));
    }
    int OnNotStandalone(void*) override { return standaloneAnswer ? 1 : 0; }
    int OnExternalEntityRef(void*, const char* context, const char*, const char* systemId,
                            const char*) override
    {
        // The handler replaces form feeds in a copy so the log stays readable, for instance "p\fe"
        // becomes "p/e". The untouched context goes to CreateExternalEntityParser below.
        std::string ctx = context;
        for (char& c : ctx)
            if (c == '\f')
                c = '/';
        log.push_back("external:" + ctx + "|" + (systemId ? systemId : "-"));
        auto text = systemId ? externalTexts.find(systemId) : externalTexts.end();
        if (text == externalTexts.end())
            return externalAnswer;
        // The downcast holds because CreateParser returns a RecordingParser. The child belongs to
        // this handler and is deleted before it returns.
        auto* child = static_cast<RecordingParser*>(CreateExternalEntityParser(context, nullptr));
        if (!child)
            return 0;
        int ok = child->Parse(text->second.data(), static_cast<int>(text->second.size()), 1);
        // The child's pieces are merged here, since "ext>chars:" entries do not begin with
        // "chars:" and the parent's Joined() leaves them alone.
        for (const std::string& line : child->Joined())
            log.push_back("ext>" + line);
        if (!ok)
            log.push_back("ext>error:" + std::to_string(child->GetErrorCode()));
        delete child;
        // The child's result becomes the answer for the reference, so the outer parse learns of a
        // failure inside the entity.
        return ok;
    }
    int OnUnknownEncoding(void*, const char* name, LMXML::XmlEncodingInfo* info) override
    {
        log.push_back(std::string("unknown-encoding:") + name);
        if (!knowsUnknownEncoding)
            return 0;
        // The built-in map keeps ASCII bytes and shifts the rest up by 0x100, so byte 0xE9 maps to
        // U+01E9. A mistaken fallback to Latin-1 would therefore show in the log.
        for (int b = 0; b < 256; ++b)
            info->map[b] = useMapOverride ? mapOverride[b] : (b < 0x80 ? b : b + 0x100);
        info->convert = convert;
        info->data = releaseCounter;
        // The lambda captures nothing, so it converts to a plain function pointer; the counter
        // reaches it through info->data.
        if (releaseCounter)
            info->release = [](void* data) { ++*static_cast<int*>(data); };
        return 1;
    }
    void OnDoctypeName(void* arg, const char* name, int len) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnDoctypeName(arg, name, len);
        log.push_back("doctype:" + std::string(name, static_cast<size_t>(len)));
    }
    void OnDoctypeSystemId(void* arg, const char* s, int len) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnDoctypeSystemId(arg, s, len);
        log.push_back("doctype-system:" + std::string(s, static_cast<size_t>(len)));
    }
    void OnDoctypePublicId(void* arg, const char* s, int len) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnDoctypePublicId(arg, s, len);
        log.push_back("doctype-public:" + std::string(s, static_cast<size_t>(len)));
    }
    void OnDoctypeClose(void* arg) override
    {
        if (m_defaultOnly)
            return CXMLParser::OnDoctypeClose(arg);
        log.push_back("doctype-close");
    }

private:
    bool m_defaultOnly;
};

struct ParseResult
{
    int ok = 0;
    int code = 0;
    std::vector<std::string> joined;
};

// A chunk of 0 means one final call with the whole document. The setup callable runs on the new
// parser before it sees any byte.
template <typename Setup>
ParseResult parseInChunks(const std::string& doc, size_t chunk, int namespaces, Setup setup)
{
    RecordingParser parser(namespaces);
    setup(parser);
    ParseResult result;
    result.ok = 1;
    if (chunk == 0) {
        result.ok = parser.Parse(doc.data(), static_cast<int>(doc.size()), 1);
    } else {
        // Five bytes in chunks of 2 are fed as 2, 2 and 1. The loop stops at the first failure, so
        // the code read below belongs to that failure.
        for (size_t pos = 0; pos < doc.size() && result.ok; pos += chunk) {
            size_t n = std::min(chunk, doc.size() - pos);
            result.ok = parser.Parse(doc.data() + pos, static_cast<int>(n), 0);
        }
        // None of the chunks was marked final, so an empty final call ends the document. It is
        // left out after a failure.
        if (result.ok)
            result.ok = parser.Parse(nullptr, 0, 1);
    }
    result.code = parser.GetErrorCode();
    result.joined = parser.Joined();
    return result;
}

inline ParseResult parseWhole(const std::string& doc, int namespaces = 0)
{
    return parseInChunks(doc, 0, namespaces, [](RecordingParser&) {});
}

}  // namespace xmltest
