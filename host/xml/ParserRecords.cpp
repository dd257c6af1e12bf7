// Attribute processing of start tags, attribute and entity values, namespace bindings and the
// context strings of CXMLParser.

#include "host/xml/XMLParser.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace LMXML {
namespace {

// Fails as soon as one character cannot be added, leaving the bytes already appended in the pool's
// open string. No terminator is written, so callers add their own zero when they need one.
bool appendBytes(CStringPool* pool, const char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!pool->AppendChar(s[i]))
            return false;
    return true;
}

}  // namespace

bool CXMLParser::GrowAtts(int needed)
{
    // The cap of 67,108,864 entries keeps the later size products small: with 8-byte pointers, the
    // 2 * count + 1 array stays at about 1 GiB.
    if (needed > (1 << 26))
        return false;
    const size_t count = static_cast<size_t>(needed);
    auto* atts = static_cast<XmlAttribute*>(std::realloc(m_atts, sizeof(XmlAttribute) * count));
    if (!atts)
        return false;
    // Each result goes into its member at once, because realloc may already have released the old
    // block. If a later step fails, the members still point to live memory and m_attsSize keeps
    // the smaller count.
    m_atts = atts;
    // Holds a name and a value per attribute plus one slot for the closing null pointer that
    // StoreAtts writes.
    auto* appAtts = static_cast<const char**>(std::realloc(m_appAtts, sizeof(const char*) * (2 * count + 1)));
    if (!appAtts)
        return false;
    m_appAtts = appAtts;
    auto* ids = static_cast<const CAttributeId**>(std::realloc(m_appAttIds, sizeof(CAttributeId*) * count));
    if (!ids)
        return false;
    m_appAttIds = ids;
    m_attsSize = needed;
    return true;
}

