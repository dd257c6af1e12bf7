/*
 * Input enters through Parse in chunks and leaves through the protected virtual handlers, with the
 * private stage, loop, reporting and record methods in between. Everything that must survive from
 * one chunk to the next is a member: the current stage, the input buffer, the open tags and
 * entities, and the declaration being read. Failures travel as integer codes or false results
 * rather than exceptions, and the final code stays readable through GetErrorCode. External
 * entities get a parser of their own, made through the virtual CreateParser so that it can be of
 * the subclass's type.
 */
#pragma once

// The host's streaming XML 1.0 parser. It is fed a document in chunks, detects the encoding,
// converts text to UTF-8, checks that the document is well-formed, reads the internal DTD
// subset and reports what it finds through its own virtual handlers. A subclass overrides
// the handlers it needs; the base handlers pass the event's text on to OnDefault.

#include "host/xml/Encoding.h"
#include "host/xml/PrologState.h"
#include "host/xml/Records.h"
#include "host/xml/XmlCodes.h"

#include <cstddef>

namespace LMXML {

class CXMLParser
{
public:
    CXMLParser(int namespaces, const char* encodingName);
    // Virtual because CreateParser and CreateExternalEntityParser hand out subclass objects as
    // CXMLParser pointers, and deleting one through that type must run the subclass's destructor.
    virtual ~CXMLParser();
    // A member-wise copy would leave two parsers pointing at the same buffers, tag lists and
    // bindings.
    CXMLParser(const CXMLParser&) = delete;
    CXMLParser& operator=(const CXMLParser&) = delete;

    // A new parser of the same most-derived class, or null when memory runs out.
    virtual CXMLParser* CreateParser(int namespaces, const char* encodingName);

    // 1 when the chunk was accepted, 0 on an error (GetErrorCode tells which).
    int Parse(const char* data, int length, int isFinal);
    int GetErrorCode() const { return m_errorCode; }
    int SetBase(const char* base);
    // Returns the pointer held in the DTD, not a copy, so a caller that needs the text beyond this
    // parser's life or a later SetBase must copy it.
    const char* GetBase() const { return m_dtd.base; }
    void SetExpandInternalEntities(int flag) { m_expandInternalEntities = flag; }
    // A parser for an external parsed entity referred to from this document, or null.
    CXMLParser* CreateExternalEntityParser(const char* context, const char* encodingName);

protected:
    virtual void OnStartElement(void* arg, const char* name, const char** atts);
    virtual void OnEndElement(void* arg, const char* name);
    // The text comes with a length because UTF-8 input is passed in place: a handler must stop
    // after len bytes and not look for a terminating null.
    virtual void OnCharacterData(void* arg, const char* s, int len);
    virtual void OnProcessingInstruction(void* arg, const char* target, const char* data);
    virtual void OnComment(void* arg, const char* data);
    virtual void OnStartCdataSection(void* arg);
    virtual void OnEndCdataSection(void* arg);
    virtual void OnDefault(void* arg, const char* s, int len);
    virtual void OnUnparsedEntityDecl(void* arg, const char* entityName, const char* base,
                                      const char* systemId, const char* publicId, const char* notationName);
    virtual void OnNotationDecl(void* arg, const char* notationName, const char* base, const char* systemId,
                                const char* publicId);
    virtual void OnStartNamespaceDecl(void* arg, const char* prefix, const char* uri);
    virtual void OnEndNamespaceDecl(void* arg, const char* prefix);
    virtual int OnNotStandalone(void* arg);
    virtual int OnExternalEntityRef(void* externalArg, const char* context, const char* base,
                                    const char* systemId, const char* publicId);
    virtual int OnUnknownEncoding(void* encodingData, const char* name, XmlEncodingInfo* info);
    virtual void OnDoctypeName(void* arg, const char* name, int len);
    virtual void OnDoctypeSystemId(void* arg, const char* s, int len);
    virtual void OnDoctypePublicId(void* arg, const char* s, int len);
    virtual void OnDoctypeClose(void* arg);

