/*
 * Feeds a document piece by piece to a staged parser and turns what it recognises into calls of
 * virtual handlers. Parse keeps the bytes of an unfinished token for the next call, and RunStage
 * resumes the loop that m_stage names. The Report functions convert source text to UTF-8 and keep
 * a pair of event pointers on the text being reported; the base handlers use these to send that
 * same text to OnDefault. The first error is stored in m_errorCode and ends parsing for good.
 * External entities get a parser of their own, which starts with a copy of this one's
 * declarations.
 */
#include "host/xml/XMLParser.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace LMXML {
namespace {

constexpr int kInitialAttsSize = 16;
// Non-UTF-8 text is converted through a buffer of this size, so long text reaches the handlers in
// several calls.
constexpr size_t kDataBufferSize = 1024;
// A document (or external entity) larger than this is refused as out of memory.
constexpr size_t kMaxDocumentBytes = size_t(1) << 30;

const char kXmlNamespaceContext[] = "xml=http://www.w3.org/XML/1998/namespace";

// The next pointer is read before the binding is deleted. The same link chains the bindings of a
// tag, the inherited ones and the spare ones.
void freeBindingList(CBinding* b)
{
    while (b) {
        CBinding* next = b->nextTagBinding;
        std::free(b->uri);
        delete b;
        b = next;
    }
}

// Serves both the open tags and the spare ones, as both are chained through parent.
void freeTagList(CTag* tag)
{
    while (tag) {
        CTag* parent = tag->parent;
        freeBindingList(tag->bindings);
        std::free(tag->buf);
        delete tag;
        tag = parent;
    }
}

}  // namespace

// Does not throw when malloc fails; m_constructed stays false instead, Parse then answers 0, and
// CreateExternalEntityParser deletes such a parser.
CXMLParser::CXMLParser(int namespaces, const char* encodingName)
{
    m_externalEntityRefHandlerArg = this;
    m_atts = static_cast<XmlAttribute*>(std::malloc(sizeof(XmlAttribute) * kInitialAttsSize));
    // Room for a name and a value per attribute plus one closing entry: 2 * 16 + 1 = 33 pointers.
    m_appAtts = static_cast<const char**>(std::malloc(sizeof(const char*) * (2 * kInitialAttsSize + 1)));
    m_appAttIds = static_cast<const CAttributeId**>(std::malloc(sizeof(CAttributeId*) * kInitialAttsSize));
    m_attsSize = kInitialAttsSize;
    m_dataBuf = static_cast<char*>(std::malloc(kDataBufferSize));
    m_dataBufEnd = m_dataBuf ? m_dataBuf + kDataBufferSize : nullptr;
    bool nameCopied = true;
    if (encodingName) {
        size_t n = std::strlen(encodingName) + 1;
        m_protocolEncodingName = static_cast<char*>(std::malloc(n));
        if (m_protocolEncodingName)
            std::memcpy(m_protocolEncodingName, encodingName, n);
        else
            nameCopied = false;
    }
    if (!m_atts || !m_appAtts || !m_appAttIds || !m_dataBuf || !nameCopied)
        return;
    // Gives m_encoding a value before any input. InitializeEncoding repeats the setup with the
    // caller's encoding name when the first bytes are parsed.
    m_initEncoding.Setup(&m_encoding, nullptr);
    if (namespaces) {
        m_ns = 1;
        m_namespaceSeparator = '!';
        // Binds the prefix xml before any input is read; failure leaves the parser unconstructed.
        m_constructed = SetContext(kXmlNamespaceContext);
    } else {
        m_constructed = true;
    }
}

// Also runs after a constructor that stopped halfway, which works because freeing null does
// nothing.
CXMLParser::~CXMLParser()
{
    freeTagList(m_tagStack);
    freeTagList(m_freeTagList);
    freeBindingList(m_inheritedBindings);
    freeBindingList(m_freeBindingList);
    std::free(m_atts);
    std::free(m_appAtts);
    std::free(m_appAttIds);
    std::free(m_groupConnector);
    std::free(m_buffer);
    std::free(m_dataBuf);
    std::free(m_protocolEncodingName);
    // The encoding goes before the data it was built with is released, the same order as in
    // HandleUnknownEncoding.
    delete m_unknownEncoding;
    if (m_unknownEncodingRelease)
        m_unknownEncodingRelease(m_unknownEncodingData);
}