// Fills m_appAtts with name/value pairs, then rewrites prefixed names and the tag name to their
// namespace form. Bindings declared by the tag are pushed onto *bindingsPtr. Attribute ids carry a
// Scratch mark during the call: 0 is unseen, 1 is seen, 2 is seen with a prefix still to be
// expanded. The marks must be back at 0 on success, or the next tag would report false duplicates.
int CXMLParser::StoreAtts(const CEncoding* enc, const char* attStr, CTagName* tagName, CBinding** bindingsPtr)
{
    auto* type = static_cast<CElementType*>(m_dtd.elementTypes.Lookup(tagName->str, nullptr));
    if (!type) {
        // The table is searched with the caller's string first, and the name is copied into the
        // DTD pool only on a miss. The new entry therefore refers to storage that outlives the
        // tag.
        const char* name = m_dtd.pool.CopyString(tagName->str);
        if (!name)
            return kXmlErrorNoMemory;
        type = static_cast<CElementType*>(m_dtd.elementTypes.Lookup(name, &NewElementType));
        if (!type)
            return kXmlErrorNoMemory;
        if (m_ns && !SetElementTypePrefix(type))
            return kXmlErrorNoMemory;
        tagName->str = type->name;
    }
    const int nDefaultAtts = type->nDefaultAtts;
    int n = enc->GetAtts(attStr, m_attsSize, m_atts);
    // The sum is widened to long long so that it cannot overflow int before the comparison.
    if (static_cast<long long>(n) + nDefaultAtts > m_attsSize) {
        const int oldSize = m_attsSize;
        if (!GrowAtts(n + nDefaultAtts + 16))
            return kXmlErrorNoMemory;
        // GetAtts reports the full count even when the array was too small to hold it, so a second
        // pass is needed only then. With size 16, n 10 and 8 defaults, the array grows to 34, but
        // the 10 entries survive realloc and are not scanned again.
        if (n > oldSize)
            enc->GetAtts(attStr, n, m_atts);
    }
    int attIndex = 0;
    for (int i = 0; i < n; ++i) {
        const char* nameStart = m_atts[i].name;
        CAttributeId* id = GetAttributeId(enc, nameStart, nameStart + enc->NameLength(nameStart));
        if (!id)
            return kXmlErrorNoMemory;
        // A nonzero mark means the same name has already occurred in this tag. Names are compared
        // as written here, before prefixes are resolved.
        if (id->Scratch()) {
            if (enc == m_encoding)
                m_eventPtr = nameStart;
            return kXmlErrorDuplicateAttribute;
        }
        id->Scratch() = 1;
        m_appAtts[attIndex] = id->name;
        m_appAttIds[attIndex / 2] = id;
        if (!m_atts[i].normalized) {
            // Attributes count as CDATA unless a declaration for this element type says otherwise.
            // maybeTokenized spares the search through the declarations for ids that cannot need
            // it.
            bool isCdata = true;
            if (id->maybeTokenized) {
                for (int j = 0; j < nDefaultAtts; ++j) {
                    if (type->defaultAtts[j].id == id) {
                        isCdata = type->defaultAtts[j].isCdata;
                        break;
                    }
                }
            }
            int err = StoreAttributeValue(enc, isCdata, m_atts[i].valuePtr, m_atts[i].valueEnd, &m_tempPool);
            if (err)
                return err;
            m_appAtts[attIndex + 1] = m_tempPool.Start();
        } else {
            m_appAtts[attIndex + 1] = m_tempPool.Store(enc, m_atts[i].valuePtr, m_atts[i].valueEnd);
            if (!m_appAtts[attIndex + 1])
                return kXmlErrorNoMemory;
        }
        m_tempPool.Finish();
        if (id->prefix) {
            if (id->xmlns) {
                if (!AddBinding(id->prefix, id, m_appAtts[attIndex + 1], bindingsPtr))
                    return kXmlErrorNoMemory;
                // attIndex does not advance, so the next attribute overwrites this slot and the
                // namespace declaration is left out of m_appAtts. Its mark stays at 1, which still
                // blocks duplicates and a declared default for the same name.
                continue;
            }
            id->Scratch() = 2;
        }
        attIndex += 2;
    }
    // Defaults are added after the written attributes so that the marks show which ones the tag
    // already supplies. An entry without a value is a declaration with nothing to fill in.
    for (int j = 0; j < nDefaultAtts; ++j) {
        const CDefaultAttribute& da = type->defaultAtts[j];
        if (da.id->Scratch() || !da.value)
            continue;
        if (da.id->prefix) {
            if (da.id->xmlns) {
                if (!AddBinding(da.id->prefix, da.id, da.value, bindingsPtr))
                    return kXmlErrorNoMemory;
                continue;
            }
            da.id->Scratch() = 2;
        } else {
            da.id->Scratch() = 1;
        }
        m_appAttIds[attIndex / 2] = da.id;
        m_appAtts[attIndex++] = da.id->name;
        m_appAtts[attIndex++] = da.value;
    }
    m_appAtts[attIndex] = nullptr;
    // Prefixes are resolved in a separate pass because a declaration may follow its use, as in
    // p:id="1" xmlns:p="urn:a". With '|' as separator, p:id becomes urn:a|id. A prefix with no
    // binding leaves the name as written.
    for (int i = 0; i < attIndex; i += 2) {
        const CAttributeId* id = m_appAttIds[i / 2];
        if (id->Scratch() == 2) {
            id->Scratch() = 0;
            const CBinding* b = id->prefix->binding;
            if (!b)
                continue;
            const char* local = std::strchr(m_appAtts[i], ':');
            local = local ? local + 1 : m_appAtts[i];
            if (!appendBytes(&m_tempPool, b->uri, static_cast<size_t>(b->uriLen)))
                return kXmlErrorNoMemory;
            // The test comes after the append, so the terminating zero is copied too.
            do {
                if (!m_tempPool.AppendChar(*local))
                    return kXmlErrorNoMemory;
            } while (*local++);
            m_appAtts[i] = m_tempPool.Start();
            m_tempPool.Finish();
        } else {
            id->Scratch() = 0;
        }
    }
    // Namespace declarations never reached m_appAttIds, so the pass above did not clear their
    // marks. Bindings made without an attribute have a null attId.
    for (CBinding* b = *bindingsPtr; b; b = b->nextTagBinding)
        if (b->attId)
            b->attId->Scratch() = 0;
    if (!m_ns)
        return kXmlErrorNone;
    CBinding* binding = nullptr;
    const char* localPart = nullptr;
    if (type->prefix) {
        binding = type->prefix->binding;
        if (!binding)
            return kXmlErrorNone;
        localPart = std::strchr(tagName->str, ':');
        localPart = localPart ? localPart + 1 : tagName->str;
    } else if (m_dtd.defaultPrefix.binding) {
        // The default namespace applies to unprefixed element names here. Unprefixed attributes
        // were marked 1 above and so never pick it up.
        binding = m_dtd.defaultPrefix.binding;
        localPart = tagName->str;
    } else {
        return kXmlErrorNone;
    }
    tagName->localPart = localPart;
    tagName->uriLen = binding->uriLen;
    const size_t len = std::strlen(localPart) + 1;
    // The expanded tag name is built in the binding's own buffer, behind the URI. For "urn:a" plus
    // separator, uriLen is 6 and uriAlloc 30. A local part of 39 characters needs 40 bytes but
    // only 24 are free, so the size doubles to 60, leaving 54.
    if (static_cast<size_t>(binding->uriAlloc - binding->uriLen) < len) {
        size_t size = static_cast<size_t>(binding->uriAlloc) * 2;
        while (size - static_cast<size_t>(binding->uriLen) < len)
            size *= 2;
        if (size > (size_t(1) << 30))
            return kXmlErrorNoMemory;
        char* old = binding->uri;
        char* grown = static_cast<char*>(std::malloc(size));
        if (!grown)
            return kXmlErrorNoMemory;
        std::memcpy(grown, old, static_cast<size_t>(binding->uriLen));
        // Open tags may still hold the old buffer as their name, so they are redirected before it
        // is freed. This is why a new block is allocated instead of calling realloc: the old
        // address must stay valid for the comparison.
        for (CTag* tag = m_tagStack; tag; tag = tag->parent)
            if (tag->name.str == old)
                tag->name.str = grown;
        std::free(old);
        binding->uri = grown;
        binding->uriAlloc = static_cast<int>(size);
    }
    // uriLen is not changed, so the next element using this binding overwrites the local part. A
    // tag name pointing here holds its full text only until then.
    std::memcpy(binding->uri + binding->uriLen, localPart, len);
    tagName->str = binding->uri;
    return kXmlErrorNone;
}