    // A constructor has no return value to report failure with. The flag starts false, so a
    // construction that ends before setting it is still recognisable, and a creator can test it
    // before using the parser.
    bool IsConstructed() const { return m_constructed; }
    // Whether the XML declaration said standalone="yes".
    bool IsStandalone() const { return m_dtd.standalone != 0; }
    // Gives the live DTD, not a snapshot: whatever a subclass changes through it is what the
    // parser itself sees next.
    CDTD& GetDTD() { return m_dtd; }
    const CDTD& GetDTD() const { return m_dtd; }
    // For a subclass that reads its input itself and finds it missing.
    void SetErrorCode(int code) { m_errorCode = code; }

    // Both pointers start null and have no setter in this class; a subclass assigns them directly.
    void* m_userData = nullptr;
    void* m_handlerArg = nullptr;

private:
    // The names form two groups, one for a document and one for an external entity. CDATA sections
    // have a stage of their own in both, since a section may begin in one chunk and end in a later
    // one.
    enum Stage
    {
        kStagePrologStart,
        kStageProlog,
        kStageContent,
        kStageCdataSection,
        kStageEpilog,
        kStageExternalEntityStart,
        kStageExternalEntityFirstToken,
        kStageExternalEntityDeclaration,
        kStageExternalEntityContent,
        kStageExternalEntityCdataSection,
    };

    // Feeding and stages.
    int RunStage(const char* s, const char* end, const char** next);
    int InitializeEncoding();
    int HandleUnknownEncoding(const char* name);
    bool MakeRoom(size_t length);
    int Fail(int code);
    int ProcessXmlDecl(bool isTextDecl, const char* s, const char* next);
    int ExternalEntityInitStage(const char* s, const char* end, const char** next, bool declaration);

    // The loops.
    int PrologLoop(const char* s, const char* end, const char** next);
    int HandlePrologRole(int role, int tok, const char* s, const char* next);
    // Level and encoding are arguments instead of being read from m_tagLevel and m_encoding, so
    // the loop can also run over text other than the document's own input.
    int ContentLoop(int startLevel, const CEncoding* enc, const char* s, const char* end, const char** next);
    int StartTag(const CEncoding* enc, const char* s, const char** next);
    int EmptyElement(const CEncoding* enc, const char* s);
    int EndTag(int startLevel, const CEncoding* enc, const char* s, const char** eventPP);
    int EntityReference(const CEncoding* enc, const char* s, const char* next);
    // Takes the start position by address, so it can move the caller's position as well as report
    // through next.
    int CdataLoop(const CEncoding* enc, const char** startPtr, const char* end, const char** next);
    int EpilogLoop(const char* s, const char* end, const char** next);
    void EndBindings(CBinding* bindings);

    // Reporting.
    void ReportEvent();
    void ReportDefault(const CEncoding* enc, const char* s, const char* end);
    void ReportCharacterData(const CEncoding* enc, const char* s, const char* end);
    // Unlike the void reporting methods above, this one and ReportComment can fail, so their
    // result has to be checked.
    bool ReportProcessingInstruction(const CEncoding* enc, const char* s, const char* end);
    bool ReportComment(const CEncoding* enc, const char* s, const char* end);
    // Hands back the addresses of two position pointers, not the positions, so that the caller's
    // later writes through them update the stored event range.
    void EventPointers(const CEncoding* enc, const char**& eventPP, const char**& eventEndPP);
    // A text in the current encoding, in place for UTF-8, else converted into the data buffer.
    int ConvertOnce(const char* s, const char* end, const char*& out);

