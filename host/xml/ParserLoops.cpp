// The loops through which CXMLParser turns tokens into handler calls: the prolog (which also
// reads the internal DTD subset), the content, CDATA sections and the epilog.

#include "host/xml/XMLParser.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace LMXML {
namespace {

// Relies on the doctype roles standing together in the enumeration, with kRoleDoctypeStart first
// and kRoleDoctypeClose last.
bool isDoctypeRole(int role)
{
    return role >= kRoleDoctypeStart && role <= kRoleDoctypeClose;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Prolog

int CXMLParser::PrologLoop(const char* s, const char* end, const char** next)
{
    for (;;) {
        const char* after = s;
        // m_encoding is read afresh in each round, because the detecting encoding puts the
        // encoding it finds into that field during the scan.
        int tok = m_encoding->ScanProlog(s, end, &after);
        if (tok <= 0) {
            // A non-null next means more input may follow. An unfinished token is then no error:
            // its start is handed back so that the caller can offer it again with more bytes. Only
            // an invalid token fails at once, as further input cannot mend it.
            if (next && tok != kTokInvalid) {
                *next = s;
                return kXmlErrorNone;
            }
            switch (tok) {
            case kTokInvalid:
                m_eventPtr = after;
                return kXmlErrorInvalidToken;
            // In the final buffer a lone CR is just white space, so the document has ended without
            // a root element.
            case kTokTrailingCr:
                m_eventPtr = end;
                return kXmlErrorNoElements;
            case kTokPartial:
                m_eventPtr = s;
                return kXmlErrorUnclosedToken;
            case kTokPartialChar:
                m_eventPtr = s;
                return kXmlErrorPartialChar;
            default:
                m_eventPtr = s;
                return kXmlErrorNoElements;
            }
        }
        m_eventPtr = s;
        m_eventEndPtr = after;
        int role = m_prologState.HandleToken(tok, s, after, m_encoding);
        // The root's start tag is not consumed here. ContentLoop begins at s and scans the same
        // bytes again, this time as content.
        if (role == kRoleInstanceStart) {
            m_stage = kStageContent;
            // An external subset was named but not read, so entities may be declared that the
            // parser has not seen. With complete at 0, EntityReference does not treat an unknown
            // entity as an error unless the document is standalone.
            if (m_hadExternalDoctype)
                m_dtd.complete = 0;
            return ContentLoop(0, m_encoding, s, end, next);
        }
        int err = HandlePrologRole(role, tok, s, after);
        if (err)
            return err;
        // Tokens that HandlePrologRole has dealt with as a processing instruction, comment or
        // doctype part stay out of the default report. Declaration marks, names and literals are
        // shared with other declarations, so for them the role decides.
        switch (tok) {
        case kTokPi:
        case kTokXmlDecl:
        case kTokComment:
        case kTokBom:
            break;
        case kTokDeclOpen:
        case kTokDeclClose:
        case kTokName:
        case kTokLiteral:
            if (isDoctypeRole(role))
                break;
            [[fallthrough]];
        default:
            // Set again because HandlePrologRole may have moved both pointers, as it does for
            // notations and unparsed entities.
            m_eventPtr = s;
            m_eventEndPtr = after;
            ReportDefault(m_encoding, s, after);
            break;
        }
        s = after;
    }
}

int CXMLParser::HandlePrologRole(int role, int tok, const char* s, const char* next)
{
    const CEncoding* enc = m_encoding;
    const int bpc = enc->BytesPerChar();
    switch (role) {
    case kRoleNone:
        if (tok == kTokPi)
            return ReportProcessingInstruction(enc, s, next) ? kXmlErrorNone : kXmlErrorNoMemory;
        if (tok == kTokComment)
            return ReportComment(enc, s, next) ? kXmlErrorNone : kXmlErrorNoMemory;
        return kXmlErrorNone;
    case kRoleXmlDecl:
        return ProcessXmlDecl(false, s, next);
    case kRoleDoctypeName: {
        const char* text = nullptr;
        int len = ConvertOnce(s, next, text);
        OnDoctypeName(m_handlerArg, text, len);
        return kXmlErrorNone;
    }
    case kRoleDoctypeSystemId: {
        // A document not declared standalone depends on this external subset, and the handler may
        // refuse that by returning false.
        if (!m_dtd.standalone && !OnNotStandalone(m_handlerArg))
            return kXmlErrorNotStandalone;
        m_hadExternalDoctype = 1;
        const char* text = nullptr;
        // The token includes its quotes. One character is cut at each end, which is two bytes each
        // in UTF-16, hence bpc rather than 1.
        int len = ConvertOnce(s + bpc, next - bpc, text);
        OnDoctypeSystemId(m_handlerArg, text, len);
        return kXmlErrorNone;
    }
    case kRoleDoctypePublicId: {
        const char* bad = nullptr;
        // The check gets the literal with its quotes and gives back the offending character, so
        // the error position is exact and not just the start of the token.
        if (!enc->IsPublicId(s, next, &bad)) {
            m_eventPtr = bad;
            return kXmlErrorSyntax;
        }
        const char* text = nullptr;
        int len = ConvertOnce(s + bpc, next - bpc, text);
        OnDoctypePublicId(m_handlerArg, text, len);
        return kXmlErrorNone;
    }
    case kRoleDoctypeClose:
        OnDoctypeClose(m_handlerArg);
        return kXmlErrorNone;
    case kRoleGeneralEntityName: {
        // Cleared first, so that when the declaration is skipped below, the later system id,
        // public id and notation roles find null and store nothing.
        m_declEntity = nullptr;
        if (enc->PredefinedEntityName(s, next))
            return kXmlErrorNone;
        const char* name = m_dtd.pool.Store(enc, s, next);
        if (!name)
            return kXmlErrorNoMemory;
        // After an unread external subset or parameter entity, an earlier declaration of the same
        // name may have been missed. Later ones are therefore not entered, and the name just
        // stored is dropped from the pool.
        if (!m_dtd.complete) {
            m_dtd.pool.Discard();
            return kXmlErrorNone;
        }
        auto* entity = static_cast<CEntity*>(m_dtd.generalEntities.Lookup(name, &NewEntity));
        if (!entity)
            return kXmlErrorNoMemory;
        // Lookup names a new record with the very pointer it was given, so comparing pointers
        // tells new from old. A different pointer means the entity was declared before: the first
        // declaration stands, the duplicate text is discarded and m_declEntity stays null.
        if (entity->name != name) {
            m_dtd.pool.Discard();
        } else {
            m_dtd.pool.Finish();
            m_declEntity = entity;
        }
        return kXmlErrorNone;
    }
    case kRoleParamEntityName:
        m_declEntity = nullptr;
        return kXmlErrorNone;
    case kRoleEntityValue:
        return StoreEntityValue(s + bpc, next - bpc);
    case kRoleEntitySystemId:
        if (m_declEntity) {
            const char* id = m_dtd.pool.Store(enc, s + bpc, next - bpc);
            if (!id)
                return kXmlErrorNoMemory;
            m_dtd.pool.Finish();
            m_declEntity->systemId = id;
            m_declEntity->base = m_dtd.base;
        }
        return kXmlErrorNone;
    case kRoleEntityPublicId: {
        const char* bad = nullptr;
        if (!enc->IsPublicId(s, next, &bad)) {
            m_eventPtr = bad;
            return kXmlErrorSyntax;
        }
        if (m_declEntity) {
            const char* id = m_dtd.pool.Store(enc, s + bpc, next - bpc);
            if (!id)
                return kXmlErrorNoMemory;
            // The const_cast writes to the pool's own copy of the id, not to the input.
            NormalizePublicId(const_cast<char*>(id));
            m_dtd.pool.Finish();
            m_declEntity->publicId = id;
        }
        return kXmlErrorNone;
    }
    case kRoleEntityNotationName:
        if (m_declEntity) {
            const char* notation = m_dtd.pool.Store(enc, s, next);
            if (!notation)
                return kXmlErrorNoMemory;
            // Storing the notation marks the entity as unparsed. EntityReference later rejects a
            // reference to it for that reason.
            m_dtd.pool.Finish();
            m_declEntity->notation = notation;
            m_eventPtr = m_eventEndPtr = s;
            OnUnparsedEntityDecl(m_handlerArg, m_declEntity->name, m_declEntity->base, m_declEntity->systemId,
                                 m_declEntity->publicId, notation);
        }
        return kXmlErrorNone;
    case kRoleNotationName:
        // The name and public id wait in the temporary pool until the system id, or the token that
        // shows there is none, completes the declaration. Both of those roles clear the pool and
        // the two pointers.
        m_declNotationPublicId = nullptr;
        m_declNotationName = m_tempPool.Store(enc, s, next);
        if (!m_declNotationName)
            return kXmlErrorNoMemory;
        m_tempPool.Finish();
        return kXmlErrorNone;
    case kRoleNotationPublicId: {
        const char* bad = nullptr;
        if (!enc->IsPublicId(s, next, &bad)) {
            m_eventPtr = bad;
            return kXmlErrorSyntax;
        }
        if (m_declNotationName) {
            const char* id = m_tempPool.Store(enc, s + bpc, next - bpc);
            if (!id)
                return kXmlErrorNoMemory;
            NormalizePublicId(const_cast<char*>(id));
            m_tempPool.Finish();
            m_declNotationPublicId = id;
        }
        return kXmlErrorNone;
    }
    case kRoleNotationSystemId:
        if (m_declNotationName) {
            const char* id = m_tempPool.Store(enc, s + bpc, next - bpc);
            if (!id)
                return kXmlErrorNoMemory;
            m_eventPtr = m_eventEndPtr = s;
            OnNotationDecl(m_handlerArg, m_declNotationName, m_dtd.base, id, m_declNotationPublicId);
        }
        // Cleared only after the handler call, since the name and ids passed to it lie in this
        // pool.
        m_tempPool.Clear();
        m_declNotationName = m_declNotationPublicId = nullptr;
        return kXmlErrorNone;
    case kRoleNotationNoSystemId:
        // A notation may have a public id alone. It is reported with a null system id.
        if (m_declNotationName && m_declNotationPublicId) {
            m_eventPtr = m_eventEndPtr = s;
            OnNotationDecl(m_handlerArg, m_declNotationName, m_dtd.base, nullptr, m_declNotationPublicId);
        }
        m_tempPool.Clear();
        m_declNotationName = m_declNotationPublicId = nullptr;
        return kXmlErrorNone;
    case kRoleAttributeName:
        m_declAttributeId = GetAttributeId(enc, s, next);
        if (!m_declAttributeId)
            return kXmlErrorNoMemory;
        m_declAttributeIsCdata = false;
        return kXmlErrorNone;
    case kRoleAttributeTypeCdata:
        m_declAttributeIsCdata = true;
        return kXmlErrorNone;
    case kRoleAttlistElementName: {
        const char* name = m_dtd.pool.Store(enc, s, next);
        if (!name)
            return kXmlErrorNoMemory;
        auto* type = static_cast<CElementType*>(m_dtd.elementTypes.Lookup(name, &NewElementType));
        if (!type)
            return kXmlErrorNoMemory;
        // The same pointer comparison as for entities: an element type met before keeps its record
        // and its first name, and only a new one gets its prefix worked out. Either way the record
        // becomes current, so a second attribute list for an element adds to the first.
        if (type->name != name) {
            m_dtd.pool.Discard();
        } else {
            m_dtd.pool.Finish();
            if (!SetElementTypePrefix(type))
                return kXmlErrorNoMemory;
        }
        m_declElementType = type;
        return kXmlErrorNone;
    }
    case kRoleImpliedAttributeValue:
    case kRoleRequiredAttributeValue:
        // There is no default text here, so the attribute is passed on with a null value together
        // with its CDATA flag.
        if (m_dtd.complete && m_declElementType && m_declAttributeId &&
            !AddDefaultAttribute(m_declElementType, m_declAttributeId, m_declAttributeIsCdata, nullptr))
            return kXmlErrorNoMemory;
        return kXmlErrorNone;
    case kRoleDefaultAttributeValue:
    case kRoleFixedAttributeValue: {
        int err = StoreAttributeValue(enc, m_declAttributeIsCdata, s + bpc, next - bpc, &m_dtd.pool);
        if (err)
            return err;
        // StoreAttributeValue has built the text as the pool's pending string. Its start must be
        // taken before Finish closes the string, after which the pool begins a new one.
        const char* value = m_dtd.pool.Start();
        m_dtd.pool.Finish();
        if (m_dtd.complete && m_declElementType && m_declAttributeId &&
            !AddDefaultAttribute(m_declElementType, m_declAttributeId, m_declAttributeIsCdata, value))
            return kXmlErrorNoMemory;
        return kXmlErrorNone;
    }
    case kRoleGroupOpen: {
        size_t level = static_cast<size_t>(m_prologState.Level());
        if (level >= m_groupSize) {
            // The array holds one connector byte for each nesting level. It starts at 32 bytes and
            // doubles until level is a valid index: opening level 32 gives 64 bytes.
            size_t size = m_groupSize ? m_groupSize : 32;
            while (size <= level)
                size *= 2;
            char* grown = static_cast<char*>(std::realloc(m_groupConnector, size));
            // When realloc fails the old block stays in m_groupConnector with its old size, so the
            // two fields still agree.
            if (!grown)
                return kXmlErrorNoMemory;
            m_groupConnector = grown;
            m_groupSize = size;
        }
        // Zero means that no connector has been seen in this group. It also wipes what an earlier
        // group at the same level left behind.
        m_groupConnector[level] = 0;
        return kXmlErrorNone;
    }
    case kRoleGroupChoice:
    case kRoleGroupSequence: {
        size_t level = static_cast<size_t>(m_prologState.Level());
        if (level >= m_groupSize)
            return kXmlErrorSyntax;
        // A group may use only one kind of connector. In (a,b|c) the comma is recorded first, so
        // the bar finds ',' and fails. In (a,(b|c)) the bar belongs to the next level and has its
        // own byte.
        const char other = role == kRoleGroupChoice ? ',' : '|';
        if (m_groupConnector[level] == other) {
            m_eventPtr = s;
            return kXmlErrorSyntax;
        }
        m_groupConnector[level] = role == kRoleGroupChoice ? '|' : ',';
        return kXmlErrorNone;
    }
    case kRoleParamEntityRef:
        if (!m_dtd.standalone && !OnNotStandalone(m_handlerArg))
            return kXmlErrorNotStandalone;
        // The referenced declarations are not read, so from here on the entity and attribute
        // default declarations that follow are no longer entered.
        m_dtd.complete = 0;
        return kXmlErrorNone;
    case kRoleError:
        m_eventPtr = s;
        // Two tokens get a more telling error than plain syntax: an XML declaration in the wrong
        // place and a parameter entity reference where none is allowed.
        if (tok == kTokXmlDecl)
            return kXmlErrorMisplacedXmlPi;
        if (tok == kTokParamEntityRef)
            return kXmlErrorParamEntityRef;
        return kXmlErrorSyntax;
    default:
        return kXmlErrorNone;
    }
}

// ---------------------------------------------------------------------------------------------
// Content

int CXMLParser::ContentLoop(int startLevel, const CEncoding* enc, const char* s, const char* end,
                            const char** next)
{
    const char** eventPP = nullptr;
    const char** eventEndPP = nullptr;
    // The pair of event pointers to maintain is chosen by encoding. Everything below writes
    // through eventPP and eventEndPP instead of naming the parser's fields.
    EventPointers(enc, eventPP, eventEndPP);
    *eventPP = s;
    for (;;) {
        const char* after = s;
        int tok = enc->ScanContent(s, end, &after);
        *eventEndPP = after;
        switch (tok) {
        case kTokTrailingCr:
            // The CR may be the first half of a CR LF pair, so with more input to come it is left
            // unread. At the real end it counts as a line feed, and the fall-through then meets a
            // null next and goes on to the end checks.
            if (next) {
                *next = s;
                return kXmlErrorNone;
            }
            *eventEndPP = end;
            OnCharacterData(m_handlerArg, "\n", 1);
            [[fallthrough]];
        case kTokNone:
            if (next) {
                *next = s;
                return kXmlErrorNone;
            }
            // Closing the root element leaves this loop through EpilogLoop, so the document's data
            // ending here means the root is missing or still open.
            if (startLevel == 0) {
                *eventPP = end;
                return kXmlErrorNoElements;
            }
            // Entity text must close every element it opens. With a start level of 1, the text
            // "<b>" ends at level 2 and fails.
            if (m_tagLevel != startLevel) {
                *eventPP = end;
                return kXmlErrorAsyncEntity;
            }
            return kXmlErrorNone;
        case kTokTrailingRsqb:
            // A closing bracket at the end may begin "]]>", which needs more bytes to decide. In
            // the final buffer it can only be character data and is reported as such.
            if (next) {
                *next = s;
                return kXmlErrorNone;
            }
            *eventEndPP = end;
            ReportCharacterData(enc, s, end);
            if (startLevel == 0) {
                *eventPP = end;
                return kXmlErrorNoElements;
            }
            if (m_tagLevel != startLevel) {
                *eventPP = end;
                return kXmlErrorAsyncEntity;
            }
            return kXmlErrorNone;
        case kTokPartialChar:
            if (next) {
                *next = s;
                return kXmlErrorNone;
            }
            return kXmlErrorPartialChar;
        case kTokPartial:
            if (next) {
                *next = s;
                return kXmlErrorNone;
            }
            return kXmlErrorUnclosedToken;
        case kTokInvalid:
            *eventPP = after;
            return kXmlErrorInvalidToken;
        case kTokStartTagNoAtts:
        case kTokStartTagWithAtts: {
            int err = StartTag(enc, s, next);
            if (err)
                return err;
            break;
        }
        case kTokEmptyElementNoAtts:
        case kTokEmptyElementWithAtts: {
            int err = EmptyElement(enc, s);
            if (err)
                return err;
            // EmptyElement leaves the level as it was, so level 0 means this element was the whole
            // root. The rest of the input belongs to the epilog.
            if (m_tagLevel == 0)
                return EpilogLoop(after, end, next);
            break;
        }
        case kTokEndTag: {
            int err = EndTag(startLevel, enc, s, eventPP);
            if (err)
                return err;
            // Level 0 is reached only by the root's end tag. Inside entity text EndTag refuses to
            // go below the start level.
            if (m_tagLevel == 0)
                return EpilogLoop(after, end, next);
            break;
        }
        case kTokEntityRef: {
            int err = EntityReference(enc, s, after);
            if (err)
                return err;
            break;
        }
        case kTokCharRef: {
            int n = enc->CharRefNumber(s);
            // A negative number marks a reference to a character that may not be used.
            if (n < 0)
                return kXmlErrorBadCharRef;
            // Four bytes hold the longest UTF-8 sequence. The text is not NUL-ended, so the length
            // passed with it is what counts.
            char buf[4];
            OnCharacterData(m_handlerArg, buf, Utf8Encode(n, buf));
            break;
        }
        case kTokXmlDecl:
            return kXmlErrorMisplacedXmlPi;
        case kTokDataNewline:
            OnCharacterData(m_handlerArg, "\n", 1);
            break;
        case kTokCdataSectionOpen: {
            OnStartCdataSection(m_handlerArg);
            int err = CdataLoop(enc, &after, end, next);
            if (err)
                return err;
            // CdataLoop nulls the pointer when the data ran out before the section closed, having
            // set next itself. The stage records that parsing has to resume inside the section,
            // and whether the content is that of an external entity.
            if (!after) {
                m_stage = startLevel > 0 ? kStageExternalEntityCdataSection : kStageCdataSection;
                return kXmlErrorNone;
            }
            break;
        }
        case kTokDataChars:
            ReportCharacterData(enc, s, after);
            break;
        case kTokPi:
            if (!ReportProcessingInstruction(enc, s, after))
                return kXmlErrorNoMemory;
            break;
        case kTokComment:
            if (!ReportComment(enc, s, after))
                return kXmlErrorNoMemory;
            break;
        default:
            ReportEvent();
            break;
        }
        *eventPP = s = after;
    }
}

int CXMLParser::StartTag(const CEncoding* enc, const char* s, const char** next)
{
    // Used tags are recycled together with their name buffers, so a new buffer is allocated only
    // when nesting goes deeper than the free list can serve.
    CTag* tag = m_freeTagList;
    if (tag) {
        m_freeTagList = tag->parent;
    } else {
        tag = new (std::nothrow) CTag;
        if (!tag)
            return kXmlErrorNoMemory;
        tag->buf = static_cast<char*>(std::malloc(32));
        if (!tag->buf) {
            delete tag;
            return kXmlErrorNoMemory;
        }
        tag->bufEnd = tag->buf + 32;
    }
    // The bindings are cleared before the tag goes on the stack, and the tag goes on the stack
    // before anything else can fail. An error return below thus leaves it reachable from
    // m_tagStack.
    tag->bindings = nullptr;
    tag->parent = m_tagStack;
    m_tagStack = tag;
    tag->name.localPart = nullptr;
    tag->name.uriLen = 0;
    tag->rawName = s + enc->BytesPerChar();
    size_t rawLength = enc->NameLength(tag->rawName);
    // Keeps the length within int for the cast that follows.
    if (rawLength > static_cast<size_t>(1) << 30)
        return kXmlErrorNoMemory;
    tag->rawNameLength = static_cast<int>(rawLength);
    // Bytes at the front of the buffer taken by the raw name's copy. It stays 0 when the input
    // remains in place and rawName can point straight into it.
    size_t rawCopy = 0;
    if (next) {
        // The input may move before the end tag: keep a copy of the raw name.
        if (static_cast<size_t>(tag->bufEnd - tag->buf) < rawLength + 1) {
            // Four times the raw length makes room for the copy and normally for the converted
            // name behind it: a raw name of 40 bytes turns the 32-byte buffer into one of 160.
            size_t size = rawLength * 4;
            char* grown = static_cast<char*>(std::realloc(tag->buf, size));
            if (!grown)
                return kXmlErrorNoMemory;
            tag->buf = grown;
            tag->bufEnd = grown + size;
        }
        std::memcpy(tag->buf, tag->rawName, rawLength);
        tag->rawName = tag->buf;
        rawCopy = rawLength;
    }
    ++m_tagLevel;
    // Converts the name to UTF-8 behind the raw copy, keeping one byte for the NUL. If it does not
    // fit, the buffer doubles and the conversion starts over. A copied raw name of 20 bytes leaves
    // 11 of 32 bytes, too few for 20 ASCII letters; after doubling to 64 there are 43.
    for (;;) {
        const char* from = tag->rawName;
        const char* rawEnd = from + rawLength;
        char* to = tag->buf + rawCopy;
        enc->ToUtf8(&from, rawEnd, &to, tag->bufEnd - 1);
        if (from == rawEnd) {
            *to = 0;
            break;
        }
        size_t size = static_cast<size_t>(tag->bufEnd - tag->buf) * 2;
        char* grown = static_cast<char*>(std::realloc(tag->buf, size));
        if (!grown)
            return kXmlErrorNoMemory;
        // The raw copy lives in the buffer that realloc may have moved, so its pointer has to
        // follow. Without a copy, rawName points into the input and must stay as it is.
        if (rawCopy)
            tag->rawName = grown;
        tag->buf = grown;
        tag->bufEnd = grown + size;
    }
    // Set only now, because growing the buffer could have moved the name.
    tag->name.str = tag->buf + rawCopy;
    // The bindings this tag declares are hung on the tag, where EndTag finds them to end their
    // scope.
    int err = StoreAtts(enc, s, &tag->name, &tag->bindings);
    if (err)
        return err;
    OnStartElement(m_handlerArg, tag->name.str, m_appAtts);
    m_tempPool.Clear();
    return kXmlErrorNone;
}

int CXMLParser::EmptyElement(const CEncoding* enc, const char* s)
{
    // An empty element has no end tag to match, so no CTag is pushed and m_tagLevel does not
    // change. Its name goes to the temporary pool and its bindings hang on a local list.
    const char* rawName = s + enc->BytesPerChar();
    const char* name = m_tempPool.Store(enc, rawName, rawName + enc->NameLength(rawName));
    if (!name)
        return kXmlErrorNoMemory;
    m_tempPool.Finish();
    CTagName tagName;
    tagName.str = name;
    CBinding* bindings = nullptr;
    int err = StoreAtts(enc, s, &tagName, &bindings);
    if (err) {
        // No start was reported, so the bindings made so far are undone without end-of-namespace
        // calls. Without this, prefixes would keep pointing at bindings that nothing else holds.
        while (bindings) {
            CBinding* b = bindings;
            bindings = b->nextTagBinding;
            b->prefix->binding = b->prevPrefixBinding;
            b->nextTagBinding = m_freeBindingList;
            m_freeBindingList = b;
        }
        return err;
    }
    OnStartElement(m_handlerArg, tagName.str, m_appAtts);
    const char** eventPP = nullptr;
    const char** eventEndPP = nullptr;
    // Moves the event start to the event end, so that the end of the element is reported as an
    // empty range just behind the tag.
    EventPointers(enc, eventPP, eventEndPP);
    *eventPP = *eventEndPP;
    OnEndElement(m_handlerArg, tagName.str);
    // The element's name lies in this pool, so it can be cleared only after the end handler has
    // run.
    m_tempPool.Clear();
    EndBindings(bindings);
    return kXmlErrorNone;
}

// Each binding, most recent first, goes out of scope and back to the free list.
void CXMLParser::EndBindings(CBinding* bindings)
{
    while (bindings) {
        CBinding* b = bindings;
        bindings = b->nextTagBinding;
        OnEndNamespaceDecl(m_handlerArg, b->prefix->name);
        // The prefix gets back the binding that this one hid, such as that of an enclosing
        // element, or null if there was none.
        b->prefix->binding = b->prevPrefixBinding;
        b->nextTagBinding = m_freeBindingList;
        m_freeBindingList = b;
    }
}

int CXMLParser::EndTag(int startLevel, const CEncoding* enc, const char* s, const char** eventPP)
{
    // At the start level the end tag would close an element opened outside this text, for instance
    // before the entity reference.
    if (m_tagLevel == startLevel)
        return kXmlErrorAsyncEntity;
    CTag* tag = m_tagStack;
    // The tag moves to the free list at once, yet its fields and buffer are still read below. They
    // stay intact until StartTag takes the tag again.
    m_tagStack = tag->parent;
    tag->parent = m_freeTagList;
    m_freeTagList = tag;
    // Skips the two characters "</".
    const char* rawName = s + 2 * enc->BytesPerChar();
    size_t len = enc->NameLength(rawName);
    // Names are compared as raw bytes in the document's encoding, without conversion. This is why
    // StartTag copies the raw name when the input may move. On a mismatch the event points at the
    // name in the end tag.
    if (len != static_cast<size_t>(tag->rawNameLength) || std::memcmp(tag->rawName, rawName, len) != 0) {
        *eventPP = rawName;
        return kXmlErrorTagMismatch;
    }
    --m_tagLevel;
    // StartTag leaves localPart null, and a name without it is used unchanged. Otherwise the local
    // part belongs uriLen bytes into the string, right after the URI.
    if (tag->name.localPart) {
        // Another element may have used the binding's buffer since the start tag.
        char* to = const_cast<char*>(tag->name.str) + tag->name.uriLen;
        std::strcpy(to, tag->name.localPart);
    }
    OnEndElement(m_handlerArg, tag->name.str);
    EndBindings(tag->bindings);
    tag->bindings = nullptr;
    return kXmlErrorNone;
}

int CXMLParser::OpenEntityBudget(const CEntity* entity)
{
    constexpr int kMaxOpenEntities = 64;
    constexpr size_t kBaseBudget = size_t(8) << 20;
    // The depth is raised by the caller after this check, so 64 entities may be open at once and
    // the 65th is refused.
    if (m_openEntityDepth >= kMaxOpenEntities)
        return kXmlErrorEntityExpansionLimit;
    // Each reference adds the entity's own text length, and nothing is taken off when it closes,
    // so repeated and nested references add up. The limit is 8 MiB plus 100 times the document's
    // size. For a 1000-byte document that is 8488608 bytes: eight references to a text of 1000000
    // bytes pass and the ninth fails. This keeps a short document from expanding without bound.
    m_expandedBytes += static_cast<size_t>(entity->textLen);
    if (m_expandedBytes > kBaseBudget + 100 * m_documentBytes)
        return kXmlErrorEntityExpansionLimit;
    return kXmlErrorNone;
}

int CXMLParser::EntityReference(const CEncoding* enc, const char* s, const char* next)
{
    const int bpc = enc->BytesPerChar();
    // Cuts off the "&" and the ";". A predefined entity is delivered as its character directly and
    // needs no table lookup or budget.
    int ch = enc->PredefinedEntityName(s + bpc, next - bpc);
    if (ch) {
        char c = static_cast<char>(ch);
        OnCharacterData(m_handlerArg, &c, 1);
        return kXmlErrorNone;
    }
    const char* name = m_dtd.pool.Store(enc, s + bpc, next - bpc);
    if (!name)
        return kXmlErrorNoMemory;
    // A null factory makes this a pure search, so the name is needed only for the comparison and
    // is dropped from the pool right after.
    auto* entity = static_cast<CEntity*>(m_dtd.generalEntities.Lookup(name, nullptr));
    m_dtd.pool.Discard();
    if (!entity) {
        // An unknown name is an error only when every declaration has been seen or the document
        // claims to be standalone. Otherwise it may be declared in an unread part, and the
        // reference is passed on as an event.
        if (m_dtd.complete || m_dtd.standalone)
            return kXmlErrorUndefinedEntity;
        ReportEvent();
        return kXmlErrorNone;
    }
    // The flag is set while the entity's text is being parsed, so meeting it here means the entity
    // refers to itself, directly or through others.
    if (entity->open)
        return kXmlErrorRecursiveEntityRef;
    if (entity->notation)
        return kXmlErrorBinaryEntityRef;
    if (entity->textPtr) {
        if (!m_expandInternalEntities) {
            ReportEvent();
            return kXmlErrorNone;
        }
        int err = OpenEntityBudget(entity);
        if (err)
            return err;
        // This record lives on the call stack and is linked into the parser's list only while the
        // nested loop runs.
        COpenInternalEntity open;
        open.next = m_openInternalEntities;
        open.entity = entity;
        m_openInternalEntities = &open;
        entity->open = 1;
        ++m_openEntityDepth;
        // The stored text is already UTF-8 and complete, so it is parsed with the internal
        // encoding and a null next: a token cut off at its end is an error. The current level
        // becomes the start level, which holds the text to balanced tags.
        err = ContentLoop(m_tagLevel, &g_utf8InternalEncoding, entity->textPtr,
                          entity->textPtr + entity->textLen, nullptr);
        // Undone before looking at the result, because an error must not leave the list pointing
        // at a local record either.
        --m_openEntityDepth;
        entity->open = 0;
        m_openInternalEntities = open.next;
        return err;
    }
    // The entity is marked open just while the context is built, so that the context counts it
    // among the open ones.
    entity->open = 1;
    const char* context = GetContext();
    entity->open = 0;
    if (!context)
        return kXmlErrorNoMemory;
    if (!OnExternalEntityRef(m_externalEntityRefHandlerArg, context, m_dtd.base, entity->systemId,
                             entity->publicId))
        return kXmlErrorExternalEntityHandling;
    // The pool's pending string is dropped only after the handler has returned, as the context is
    // in use until then.
    m_tempPool.Discard();
    return kXmlErrorNone;
}

int CXMLParser::CdataLoop(const CEncoding* enc, const char** startPtr, const char* end, const char** next)
{
    // The caller's pointer is nulled at the start and set again only when the section closes.
    // ContentLoop reads null with no error as a section still open.
    const char* s = *startPtr;
    *startPtr = nullptr;
    const char** eventPP = nullptr;
    const char** eventEndPP = nullptr;
    EventPointers(enc, eventPP, eventEndPP);
    *eventPP = s;
    for (;;) {
        const char* after = s;
        int tok = enc->ScanCdataSection(s, end, &after);
        *eventEndPP = after;
        switch (tok) {
        case kTokCdataSectionClose:
            OnEndCdataSection(m_handlerArg);
            *startPtr = after;
            return kXmlErrorNone;
        case kTokDataNewline:
            OnCharacterData(m_handlerArg, "\n", 1);
            break;
        case kTokDataChars:
            ReportCharacterData(enc, s, after);
            break;
        case kTokInvalid:
            *eventPP = after;
            return kXmlErrorInvalidToken;
        // With more input to come, the cut character is handed back through next and startPtr
        // stays null.
        case kTokPartialChar:
            if (next) {
                *next = s;
                return kXmlErrorNone;
            }
            return kXmlErrorPartialChar;
        // This takes the end of the data as well as a trailing CR or bracket whose meaning depends
        // on the next bytes. They are kept for the next call, or reported as an unclosed section
        // if there is none.
        default:
            if (next) {
                *next = s;
                return kXmlErrorNone;
            }
            return kXmlErrorUnclosedCdataSection;
        }
        *eventPP = s = after;
    }
}

// ---------------------------------------------------------------------------------------------
// Epilog

int CXMLParser::EpilogLoop(const char* s, const char* end, const char** next)
{
    // Recorded before scanning, so that input arriving later continues here and not in the
    // content.
    m_stage = kStageEpilog;
    m_eventPtr = s;
    for (;;) {
        const char* after = s;
        int tok = m_encoding->ScanProlog(s, end, &after);
        m_eventEndPtr = after;
        switch (tok) {
        case kTokNone:
            if (next)
                *next = end;
            return kXmlErrorNone;
        // Unlike in content, the CR need not wait for a possible LF: outside the root both are
        // mere white space, so all the input is taken.
        case kTokTrailingCr:
            m_eventEndPtr = end;
            ReportDefault(m_encoding, s, end);
            if (next)
                *next = end;
            return kXmlErrorNone;
        case kTokPrologS:
            ReportDefault(m_encoding, s, after);
            break;
        case kTokPi:
            if (!ReportProcessingInstruction(m_encoding, s, after))
                return kXmlErrorNoMemory;
            break;
        case kTokComment:
            if (!ReportComment(m_encoding, s, after))
                return kXmlErrorNoMemory;
            break;
        case kTokInvalid:
            m_eventPtr = after;
            return kXmlErrorInvalidToken;
        case kTokPartial:
            // A comment or processing instruction cut by the end of the buffer is offered again
            // from its start.
            if (next) {
                *next = s;
                return kXmlErrorNone;
            }
            return kXmlErrorUnclosedToken;
        case kTokPartialChar:
            if (next) {
                *next = s;
                return kXmlErrorNone;
            }
            return kXmlErrorPartialChar;
        // Only white space, comments and processing instructions may follow the root. A second
        // element, for example, ends up here.
        default:
            return kXmlErrorJunkAfterDocElement;
        }
        m_eventPtr = s = after;
    }
}

}  // namespace LMXML