// Finds or creates the id for an attribute name. Prefix and xmlns are worked out only when the
// entry is new; later lookups return it with those fields already set.
CAttributeId* CXMLParser::GetAttributeId(const CEncoding* enc, const char* start, const char* end)
{
    CStringPool& pool = m_dtd.pool;
    if (!pool.AppendChar(0) || !pool.Append(enc, start, end) || !pool.AppendChar(0))
        return nullptr;
    const char* name = pool.Start() + 1;
    auto* id = static_cast<CAttributeId*>(m_dtd.attributeIds.Lookup(name, &NewAttributeId));
    if (!id)
        return nullptr;
    // A different name pointer means the entry existed and keeps its own string, so the new copy
    // is dropped. Otherwise the entry uses this copy, and the pool string must be finished to keep
    // it.
    if (id->name != name) {
        pool.Discard();
        return id;
    }
    pool.Finish();
    if (!m_ns)
        return id;
    // A plain xmlns attribute binds the default prefix, while xmlns:p binds p. Both set the xmlns
    // flag, which makes StoreAtts call AddBinding instead of reporting the attribute.
    if (std::strcmp(name, "xmlns") == 0) {
        id->prefix = &m_dtd.defaultPrefix;
        id->xmlns = 1;
        return id;
    }
    if (std::strncmp(name, "xmlns:", 6) == 0) {
        id->prefix = static_cast<CPrefix*>(m_dtd.prefixes.Lookup(name + 6, &NewPrefix));
        if (!id->prefix)
            return nullptr;
        id->xmlns = 1;
        return id;
    }
    const char* colon = std::strchr(name, ':');
    if (colon) {
        const char* prefixName = pool.CopyStringN(name, static_cast<size_t>(colon - name));
        if (!prefixName)
            return nullptr;
        id->prefix = static_cast<CPrefix*>(m_dtd.prefixes.Lookup(prefixName, &NewPrefix));
        if (!id->prefix)
            return nullptr;
    }
    return id;
}