    // Records.
    int StoreAtts(const CEncoding* enc, const char* attStr, CTagName* tagName, CBinding** bindingsPtr);
    bool GrowAtts(int needed);
    CAttributeId* GetAttributeId(const CEncoding* enc, const char* start, const char* end);
    bool SetElementTypePrefix(CElementType* type);
    bool AddBinding(CPrefix* prefix, const CAttributeId* attId, const char* uri, CBinding** bindingsPtr);
    // isCdata matters because XML normalizes other attribute types further: outer spaces go and
    // inner runs shrink to one, so "  a   b " becomes "a b".
    int StoreAttributeValue(const CEncoding* enc, bool isCdata, const char* ptr, const char* end,
                            CStringPool* pool);
    int AppendAttributeValue(const CEncoding* enc, bool isCdata, const char* ptr, const char* end,
                             CStringPool* pool);
    int StoreEntityValue(const char* ptr, const char* end);
    const char* GetContext();
    bool SetContext(const char* context);
    // Short declarations can expand enormously: with ten levels that each name the level below ten
    // times, one reference yields 10^10 copies of the innermost text. Nesting depth alone would
    // not reveal that, hence the byte counters beside m_openEntityDepth.
    int OpenEntityBudget(const CEntity* entity);

    bool m_constructed = false;
    // The other three pointers are positions in the block that starts here, so code that replaces
    // the block must reset all four together.
    char* m_buffer = nullptr;
    const char* m_bufferPtr = nullptr;
    char* m_bufferEnd = nullptr;
    const char* m_bufferLim = nullptr;
    // One conversion buffer serves the whole parser, so a later conversion overwrites converted
    // text. A handler that wants to keep such text must copy it.
    char* m_dataBuf = nullptr;
    char* m_dataBufEnd = nullptr;
    void* m_externalEntityRefHandlerArg = nullptr;
    const CEncoding* m_encoding = nullptr;
    CInitEncoding m_initEncoding;
    char* m_protocolEncodingName = nullptr;
    int m_ns = 0;
    char m_namespaceSeparator = 0;
    CUnknownEncoding* m_unknownEncoding = nullptr;
    void* m_unknownEncodingData = nullptr;
    void (*m_unknownEncodingRelease)(void*) = nullptr;
    void* m_unknownEncodingHandlerData = nullptr;
    CXMLPrologState m_prologState;
    // Starts as for a document; a parser for an external entity has to be switched to the external
    // stages before its first input.
    Stage m_stage = kStagePrologStart;
    int m_errorCode = kXmlErrorNone;
    const char* m_eventPtr = nullptr;
    const char* m_eventEndPtr = nullptr;
    COpenInternalEntity* m_openInternalEntities = nullptr;
    int m_expandInternalEntities = 0;
    int m_tagLevel = 0;
    // A declaration arrives as several tokens, each handled by a separate HandlePrologRole call
    // and possibly in separate chunks. These members carry the unfinished entity, notation or
    // attribute from one call to the next.
    CEntity* m_declEntity = nullptr;
    const char* m_declNotationName = nullptr;
    const char* m_declNotationPublicId = nullptr;
    CElementType* m_declElementType = nullptr;
    CAttributeId* m_declAttributeId = nullptr;
    bool m_declAttributeIsCdata = false;
    CDTD m_dtd;
    CTag* m_tagStack = nullptr;
    CTag* m_freeTagList = nullptr;
    CBinding* m_inheritedBindings = nullptr;
    CBinding* m_freeBindingList = nullptr;
    int m_attsSize = 0;
    XmlAttribute* m_atts = nullptr;
    const char** m_appAtts = nullptr;
    const CAttributeId** m_appAttIds = nullptr;
    CStringPool m_tempPool;
    CStringPool m_temp2Pool;
    char* m_groupConnector = nullptr;
    size_t m_groupSize = 0;
    int m_hadExternalDoctype = 0;
    // Bounds of entity expansion.
    size_t m_documentBytes = 0;
    size_t m_expandedBytes = 0;
    int m_openEntityDepth = 0;
};

}  // namespace LMXML
