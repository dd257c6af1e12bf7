#pragma once

// What the parser keeps about a document: the DTD with its named records, the namespace
// bindings, the open elements and the open internal entities.

#include "host/xml/HashTable.h"
#include "host/xml/StringPool.h"

namespace LMXML {

struct CBinding;

struct CPrefix : CNamed
{
    CBinding* binding = nullptr;
};

struct CEntity : CNamed
{
    const char* textPtr = nullptr;  // null for an external or unparsed entity
    int textLen = 0;
    const char* systemId = nullptr;
    const char* base = nullptr;
    const char* publicId = nullptr;
    const char* notation = nullptr;
    char open = 0;
};

// The name is stored with one scratch byte in front of it, used while a start tag's
// attributes are processed: 0 not seen, 1 seen, 2 seen and to be expanded with a namespace.
struct CAttributeId : CNamed
{
    CPrefix* prefix = nullptr;
    char maybeTokenized = 0;
    char xmlns = 0;
    char& Scratch() const { return const_cast<char*>(name)[-1]; }
};

struct CDefaultAttribute
{
    const CAttributeId* id = nullptr;
    char isCdata = 0;
    const char* value = nullptr;  // null for #IMPLIED and #REQUIRED
};

struct CElementType : CNamed
{
    ~CElementType() override;
    CPrefix* prefix = nullptr;
    int nDefaultAtts = 0;
    int allocDefaultAtts = 0;
    CDefaultAttribute* defaultAtts = nullptr;
};

struct CBinding
{
    CPrefix* prefix = nullptr;
    CBinding* nextTagBinding = nullptr;
    CBinding* prevPrefixBinding = nullptr;
    const CAttributeId* attId = nullptr;
    char* uri = nullptr;  // the URI, the separator, then room for a local name
    int uriLen = 0;       // separator included
    int uriAlloc = 0;
};

struct CTagName
{
    const char* str = nullptr;
    const char* localPart = nullptr;
    int uriLen = 0;
};

struct CTag
{
    CTag* parent = nullptr;
    const char* rawName = nullptr;
    int rawNameLength = 0;
    CTagName name;
    char* buf = nullptr;
    char* bufEnd = nullptr;
    CBinding* bindings = nullptr;
};

struct COpenInternalEntity
{
    const char* internalEventPtr = nullptr;
    const char* internalEventEndPtr = nullptr;
    COpenInternalEntity* next = nullptr;
    CEntity* entity = nullptr;
};

class CDTD
{
public:
    CDTD() = default;
    CDTD(const CDTD&) = delete;
    CDTD& operator=(const CDTD&) = delete;

    // Copies every record of source into this DTD; false when memory runs out.
    bool CopyFrom(const CDTD& source);

    CHashTable generalEntities;
    CHashTable elementTypes;
    CHashTable attributeIds;
    CHashTable prefixes;
    CStringPool pool;
    int complete = 1;
    int standalone = 0;
    const char* base = nullptr;
    CPrefix defaultPrefix;
};

CNamed* NewEntity();
CNamed* NewElementType();
CNamed* NewAttributeId();
CNamed* NewPrefix();

// Appends an entry to the type's defaults (8 at first, doubled when full); false without memory.
bool AddDefaultAttribute(CElementType* type, CAttributeId* id, bool isCdata, const char* value);

// Runs of spaces, CRs and LFs become one space; runs at the start and end are removed.
void NormalizePublicId(char* s);
// Each CR LF and each lone CR becomes one LF.
void NormalizeLines(char* s);

}  // namespace LMXML