CXMLParser* CXMLParser::CreateParser(int namespaces, const char* encodingName)
{
    return new (std::nothrow) CXMLParser(namespaces, encodingName);
}

int CXMLParser::SetBase(const char* base)
{
    if (!base) {
        m_dtd.base = nullptr;
        return 1;
    }
    const char* copy = m_dtd.pool.CopyString(base);
    // The former base stays in force when the copy fails.
    if (!copy)
        return 0;
    m_dtd.base = copy;
    return 1;
}

// The caller owns the parser returned; null means that it could not be set up.
CXMLParser* CXMLParser::CreateExternalEntityParser(const char* context, const char* encodingName)
{
    // CreateParser is virtual, so a derived class gets entity parsers of its own kind.
    CXMLParser* parser = CreateParser(m_ns, encodingName);
    if (!parser)
        return nullptr;
    if (!parser->m_constructed) {
        delete parser;
        return nullptr;
    }
    parser->m_userData = m_userData;
    parser->m_handlerArg = m_handlerArg ? m_handlerArg : parser;
    // By default this argument is the parser itself, so the new parser keeps its own pointer; only
    // an argument that was set to something else is handed on.
    if (m_externalEntityRefHandlerArg != this)
        parser->m_externalEntityRefHandlerArg = m_externalEntityRefHandlerArg;
    parser->m_expandInternalEntities = m_expandInternalEntities;
    if (!parser->m_dtd.CopyFrom(m_dtd) || !parser->SetContext(context ? context : "")) {
        delete parser;
        return nullptr;
    }
    // Makes the first Parse call look for a byte-order mark and a text declaration instead of a
    // prolog.
    parser->m_stage = kStageExternalEntityStart;
    return parser;
}

// ---------------------------------------------------------------------------------------------
// Feeding

int CXMLParser::Fail(int code)
{
    // Returns 0 so that Parse can answer with it directly. The end pointer is moved to the start,
    // which leaves an empty event at the place of the error.
    m_errorCode = code;
    m_eventEndPtr = m_eventPtr;
    return 0;
}

// Answers 1 on success and 0 on failure. The last piece must come with isFinal set, possibly with
// length 0, as only then is an unfinished token an error.
int CXMLParser::Parse(const char* data, int length, int isFinal)
{
    if (m_errorCode != kXmlErrorNone || !m_constructed)
        return 0;
    if (length < 0 || (length > 0 && !data))
        return Fail(kXmlErrorNoMemory);
    const size_t len = static_cast<size_t>(length);
    // Written as a subtraction so that the sum cannot overflow; m_documentBytes never passes the
    // limit. The limit also keeps len * 2 below within a 32-bit size_t.
    if (len > kMaxDocumentBytes - m_documentBytes) {
        // The event pointers may still refer to the memory of an earlier call, so they are
        // cleared.
        m_eventPtr = m_eventEndPtr = nullptr;
        return Fail(kXmlErrorNoMemory);
    }
    m_documentBytes += len;
    if (len == 0) {
        if (!isFinal)
            return 1;
        // A null next tells the stage that nothing follows, so what is left in the buffer must be
        // complete.
        int err = RunStage(m_bufferPtr, m_bufferEnd, nullptr);
        return err ? Fail(err) : 1;
    }
    // With nothing left over, the caller's memory is parsed in place and only the unfinished tail
    // is copied. If a token is cut 10 bytes before the end of a 1,024-byte piece, those 10 bytes
    // are kept, in a new buffer of 2,048 bytes if there was none.
    if (m_bufferPtr == m_bufferEnd) {
        if (isFinal) {
            int err = RunStage(data, data + len, nullptr);
            return err ? Fail(err) : 1;
        }
        const char* end = data + len;
        const char* stop = data;
        int err = RunStage(data, end, &stop);
        if (err)
            return Fail(err);
        size_t rest = static_cast<size_t>(end - stop);
        if (rest) {
            // The old content is used up, so the tail may start at the front of the buffer and
            // only the whole capacity counts.
            if (!m_buffer || rest > static_cast<size_t>(m_bufferLim - m_buffer)) {
                char* grown = static_cast<char*>(std::malloc(len * 2));
                if (!grown) {
                    m_eventPtr = m_eventEndPtr = nullptr;
                    m_errorCode = kXmlErrorNoMemory;
                    return 0;
                }
                std::free(m_buffer);
                m_buffer = grown;
                m_bufferLim = grown + len * 2;
            }
            std::memcpy(m_buffer, stop, rest);
        }
        // Set even without a tail: both pointers are then equal, and the next call takes the
        // direct path again.
        m_bufferPtr = m_buffer;
        m_bufferEnd = m_buffer ? m_buffer + rest : nullptr;
        return 1;
    }
    if (!MakeRoom(len))
        return Fail(kXmlErrorNoMemory);
    std::memcpy(m_bufferEnd, data, len);
    m_bufferEnd += len;
    // Read after MakeRoom, which may have moved the unparsed bytes.
    const char* start = m_bufferPtr;
    int err = RunStage(start, m_bufferEnd, isFinal ? nullptr : &m_bufferPtr);
    return err ? Fail(err) : 1;
}