bool CXMLParser::SetElementTypePrefix(CElementType* type)
{
    CStringPool& pool = m_dtd.pool;
    for (const char* p = type->name; *p; ++p) {
        if (*p != ':')
            continue;
        for (const char* q = type->name; q != p; ++q)
            if (!pool.AppendChar(*q))
                return false;
        if (!pool.AppendChar(0))
            return false;
        const char* key = pool.Start();
        auto* prefix = static_cast<CPrefix*>(m_dtd.prefixes.Lookup(key, &NewPrefix));
        if (!prefix)
            return false;
        // If the prefix entry adopted this string as its name, the string must stay in the pool.
        // If the prefix was already known, the copy is dropped.
        if (prefix->name == key)
            pool.Finish();
        else
            pool.Discard();
        type->prefix = prefix;
    }
    return true;
}

// Makes uri the current binding of prefix and links it into the caller's list. The URI is copied,
// so the caller's string may go away afterwards. False means that memory ran out or the URI
// exceeds 1 GiB.
bool CXMLParser::AddBinding(CPrefix* prefix, const CAttributeId* attId, const char* uri,
                            CBinding** bindingsPtr)
{
    const size_t uriLength = std::strlen(uri);
    if (uriLength > (size_t(1) << 30))
        return false;
    // In namespace mode the stored length includes the separator, so a local name can be appended
    // directly. The buffer is not zero-terminated; readers must use uriLen.
    const int len = static_cast<int>(uriLength) + (m_ns ? 1 : 0);
    CBinding* b = m_freeBindingList;
    if (b) {
        if (len > b->uriAlloc) {
            char* grown = static_cast<char*>(std::realloc(b->uri, static_cast<size_t>(len) + 24));
            if (!grown)
                return false;
            b->uri = grown;
            b->uriAlloc = len + 24;
        }
        // The entry leaves the free list only after its buffer is known to be large enough, so a
        // failed realloc leaves the list intact.
        m_freeBindingList = b->nextTagBinding;
    } else {
        b = new (std::nothrow) CBinding;
        if (!b)
            return false;
        b->uri = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 24));
        if (!b->uri) {
            delete b;
            return false;
        }
        b->uriAlloc = len + 24;
    }
    b->uriLen = len;
    std::memcpy(b->uri, uri, uriLength);
    if (m_ns)
        b->uri[len - 1] = m_namespaceSeparator;
    b->prefix = prefix;
    b->attId = attId;
    // The outer binding is remembered so that it can be restored when this one ends.
    b->prevPrefixBinding = prefix->binding;
    // An empty URI on the default prefix cancels the default namespace. The entry is still linked
    // below, so the cancellation is recorded like any other binding, and the handler gets a null
    // URI.
    if (*uri == 0 && prefix == &m_dtd.defaultPrefix)
        prefix->binding = nullptr;
    else
        prefix->binding = b;
    b->nextTagBinding = *bindingsPtr;
    *bindingsPtr = b;
    OnStartNamespaceDecl(m_handlerArg, prefix->name, prefix->binding ? uri : nullptr);
    return true;
}

