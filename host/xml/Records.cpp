/*
 * Creates the named records of a DTD, tidies strings in place and copies one DTD into another. The
 * New functions serve as factories for the hash table lookups in CDTD::CopyFrom, which puts the
 * copied strings into its own pool. AddDefaultAttribute and CopyFrom both allocate the defaultAtts
 * array with the malloc family, and the CElementType destructor releases it.
 */
#include "host/xml/Records.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace LMXML {

// The array comes from malloc or realloc, so it must go back through free and not delete.
CElementType::~CElementType()
{
    std::free(defaultAtts);
}

// Reports a failed allocation as a null pointer instead of an exception, which CopyFrom can then
// turn into false.
CNamed* NewEntity()
{
    return new (std::nothrow) CEntity;
}

CNamed* NewElementType()
{
    return new (std::nothrow) CElementType;
}

CNamed* NewAttributeId()
{
    return new (std::nothrow) CAttributeId;
}

CNamed* NewPrefix()
{
    return new (std::nothrow) CPrefix;
}

// Stores the value pointer as it is, so the string has to outlive the element type. False means
// that the array could not grow, and the type is then unchanged.
bool AddDefaultAttribute(CElementType* type, CAttributeId* id, bool isCdata, const char* value)
{
    if (type->nDefaultAtts == type->allocDefaultAtts) {
        // Keeps the doubled count within int. Growth runs 8, 16, 32; an array made by CopyFrom has
        // no spare room, so 3 entries grow to 6.
        if (type->allocDefaultAtts > (1 << 28))
            return false;
        int count = type->allocDefaultAtts ? type->allocDefaultAtts * 2 : 8;
        // The result is held apart because a failed realloc leaves the old block in place, and
        // overwriting defaultAtts would lose it.
        void* grown = std::realloc(type->defaultAtts, sizeof(CDefaultAttribute) * static_cast<size_t>(count));
        if (!grown)
            return false;
        type->defaultAtts = static_cast<CDefaultAttribute*>(grown);
        type->allocDefaultAtts = count;
    }
    CDefaultAttribute& entry = type->defaultAtts[type->nDefaultAtts++];
    entry.id = id;
    entry.isCdata = isCdata;
    entry.value = value;
    if (!isCdata)
        id->maybeTokenized = 1;
    return true;
}

// Turns runs of space, CR and LF into one space and drops them at both ends: "  a \r\n b " becomes
// "a b". It works in place because out never gets ahead of p.
void NormalizePublicId(char* s)
{
    char* out = s;
    for (const char* p = s; *p; ++p) {
        if (*p == ' ' || *p == '\r' || *p == '\n') {
            if (out != s && out[-1] != ' ')
                *out++ = ' ';
        } else {
            *out++ = *p;
        }
    }
    if (out != s && out[-1] == ' ')
        --out;
    *out = 0;
}

void NormalizeLines(char* s)
{
    char* out = s;
    for (const char* p = s; *p; ++p) {
        if (*p == '\r') {
            *out++ = '\n';
            // At the last character p[1] is the terminator, so the look ahead stays inside the
            // string. "a\r\nb\rc" becomes "a\nb\nc".
            if (p[1] == '\n')
                ++p;
        } else {
            *out++ = *p;
        }
    }
    *out = 0;
}

namespace {

// A name copied into pool with a scratch byte in front; the pointer after the scratch byte.
const char* copyAttributeName(CStringPool& pool, const char* name)
{
    if (!pool.AppendChar(0))
        return nullptr;
    // The copy begins with the byte appended above, so the name itself starts one further on.
    const char* copy = pool.CopyString(name);
    return copy ? copy + 1 : nullptr;
}

}  // namespace