// Makes room for length more bytes behind the unparsed ones: as it is, by sliding them to the
// front, or in a larger buffer. On failure the buffer and its pointers are unchanged.
bool CXMLParser::MakeRoom(size_t length)
{
    if (static_cast<size_t>(m_bufferLim - m_bufferEnd) >= length)
        return true;
    const size_t unparsed = static_cast<size_t>(m_bufferEnd - m_bufferPtr);
    const size_t need = length + unparsed;
    if (need <= static_cast<size_t>(m_bufferLim - m_buffer)) {
        // The two ranges can overlap, so memcpy would not do.
        std::memmove(m_buffer, m_bufferPtr, unparsed);
        m_bufferPtr = m_buffer;
        m_bufferEnd = m_buffer + unparsed;
        return true;
    }
    // Doubles the space from the first unparsed byte to the limit until all fits. With 2,048
    // bytes, unparsed ones from 500 to 2,000 and 1,024 more to come, 2,524 are needed, and 1,548
    // doubles to 3,096.
    size_t size = static_cast<size_t>(m_bufferLim - m_bufferPtr);
    if (size == 0)
        size = 1024;
    do {
        size *= 2;
    } while (size < need);
    char* grown = static_cast<char*>(std::malloc(size));
    if (!grown)
        return false;
    if (unparsed)
        std::memcpy(grown, m_bufferPtr, unparsed);
    std::free(m_buffer);
    m_buffer = grown;
    m_bufferLim = grown + size;
    m_bufferPtr = grown;
    m_bufferEnd = grown + unparsed;
    return true;
}

// Each stage can stop at the end of a piece and be entered again, so a document may be cut
// anywhere. A non-null next receives the place where parsing stopped; null marks the last piece.
int CXMLParser::RunStage(const char* s, const char* end, const char** next)
{
    switch (m_stage) {
    case kStagePrologStart: {
        int err = InitializeEncoding();
        if (err)
            return err;
        // Moving on before parsing makes sure that the encoding is set up only once.
        m_stage = kStageProlog;
        return PrologLoop(s, end, next);
    }
    case kStageProlog:
        return PrologLoop(s, end, next);
    case kStageContent:
        return ContentLoop(0, m_encoding, s, end, next);
    case kStageCdataSection:
    case kStageExternalEntityCdataSection: {
        const bool external = m_stage == kStageExternalEntityCdataSection;
        const char* start = s;
        int err = CdataLoop(m_encoding, &start, end, next);
        // A null start means that the section did not end in this piece, so the stage stays;
        // otherwise the content after it is parsed at once.
        if (err || !start)
            return err;
        m_stage = external ? kStageExternalEntityContent : kStageContent;
        return ContentLoop(external ? 1 : 0, m_encoding, start, end, next);
    }
    case kStageEpilog:
        return EpilogLoop(s, end, next);
    case kStageExternalEntityStart: {
        int err = InitializeEncoding();
        if (err)
            return err;
        m_stage = kStageExternalEntityFirstToken;
        return ExternalEntityInitStage(s, end, next, false);
    }
    case kStageExternalEntityFirstToken:
        return ExternalEntityInitStage(s, end, next, false);
    case kStageExternalEntityDeclaration:
        return ExternalEntityInitStage(s, end, next, true);
    case kStageExternalEntityContent:
        return ContentLoop(1, m_encoding, s, end, next);
    }
    return kXmlErrorNone;
}