// Writes the normalized value as one zero-terminated string, still open in the pool, so the caller
// must call Finish() to keep it. For a tokenized type, "  a   b " becomes "a b": the append step
// drops leading and repeated spaces, which leaves at most one trailing space to chop here.
int CXMLParser::StoreAttributeValue(const CEncoding* enc, bool isCdata, const char* ptr, const char* end,
                                    CStringPool* pool)
{
    if (!pool->Reserve())
        return kXmlErrorNoMemory;
    int err = AppendAttributeValue(enc, isCdata, ptr, end, pool);
    if (err)
        return err;
    if (!isCdata && pool->Length() && pool->LastChar() == ' ')
        pool->Chop();
    return pool->AppendChar(0) ? kXmlErrorNone : kXmlErrorNoMemory;
}

// Appends token by token and calls itself for entity text, with all levels writing to the same
// pool string. Space collapsing therefore works across entity boundaries. m_eventPtr is set only
// when enc is the document's encoding, since pointers into entity text are not positions in the
// input.
int CXMLParser::AppendAttributeValue(const CEncoding* enc, bool isCdata, const char* ptr, const char* end,
                                     CStringPool* pool)
{
    const int bpc = enc->BytesPerChar();
    for (;;) {
        const char* next = ptr;
        int tok = enc->ScanAttributeValue(ptr, end, &next);
        switch (tok) {
        case kTokNone:
            return kXmlErrorNone;
        case kTokInvalid:
            if (enc == m_encoding)
                m_eventPtr = next;
            return kXmlErrorInvalidToken;
        case kTokPartial:
        case kTokPartialChar:
            if (enc == m_encoding)
                m_eventPtr = ptr;
            return kXmlErrorInvalidToken;
        case kTokCharRef: {
            int n = enc->CharRefNumber(ptr);
            if (n < 0) {
                if (enc == m_encoding)
                    m_eventPtr = ptr;
                return kXmlErrorBadCharRef;
            }
            // A space written as a character reference collapses like a literal one. Other
            // references are added as they are, so &#10; stays a newline whereas a literal newline
            // becomes a space.
            if (!isCdata && n == 0x20 && (pool->Length() == 0 || pool->LastChar() == ' '))
                break;
            char buf[4];
            if (!appendBytes(pool, buf, static_cast<size_t>(Utf8Encode(n, buf))))
                return kXmlErrorNoMemory;
            break;
        }
        case kTokDataChars:
            if (!pool->Append(enc, ptr, next))
                return kXmlErrorNoMemory;
            break;
        case kTokTrailingCr:
            // Steps over just the carriage return, which is then treated as a newline and becomes
            // a space.
            next = ptr + bpc;
            [[fallthrough]];
        case kTokAttributeValueS:
        case kTokDataNewline:
            if (!isCdata && (pool->Length() == 0 || pool->LastChar() == ' '))
                break;
            if (!pool->AppendChar(' '))
                return kXmlErrorNoMemory;
            break;
        case kTokEntityRef: {
            // The name lies between the ampersand and the semicolon, each one encoding unit wide.
            // Predefined names yield their character directly and need no table lookup.
            int ch = enc->PredefinedEntityName(ptr + bpc, next - bpc);
            if (ch) {
                if (!pool->AppendChar(static_cast<char>(ch)))
                    return kXmlErrorNoMemory;
                break;
            }
            const char* name = m_temp2Pool.Store(enc, ptr + bpc, next - bpc);
            if (!name)
                return kXmlErrorNoMemory;
            auto* entity = static_cast<CEntity*>(m_dtd.generalEntities.Lookup(name, nullptr));
            m_temp2Pool.Discard();
            // An unknown entity is an error only when the DTD is known to be complete. Otherwise
            // its declaration may not have been read, and the reference adds nothing to the value.
            if (!entity) {
                if (m_dtd.complete) {
                    if (enc == m_encoding)
                        m_eventPtr = ptr;
                    return kXmlErrorUndefinedEntity;
                }
                break;
            }
            // An open entity is already being expanded further out. If a contains &b; and b
            // contains &a;, expanding a stops here at the inner &a;.
            if (entity->open) {
                if (enc == m_encoding)
                    m_eventPtr = ptr;
                return kXmlErrorRecursiveEntityRef;
            }
            if (entity->notation) {
                if (enc == m_encoding)
                    m_eventPtr = ptr;
                return kXmlErrorBinaryEntityRef;
            }
            if (!entity->textPtr) {
                if (enc == m_encoding)
                    m_eventPtr = ptr;
                return kXmlErrorAttributeExternalEntityRef;
            }
            int err = OpenEntityBudget(entity);
            if (err)
                return err;
            // The flag must surround the recursive call for the check above to work. It and the
            // depth are reset before err is examined, so a failed expansion does not leave the
            // entity marked open.
            entity->open = 1;
            ++m_openEntityDepth;
            err = AppendAttributeValue(&g_utf8InternalEncoding, isCdata, entity->textPtr,
                                       entity->textPtr + entity->textLen, pool);
            --m_openEntityDepth;
            entity->open = 0;
            if (err)
                return err;
            break;
        }
        default:
            if (enc == m_encoding)
                m_eventPtr = ptr;
            return kXmlErrorInvalidToken;
        }
        ptr = next;
    }
}