// The order matters: prefixes come before the attributes and element types that refer to them, and
// attributes before the element types whose defaults name them. On false the copies made so far
// remain.
bool CDTD::CopyFrom(const CDTD& source)
{
    if (source.base) {
        base = pool.CopyString(source.base);
        if (!base)
            return false;
    }
    CHashTableIterator it;
    it.Init(source.prefixes);
    while (const CNamed* old = it.Next()) {
        const char* name = pool.CopyString(old->name);
        if (!name || !prefixes.Lookup(name, &NewPrefix))
            return false;
    }
    it.Init(source.attributeIds);
    while (const CNamed* named = it.Next()) {
        const auto* old = static_cast<const CAttributeId*>(named);
        const char* name = copyAttributeName(pool, old->name);
        if (!name)
            return false;
        auto* id = static_cast<CAttributeId*>(attributeIds.Lookup(name, &NewAttributeId));
        if (!id)
            return false;
        id->maybeTokenized = old->maybeTokenized;
        if (old->prefix) {
            id->xmlns = old->xmlns;
            // The default prefix is a member of the DTD object, so the copy must point to its own
            // member and not into the source.
            if (old->prefix == &source.defaultPrefix)
                id->prefix = &defaultPrefix;
            else
                id->prefix = static_cast<CPrefix*>(prefixes.Lookup(old->prefix->name, nullptr));
        }
    }
    it.Init(source.elementTypes);
    while (const CNamed* named = it.Next()) {
        const auto* old = static_cast<const CElementType*>(named);
        const char* name = pool.CopyString(old->name);
        if (!name)
            return false;
        auto* type = static_cast<CElementType*>(elementTypes.Lookup(name, &NewElementType));
        if (!type)
            return false;
        // The lookup may return a type that already has defaults; they are released before the
        // copied list replaces them.
        std::free(type->defaultAtts);
        type->defaultAtts = nullptr;
        type->nDefaultAtts = type->allocDefaultAtts = 0;
        if (old->nDefaultAtts) {
            type->defaultAtts = static_cast<CDefaultAttribute*>(
                std::malloc(sizeof(CDefaultAttribute) * static_cast<size_t>(old->nDefaultAtts)));
            if (!type->defaultAtts)
                return false;
            type->allocDefaultAtts = type->nDefaultAtts = old->nDefaultAtts;
            for (int i = 0; i < old->nDefaultAtts; ++i) {
                const CDefaultAttribute& from = old->defaultAtts[i];
                CDefaultAttribute& to = type->defaultAtts[i];
                // Finds the attribute already copied under the same name, so the entry does not
                // point into the source DTD.
                to.id = static_cast<const CAttributeId*>(attributeIds.Lookup(from.id->name, nullptr));
                to.isCdata = from.isCdata;
                to.value = nullptr;
                if (from.value && !(to.value = pool.CopyString(from.value)))
                    return false;
            }
        }
        if (old->prefix)
            type->prefix = static_cast<CPrefix*>(prefixes.Lookup(old->prefix->name, nullptr));
    }
    it.Init(source.generalEntities);
    while (const CNamed* named = it.Next()) {
        const auto* old = static_cast<const CEntity*>(named);
        const char* name = pool.CopyString(old->name);
        if (!name)
            return false;
        auto* entity = static_cast<CEntity*>(generalEntities.Lookup(name, &NewEntity));
        if (!entity)
            return false;
        if (old->systemId) {
            if (!(entity->systemId = pool.CopyString(old->systemId)))
                return false;
            if (old->base) {
                // An entity that shares the source's base pointer shares the copied one as well,
                // which saves a second copy of the string.
                if (old->base == source.base)
                    entity->base = base;
                else if (!(entity->base = pool.CopyString(old->base)))
                    return false;
            }
        } else if (old->textPtr) {
            // The text is copied by its stored length, not up to a terminator.
            entity->textPtr = pool.CopyStringN(old->textPtr, static_cast<size_t>(old->textLen));
            if (!entity->textPtr)
                return false;
            entity->textLen = old->textLen;
        }
        if (old->notation && !(entity->notation = pool.CopyString(old->notation)))
            return false;
    }
    complete = source.complete;
    standalone = source.standalone;
    return true;
}

}  // namespace LMXML