// The first token of an external entity (a byte-order mark is skipped), then its text
// declaration, then its content.
int CXMLParser::ExternalEntityInitStage(const char* s, const char* end, const char** next, bool declaration)
{
    const char* after = s;
    int tok = m_encoding->ScanContent(s, end, &after);
    // More input may complete the token, so s is handed back and the same stage runs again with
    // those bytes. On the last piece an unfinished token is an error, while an empty entity is
    // accepted.
    if (tok == kTokPartial || tok == kTokPartialChar || (tok == kTokNone && next)) {
        if (next) {
            *next = s;
            return kXmlErrorNone;
        }
        if (tok != kTokNone) {
            m_eventPtr = s;
            return tok == kTokPartial ? kXmlErrorUnclosedToken : kXmlErrorPartialChar;
        }
    }
    if (!declaration) {
        if (tok == kTokBom)
            s = after;
        // The stage changes before the second scan, so a cut after the byte-order mark resumes
        // behind it and does not look for another.
        m_stage = kStageExternalEntityDeclaration;
        return ExternalEntityInitStage(s, end, next, true);
    }
    if (tok == kTokXmlDecl) {
        int err = ProcessXmlDecl(true, s, after);
        if (err)
            return err;
        // Only a declaration is consumed here; any other first token is scanned again by
        // ContentLoop.
        s = after;
    }
    m_tagLevel = 1;
    m_stage = kStageExternalEntityContent;
    return ContentLoop(1, m_encoding, s, end, next);
}

int CXMLParser::InitializeEncoding()
{
    if (m_initEncoding.Setup(&m_encoding, m_protocolEncodingName))
        return kXmlErrorNone;
    // Reached when the setup does not accept the name; the handler may still supply the encoding.
    return HandleUnknownEncoding(m_protocolEncodingName);
}

// Asks the handler for a byte map and builds an encoding from it. Until that succeeds, each way
// out releases the handler's data here; afterwards the parser keeps it until the encoding is
// replaced or the parser is deleted.
int CXMLParser::HandleUnknownEncoding(const char* name)
{
    XmlEncodingInfo info;
    for (int& entry : info.map)
        entry = -1;
    info.convert = nullptr;
    info.data = nullptr;
    info.release = nullptr;
    if (!OnUnknownEncoding(m_unknownEncodingHandlerData, name, &info)) {
        if (info.release)
            info.release(info.data);
        return kXmlErrorUnknownEncoding;
    }
    bool validMap = false;
    CUnknownEncoding* enc = CUnknownEncoding::Create(info, &validMap);
    if (!enc) {
        if (info.release)
            info.release(info.data);
        // validMap tells the two failures apart: a usable map without an encoding means that
        // memory ran out.
        return validMap ? kXmlErrorNoMemory : kXmlErrorUnknownEncoding;
    }
    // The former encoding is given up only now that its replacement exists.
    delete m_unknownEncoding;
    if (m_unknownEncodingRelease)
        m_unknownEncodingRelease(m_unknownEncodingData);
    m_unknownEncoding = enc;
    m_unknownEncodingData = info.data;
    m_unknownEncodingRelease = info.release;
    m_encoding = enc;
    return kXmlErrorNone;
}

int CXMLParser::ProcessXmlDecl(bool isTextDecl, const char* s, const char* next)
{
    const char* bad = nullptr;
    const char* encodingName = nullptr;
    const CEncoding* named = nullptr;
    int standalone = -1;
    if (!ParseXmlDeclaration(isTextDecl, m_encoding, s, next, &bad, nullptr, nullptr, &encodingName, &named,
                             &standalone)) {
        // Puts the error at the offending part of the declaration, not at its start.
        m_eventPtr = bad;
        return kXmlErrorSyntax;
    }
    if (!isTextDecl && standalone == 1)
        m_dtd.standalone = 1;
    // Must come before the switch below, since the declaration's bytes were scanned with the
    // encoding still in force.
    if (!ReportProcessingInstruction(m_encoding, s, next))
        return kXmlErrorNoMemory;
    // An encoding named by the caller wins over the one declared in the document.
    if (m_protocolEncodingName || !encodingName)
        return kXmlErrorNone;
    if (named) {
        // The declaration was just read with the current character width, so a name that stands
        // for another width must be wrong: text read at one byte per character cannot be UTF-16.
        if (named->BytesPerChar() != m_encoding->BytesPerChar()) {
            m_eventPtr = encodingName;
            return kXmlErrorIncorrectEncoding;
        }
        m_encoding = named;
        return kXmlErrorNone;
    }
    const int bpc = m_encoding->BytesPerChar();
    const char* nameEnd = encodingName;
    // encodingName points into the source and has no NUL, so its end is sought at the closing
    // quote or the first non-ASCII character.
    for (;;) {
        int c = m_encoding->AsciiValue(nameEnd);
        if (c == '"' || c == '\'' || c < 0)
            break;
        nameEnd += bpc;
    }
    const char* name = m_tempPool.Store(m_encoding, encodingName, nameEnd);
    if (!name)
        return kXmlErrorNoMemory;
    int err = HandleUnknownEncoding(name);
    // The name lives in the pool, so it is dropped only after the handler has seen it.
    m_tempPool.Discard();
    if (err == kXmlErrorUnknownEncoding)
        m_eventPtr = encodingName;
    return err;
}