// Stores the literal of an entity declaration in the DTD pool. Character references are resolved
// now, but general entity references are copied as text and expanded on use: "x&#65;&b;" is stored
// as "xA&b;".
int CXMLParser::StoreEntityValue(const char* ptr, const char* end)
{
    const CEncoding* enc = m_encoding;
    const int bpc = enc->BytesPerChar();
    CStringPool& pool = m_dtd.pool;
    if (!pool.Reserve())
        return kXmlErrorNoMemory;
    for (;;) {
        const char* next = ptr;
        int tok = enc->ScanEntityValue(ptr, end, &next);
        switch (tok) {
        case kTokParamEntityRef:
            m_eventPtr = ptr;
            return kXmlErrorSyntax;
        case kTokNone:
            // The text has a length but no terminating zero. textPtr must be non-null even for an
            // empty value, because AppendAttributeValue takes a null pointer to mean an external
            // entity.
            if (m_declEntity) {
                m_declEntity->textPtr = pool.Start();
                m_declEntity->textLen = static_cast<int>(pool.Length());
                pool.Finish();
            } else {
                pool.Discard();
            }
            return kXmlErrorNone;
        case kTokEntityRef:
        case kTokDataChars:
            if (!pool.Append(enc, ptr, next))
                return kXmlErrorNoMemory;
            break;
        case kTokTrailingCr:
            // A carriage return at the end of the literal is consumed alone and stored as a
            // newline.
            next = ptr + bpc;
            [[fallthrough]];
        case kTokDataNewline:
            if (!pool.AppendChar('\n'))
                return kXmlErrorNoMemory;
            break;
        case kTokCharRef: {
            int n = enc->CharRefNumber(ptr);
            if (n < 0) {
                m_eventPtr = ptr;
                return kXmlErrorBadCharRef;
            }
            char buf[4];
            if (!appendBytes(&pool, buf, static_cast<size_t>(Utf8Encode(n, buf))))
                return kXmlErrorNoMemory;
            break;
        }
        case kTokPartial:
        case kTokPartialChar:
            m_eventPtr = ptr;
            return kXmlErrorInvalidToken;
        case kTokInvalid:
            m_eventPtr = next;
            return kXmlErrorInvalidToken;
        default:
            m_eventPtr = ptr;
            return kXmlErrorInvalidToken;
        }
        ptr = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Context strings

const char* CXMLParser::GetContext()
{
    // Builds items separated by form feeds: the default namespace, then bound prefixes, then the
    // names of open entities. Default urn:a, prefix p for urn:b and open entity e give "=urn:a",
    // "p=urn:b" and "e". The result is an open string in m_tempPool, so it must be used or copied
    // before that pool is touched again.
    bool needSeparator = false;
    // Stored URIs end with the separator in namespace mode; it is left out here because AddBinding
    // appends it again when SetContext reads the string.
    const int separatorLength = m_ns ? 1 : 0;
    if (m_dtd.defaultPrefix.binding) {
        const CBinding* b = m_dtd.defaultPrefix.binding;
        if (!m_tempPool.AppendChar('=') ||
            !appendBytes(&m_tempPool, b->uri, static_cast<size_t>(b->uriLen - separatorLength)))
            return nullptr;
        needSeparator = true;
    }
    CHashTableIterator it;
    it.Init(m_dtd.prefixes);
    while (const CNamed* named = it.Next()) {
        const auto* prefix = static_cast<const CPrefix*>(named);
        if (!prefix->binding)
            continue;
        if (needSeparator && !m_tempPool.AppendChar('\f'))
            return nullptr;
        if (!appendBytes(&m_tempPool, prefix->name, std::strlen(prefix->name)) ||
            !m_tempPool.AppendChar('=') ||
            !appendBytes(&m_tempPool, prefix->binding->uri,
                         static_cast<size_t>(prefix->binding->uriLen - separatorLength)))
            return nullptr;
        needSeparator = true;
    }
    it.Init(m_dtd.generalEntities);
    while (const CNamed* named = it.Next()) {
        const auto* entity = static_cast<const CEntity*>(named);
        if (!entity->open)
            continue;
        if (needSeparator && !m_tempPool.AppendChar('\f'))
            return nullptr;
        if (!appendBytes(&m_tempPool, entity->name, std::strlen(entity->name)))
            return nullptr;
        needSeparator = true;
    }
    if (!m_tempPool.AppendChar(0))
        return nullptr;
    return m_tempPool.Start();
}

// Reads the format written by GetContext and adds to the current state without resetting it first.
// It clears m_tempPool after each item, so neither the context string nor any other value still in
// use may live in that pool.
bool CXMLParser::SetContext(const char* context)
{
    while (*context) {
        const char* itemEnd = context;
        while (*itemEnd && *itemEnd != '\f' && *itemEnd != '=')
            ++itemEnd;
        if (*itemEnd != '=') {
            const char* name = m_tempPool.CopyStringN(context, static_cast<size_t>(itemEnd - context));
            if (!name)
                return false;
            auto* entity = static_cast<CEntity*>(m_dtd.generalEntities.Lookup(name, nullptr));
            // Marking the entity open makes a reference to it fail as recursive, just as in the
            // parser that produced the context. Names not found in the table are ignored.
            if (entity)
                entity->open = 1;
            m_tempPool.Clear();
        } else {
            CPrefix* prefix = &m_dtd.defaultPrefix;
            if (itemEnd != context) {
                // Unlike the entity name, this goes into the DTD pool, since a new prefix entry
                // may keep the pointer as its name.
                const char* name = m_dtd.pool.CopyStringN(context, static_cast<size_t>(itemEnd - context));
                if (!name)
                    return false;
                prefix = static_cast<CPrefix*>(m_dtd.prefixes.Lookup(name, &NewPrefix));
                if (!prefix)
                    return false;
            }
            const char* uriStart = itemEnd + 1;
            itemEnd = uriStart;
            // Only a form feed ends the URI, so it may contain equals signs: "p=urn:x=1" binds p
            // to "urn:x=1".
            while (*itemEnd && *itemEnd != '\f')
                ++itemEnd;
            const char* uri = m_tempPool.CopyStringN(uriStart, static_cast<size_t>(itemEnd - uriStart));
            if (!uri || !AddBinding(prefix, nullptr, uri, &m_inheritedBindings))
                return false;
            m_tempPool.Clear();
        }
        context = *itemEnd ? itemEnd + 1 : itemEnd;
    }
    return true;
}

}  // namespace LMXML