// ---------------------------------------------------------------------------------------------
// Reporting

void CXMLParser::EventPointers(const CEncoding* enc, const char**& eventPP, const char**& eventEndPP)
{
    // Text of an open internal entity is not part of the input, so its position is kept with the
    // entity and the document's event stays put.
    if (enc == m_encoding || !m_openInternalEntities) {
        eventPP = &m_eventPtr;
        eventEndPP = &m_eventEndPtr;
    } else {
        eventPP = &m_openInternalEntities->internalEventPtr;
        eventEndPP = &m_openInternalEntities->internalEventEndPtr;
    }
}

void CXMLParser::ReportDefault(const CEncoding* enc, const char* s, const char* end)
{
    // UTF-8 text is handed over in place and in one call, without a copy.
    if (enc->IsUtf8()) {
        OnDefault(m_handlerArg, s, static_cast<int>(end - s));
        return;
    }
    const char** eventPP = nullptr;
    const char** eventEndPP = nullptr;
    EventPointers(enc, eventPP, eventEndPP);
    // The event pointers move along with each piece. 1,500 ASCII characters in a single-byte
    // encoding arrive as 1,024 and then 476 bytes.
    do {
        char* out = m_dataBuf;
        enc->ToUtf8(&s, end, &out, m_dataBufEnd);
        *eventEndPP = s;
        OnDefault(m_handlerArg, m_dataBuf, static_cast<int>(out - m_dataBuf));
        *eventPP = s;
    } while (s < end);
}

void CXMLParser::ReportEvent()
{
    // Entity text is held in UTF-8 whatever the document's encoding is, hence the fixed encoding
    // here.
    if (m_openInternalEntities)
        ReportDefault(&g_utf8InternalEncoding, m_openInternalEntities->internalEventPtr,
                      m_openInternalEntities->internalEventEndPtr);
    else if (m_eventPtr && m_eventEndPtr && m_eventEndPtr >= m_eventPtr)
        ReportDefault(m_encoding, m_eventPtr, m_eventEndPtr);
}

// The event end is set before each call and the start after it, so a handler that calls
// ReportEvent passes on just its own piece.
void CXMLParser::ReportCharacterData(const CEncoding* enc, const char* s, const char* end)
{
    if (enc->IsUtf8()) {
        OnCharacterData(m_handlerArg, s, static_cast<int>(end - s));
        return;
    }
    const char** eventPP = nullptr;
    const char** eventEndPP = nullptr;
    EventPointers(enc, eventPP, eventEndPP);
    for (;;) {
        char* out = m_dataBuf;
        enc->ToUtf8(&s, end, &out, m_dataBufEnd);
        *eventEndPP = s;
        OnCharacterData(m_handlerArg, m_dataBuf, static_cast<int>(out - m_dataBuf));
        if (s >= end)
            break;
        *eventPP = s;
    }
}

bool CXMLParser::ReportProcessingInstruction(const CEncoding* enc, const char* s, const char* end)
{
    const int bpc = enc->BytesPerChar();
    // Skips the two characters of "<?", which are four bytes when a character takes two.
    const char* targetStart = s + 2 * bpc;
    const char* targetEnd = targetStart + enc->NameLength(targetStart);
    const char* target = m_tempPool.Store(enc, targetStart, targetEnd);
    if (!target)
        return false;
    // Ends the target as a string of its own; the data would otherwise be appended to it.
    m_tempPool.Finish();
    const char* dataStart = enc->SkipS(targetEnd);
    const char* dataEnd = end - 2 * bpc;
    // Keeps the range from turning negative when nothing but the closing "?>" follows the target.
    if (dataStart > dataEnd)
        dataStart = dataEnd;
    const char* data = m_tempPool.Store(enc, dataStart, dataEnd);
    if (!data)
        return false;
    NormalizeLines(const_cast<char*>(data));
    OnProcessingInstruction(m_handlerArg, target, data);
    // Target and data are gone after this, so a handler that needs them later must copy them.
    m_tempPool.Clear();
    return true;
}

bool CXMLParser::ReportComment(const CEncoding* enc, const char* s, const char* end)
{
    const int bpc = enc->BytesPerChar();
    // Leaves out the four characters of "<!--" and the three of "-->": of the eight in <!--a-->
    // only the a remains.
    const char* data = m_tempPool.Store(enc, s + 4 * bpc, end - 3 * bpc);
    if (!data)
        return false;
    NormalizeLines(const_cast<char*>(data));
    OnComment(m_handlerArg, data);
    m_tempPool.Clear();
    return true;
}

// Converts at most one buffer of text, so it suits short strings only. The result has no NUL and
// lies in the input itself or in m_dataBuf, where the next conversion overwrites it.
int CXMLParser::ConvertOnce(const char* s, const char* end, const char*& out)
{
    if (m_encoding->IsUtf8()) {
        out = s;
        return static_cast<int>(end - s);
    }
    char* to = m_dataBuf;
    m_encoding->ToUtf8(&s, end, &to, m_dataBufEnd);
    out = m_dataBuf;
    return static_cast<int>(to - m_dataBuf);
}

// ---------------------------------------------------------------------------------------------
// Base handlers: each passes its event's text on to OnDefault.

void CXMLParser::OnStartElement(void*, const char*, const char**)
{
    // The arguments are not used: the tag is passed on as it stands in the source. An override
    // that still wants this must call the base version.
    ReportEvent();
}

void CXMLParser::OnEndElement(void*, const char*)
{
    ReportEvent();
}

void CXMLParser::OnCharacterData(void*, const char*, int)
{
    // Takes the text from the event pointers instead of the converted piece, and so may overwrite
    // m_dataBuf while that piece is being reported.
    ReportEvent();
}

void CXMLParser::OnProcessingInstruction(void*, const char*, const char*)
{
    ReportEvent();
}

void CXMLParser::OnComment(void*, const char*)
{
    ReportEvent();
}

void CXMLParser::OnStartCdataSection(void*)
{
    ReportEvent();
}

void CXMLParser::OnEndCdataSection(void*)
{
    ReportEvent();
}

// The end of the chain. It must not call ReportEvent, which would lead straight back here without
// end.
void CXMLParser::OnDefault(void*, const char*, int) {}

void CXMLParser::OnUnparsedEntityDecl(void*, const char*, const char*, const char*, const char*, const char*)
{
    ReportEvent();
}

void CXMLParser::OnNotationDecl(void*, const char*, const char*, const char*, const char*)
{
    ReportEvent();
}

void CXMLParser::OnStartNamespaceDecl(void*, const char*, const char*)
{
    ReportEvent();
}

void CXMLParser::OnEndNamespaceDecl(void*, const char*)
{
    ReportEvent();
}

int CXMLParser::OnNotStandalone(void*)
{
    return 0;
}

int CXMLParser::OnExternalEntityRef(void*, const char*, const char*, const char*, const char*)
{
    // Reads nothing; fetching an entity is left to a derived class, as CXMLDocument does.
    return 0;
}

int CXMLParser::OnUnknownEncoding(void*, const char*, XmlEncodingInfo*)
{
    // Answering 0 makes HandleUnknownEncoding fail with kXmlErrorUnknownEncoding.
    return 0;
}

void CXMLParser::OnDoctypeName(void*, const char*, int)
{
    ReportEvent();
}

void CXMLParser::OnDoctypeSystemId(void*, const char*, int)
{
    ReportEvent();
}

void CXMLParser::OnDoctypePublicId(void*, const char*, int)
{
    ReportEvent();
}

void CXMLParser::OnDoctypeClose(void*)
{
    ReportEvent();
}

}  // namespace LMXML
