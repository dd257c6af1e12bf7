/*
 * Reads an XML prolog as a state machine: HandleToken passes the token to the static function held
 * in m_state, which returns a role and picks the next function through Go or SyntaxError. Control
 * runs from Prolog0 through the Doctype states into InternalSubset, which hands ENTITY, ATTLIST,
 * ELEMENT and NOTATION declarations to their own chains and gets control back at the closing '>'.
 * Nested content models also use m_level to find the end of the outermost group. Tokens have to
 * arrive in document order, since the state is all that is remembered of earlier ones.
 */
#include "host/xml/PrologState.h"

#include "host/xml/Encoding.h"

namespace LMXML {
namespace {

using Enc = const CEncoding*;

// Doctype, element and attribute names go through this test and may carry a prefix. Entity and
// notation names are compared with kTokName directly, so a prefixed name is refused there.
bool isName(int tok)
{
    return tok == kTokName || tok == kTokPrefixedName;
}

// The keyword of "<!KEYWORD" starts two characters after the token start.
bool declKeyword(int tok, const char* ptr, const char* end, Enc enc, const char* keyword)
{
    // The offset is in bytes: with a two-byte encoding the comparison starts at ptr + 4, with a
    // one-byte encoding at ptr + 2.
    return tok == kTokDeclOpen && enc->NameMatchesAscii(ptr + 2 * enc->BytesPerChar(), end, keyword);
}

bool keyword(int tok, const char* ptr, const char* end, Enc enc, const char* word)
{
    return tok == kTokName && enc->NameMatchesAscii(ptr, end, word);
}

// The name of "#NAME" starts one character after the token start.
bool poundKeyword(int tok, const char* ptr, const char* end, Enc enc, const char* word)
{
    return tok == kTokPoundName && enc->NameMatchesAscii(ptr + enc->BytesPerChar(), end, word);
}

}  // namespace

CXMLPrologState::CXMLPrologState() : m_state(&Prolog0) {}

int CXMLPrologState::HandleToken(int tok, const char* ptr, const char* end, const CEncoding* enc)
{
    return m_state(*this, tok, ptr, end, enc);
}

// kRoleError is returned for the offending token alone. Later tokens land in Error and get
// kRoleNone, so a caller has to act on the first kRoleError.
int CXMLPrologState::SyntaxError()
{
    m_state = &Error;
    return kRoleError;
}

// Returns from the enclosing state function with the state unchanged, and expects a parameter
// called tok. Prolog0 does without it because whitespace changes the state there.
#define LMXML_SKIP_S                                                                                         \
    if (tok == kTokPrologS)                                                                                  \
        return kRoleNone;

int CXMLPrologState::Prolog0(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    switch (tok) {
    // These use up the chance for an XML declaration: Prolog1 has no case for kTokXmlDecl, so one
    // that follows is a syntax error.
    case kTokPrologS:
    case kTokPi:
    case kTokComment:
        return s.Go(&Prolog1, kRoleNone);
    // The state stays Prolog0, so an XML declaration may still come after a byte order mark.
    case kTokBom:
        return kRoleNone;
    case kTokXmlDecl:
        return s.Go(&Prolog1, kRoleXmlDecl);
    // The root element ends the prolog. Error serves as the resting state, while the role returned
    // is kRoleInstanceStart and not an error.
    case kTokInstanceStart:
        return s.Go(&Error, kRoleInstanceStart);
    default:
        if (declKeyword(tok, ptr, end, enc, "DOCTYPE"))
            return s.Go(&Doctype0, kRoleNone);
        return s.SyntaxError();
    }
}

int CXMLPrologState::Prolog1(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    switch (tok) {
    case kTokPi:
    case kTokComment:
    case kTokBom:
        return kRoleNone;
    case kTokInstanceStart:
        return s.Go(&Error, kRoleInstanceStart);
    default:
        if (declKeyword(tok, ptr, end, enc, "DOCTYPE"))
            return s.Go(&Doctype0, kRoleDoctypeStart);
        return s.SyntaxError();
    }
}

// Reached once the doctype has closed, so a second DOCTYPE falls into default and is refused.
int CXMLPrologState::Prolog2(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    switch (tok) {
    case kTokPi:
    case kTokComment:
        return kRoleNone;
    case kTokInstanceStart:
        return s.Go(&Error, kRoleInstanceStart);
    default:
        return s.SyntaxError();
    }
}

int CXMLPrologState::Doctype0(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (isName(tok))
        return s.Go(&Doctype1, kRoleDoctypeName);
    return s.SyntaxError();
}

// For <!DOCTYPE note SYSTEM "note.dtd" [ the name led here, SYSTEM goes to Doctype3, the literal
// to Doctype4 and '[' to InternalSubset. Without an external identifier, '[' or '>' is taken
// straight from this state.
int CXMLPrologState::Doctype1(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    if (tok == kTokDeclClose)
        return s.Go(&Prolog2, kRoleDoctypeClose);
    if (tok == kTokOpenBracket)
        return s.Go(&InternalSubset, kRoleNone);
    if (keyword(tok, ptr, end, enc, "SYSTEM"))
        return s.Go(&Doctype3, kRoleDoctypeExternalKeyword);
    if (keyword(tok, ptr, end, enc, "PUBLIC"))
        return s.Go(&Doctype2, kRoleDoctypeExternalKeyword);
    return s.SyntaxError();
}

int CXMLPrologState::Doctype2(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokLiteral)
        return s.Go(&Doctype3, kRoleDoctypePublicId);
    return s.SyntaxError();
}

// Both SYSTEM and the literal after PUBLIC lead here, so a system identifier is required in either
// form; PUBLIC with one literal and then '>' is refused.
int CXMLPrologState::Doctype3(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokLiteral)
        return s.Go(&Doctype4, kRoleDoctypeSystemId);
    return s.SyntaxError();
}

int CXMLPrologState::Doctype4(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokDeclClose)
        return s.Go(&Prolog2, kRoleDoctypeClose);
    if (tok == kTokOpenBracket)
        return s.Go(&InternalSubset, kRoleNone);
    return s.SyntaxError();
}

int CXMLPrologState::Doctype5(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokDeclClose)
        return s.Go(&Prolog2, kRoleDoctypeClose);
    return s.SyntaxError();
}

// The declaration chains return here after their '>', so declarations may come in any order and
// number until ']' closes the subset. The opener itself gets kRoleNone; the first role of a
// declaration comes with its name.
int CXMLPrologState::InternalSubset(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    switch (tok) {
    case kTokPi:
    case kTokComment:
        return kRoleNone;
    case kTokCloseBracket:
        return s.Go(&Doctype5, kRoleNone);
    case kTokParamEntityRef:
        return kRoleParamEntityRef;
    default:
        break;
    }
    if (declKeyword(tok, ptr, end, enc, "ENTITY"))
        return s.Go(&Entity0, kRoleNone);
    if (declKeyword(tok, ptr, end, enc, "ATTLIST"))
        return s.Go(&Attlist0, kRoleNone);
    if (declKeyword(tok, ptr, end, enc, "ELEMENT"))
        return s.Go(&Element0, kRoleNone);
    if (declKeyword(tok, ptr, end, enc, "NOTATION"))
        return s.Go(&Notation0, kRoleNone);
    return s.SyntaxError();
}

// A lone '%' marks a parameter entity and leads through Entity1 to the states Entity7 to Entity9;
// otherwise Entity2 to Entity6 are used. The split gives the two kinds of name different roles and
// keeps NDATA to general entities.
int CXMLPrologState::Entity0(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokPercent)
        return s.Go(&Entity1, kRoleNone);
    if (tok == kTokName)
        return s.Go(&Entity2, kRoleGeneralEntityName);
    return s.SyntaxError();
}

int CXMLPrologState::Entity1(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokName)
        return s.Go(&Entity7, kRoleParamEntityName);
    return s.SyntaxError();
}

int CXMLPrologState::Entity2(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    if (keyword(tok, ptr, end, enc, "SYSTEM"))
        return s.Go(&Entity4, kRoleNone);
    if (keyword(tok, ptr, end, enc, "PUBLIC"))
        return s.Go(&Entity3, kRoleNone);
    if (tok == kTokLiteral)
        return s.Go(&DeclClose, kRoleEntityValue);
    return s.SyntaxError();
}

int CXMLPrologState::Entity3(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokLiteral)
        return s.Go(&Entity4, kRoleEntityPublicId);
    return s.SyntaxError();
}

int CXMLPrologState::Entity4(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokLiteral)
        return s.Go(&Entity5, kRoleEntitySystemId);
    return s.SyntaxError();
}

// NDATA is optional, so this state takes '>' itself instead of passing on to DeclClose.
int CXMLPrologState::Entity5(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    if (tok == kTokDeclClose)
        return s.Go(&InternalSubset, kRoleNone);
    if (keyword(tok, ptr, end, enc, "NDATA"))
        return s.Go(&Entity6, kRoleNone);
    return s.SyntaxError();
}

int CXMLPrologState::Entity6(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokName)
        return s.Go(&DeclClose, kRoleEntityNotationName);
    return s.SyntaxError();
}

// Mirrors Entity2, but the external branch goes to DeclClose after the system identifier, so NDATA
// on a parameter entity is a syntax error.
int CXMLPrologState::Entity7(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    if (keyword(tok, ptr, end, enc, "SYSTEM"))
        return s.Go(&Entity9, kRoleNone);
    if (keyword(tok, ptr, end, enc, "PUBLIC"))
        return s.Go(&Entity8, kRoleNone);
    if (tok == kTokLiteral)
        return s.Go(&DeclClose, kRoleEntityValue);
    return s.SyntaxError();
}

int CXMLPrologState::Entity8(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokLiteral)
        return s.Go(&Entity9, kRoleEntityPublicId);
    return s.SyntaxError();
}

int CXMLPrologState::Entity9(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokLiteral)
        return s.Go(&DeclClose, kRoleEntitySystemId);
    return s.SyntaxError();
}

int CXMLPrologState::Notation0(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokName)
        return s.Go(&Notation1, kRoleNotationName);
    return s.SyntaxError();
}

int CXMLPrologState::Notation1(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    if (keyword(tok, ptr, end, enc, "SYSTEM"))
        return s.Go(&Notation3, kRoleNone);
    if (keyword(tok, ptr, end, enc, "PUBLIC"))
        return s.Go(&Notation2, kRoleNone);
    return s.SyntaxError();
}

int CXMLPrologState::Notation2(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokLiteral)
        return s.Go(&Notation4, kRoleNotationPublicId);
    return s.SyntaxError();
}

int CXMLPrologState::Notation3(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokLiteral)
        return s.Go(&DeclClose, kRoleNotationSystemId);
    return s.SyntaxError();
}

// A notation may have a public identifier without a system one. The '>' then gets
// kRoleNotationNoSystemId, which tells the caller that no second identifier will come.
int CXMLPrologState::Notation4(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokLiteral)
        return s.Go(&DeclClose, kRoleNotationSystemId);
    if (tok == kTokDeclClose)
        return s.Go(&InternalSubset, kRoleNotationNoSystemId);
    return s.SyntaxError();
}

int CXMLPrologState::Attlist0(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (isName(tok))
        return s.Go(&Attlist1, kRoleAttlistElementName);
    return s.SyntaxError();
}

// Start of the loop over attributes. For <!ATTLIST img alt CDATA #IMPLIED> the name alt goes to
// Attlist2, CDATA to Attlist8, #IMPLIED back here, and '>' to InternalSubset. A declaration
// without attributes is accepted too.
int CXMLPrologState::Attlist1(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokDeclClose)
        return s.Go(&InternalSubset, kRoleNone);
    if (isName(tok))
        return s.Go(&Attlist2, kRoleAttributeName);
    return s.SyntaxError();
}

int CXMLPrologState::Attlist2(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    static const char* const kTypes[] = {"CDATA",    "ID",     "IDREF",   "IDREFS",
                                         "ENTITIES", "ENTITY", "NMTOKEN", "NMTOKENS"};
    // Runs parallel to kTypes: IDREF at index 2 gives kRoleAttributeTypeIdref. A new type needs an
    // entry at the same place in both arrays and a higher loop bound. ID stands before IDREF, so
    // the search relies on NameMatchesAscii comparing the whole name and not just its beginning.
    static const int kTypeRoles[] = {kRoleAttributeTypeCdata,    kRoleAttributeTypeId,
                                     kRoleAttributeTypeIdref,    kRoleAttributeTypeIdrefs,
                                     kRoleAttributeTypeEntities, kRoleAttributeTypeEntity,
                                     kRoleAttributeTypeNmtoken,  kRoleAttributeTypeNmtokens};
    if (tok == kTokName) {
        for (int i = 0; i < 8; ++i)
            if (enc->NameMatchesAscii(ptr, end, kTypes[i]))
                return s.Go(&Attlist8, kTypeRoles[i]);
        if (enc->NameMatchesAscii(ptr, end, "NOTATION"))
            return s.Go(&Attlist5, kRoleNone);
    } else if (tok == kTokOpenParen) {
        return s.Go(&Attlist3, kRoleNone);
    }
    return s.SyntaxError();
}

// Entered after '(' and after '|', so an empty list and a trailing '|' are refused. (yes|no) goes
// through Attlist3, Attlist4, Attlist3, Attlist4 and on to Attlist8.
int CXMLPrologState::Attlist3(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokNmtoken || isName(tok))
        return s.Go(&Attlist4, kRoleAttributeEnumValue);
    return s.SyntaxError();
}

int CXMLPrologState::Attlist4(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokCloseParen)
        return s.Go(&Attlist8, kRoleNone);
    if (tok == kTokOr)
        return s.Go(&Attlist3, kRoleNone);
    return s.SyntaxError();
}

int CXMLPrologState::Attlist5(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokOpenParen)
        return s.Go(&Attlist6, kRoleNone);
    return s.SyntaxError();
}

// Unlike the values of an enumeration, notation values must be plain names, hence the separate
// pair of states Attlist6 and Attlist7.
int CXMLPrologState::Attlist6(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokName)
        return s.Go(&Attlist7, kRoleAttributeNotationValue);
    return s.SyntaxError();
}

int CXMLPrologState::Attlist7(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokCloseParen)
        return s.Go(&Attlist8, kRoleNone);
    if (tok == kTokOr)
        return s.Go(&Attlist6, kRoleNone);
    return s.SyntaxError();
}

// A default completes one attribute and goes back to Attlist1 for the next. #FIXED gets no role of
// its own because its value is still to come; Attlist9 reports that literal.
int CXMLPrologState::Attlist8(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    if (poundKeyword(tok, ptr, end, enc, "IMPLIED"))
        return s.Go(&Attlist1, kRoleImpliedAttributeValue);
    if (poundKeyword(tok, ptr, end, enc, "REQUIRED"))
        return s.Go(&Attlist1, kRoleRequiredAttributeValue);
    if (poundKeyword(tok, ptr, end, enc, "FIXED"))
        return s.Go(&Attlist9, kRoleNone);
    if (tok == kTokLiteral)
        return s.Go(&Attlist1, kRoleDefaultAttributeValue);
    return s.SyntaxError();
}

int CXMLPrologState::Attlist9(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokLiteral)
        return s.Go(&Attlist1, kRoleFixedAttributeValue);
    return s.SyntaxError();
}

int CXMLPrologState::Element0(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (isName(tok))
        return s.Go(&Element1, kRoleElementName);
    return s.SyntaxError();
}

int CXMLPrologState::Element1(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    if (keyword(tok, ptr, end, enc, "EMPTY"))
        return s.Go(&DeclClose, kRoleContentEmpty);
    if (keyword(tok, ptr, end, enc, "ANY"))
        return s.Go(&DeclClose, kRoleContentAny);
    if (tok == kTokOpenParen) {
        // The level is set, not added to, so nothing left by an earlier declaration can carry
        // over.
        s.m_level = 1;
        return s.Go(&Element2, kRoleGroupOpen);
    }
    return s.SyntaxError();
}

namespace {

// The occurrence sign is already part of the token, so b? is one token and gives
// kRoleContentElementOpt. kRoleError means here that the token is no element name; both callers
// turn it into a syntax error.
int contentElementRole(int tok)
{
    switch (tok) {
    case kTokName:
    case kTokPrefixedName:
        return kRoleContentElement;
    case kTokNameQuestion:
        return kRoleContentElementOpt;
    case kTokNameAsterisk:
        return kRoleContentElementRep;
    case kTokNamePlus:
        return kRoleContentElementPlus;
    default:
        return kRoleError;
    }
}

}  // namespace

// The first token inside the outer '(' settles the kind of model: #PCDATA leads to the mixed
// states Element3 to Element5, a name or '(' to Element6 and Element7. #PCDATA is refused anywhere
// else in a model.
int CXMLPrologState::Element2(CXMLPrologState& s, int tok, const char* ptr, const char* end, Enc enc)
{
    LMXML_SKIP_S
    if (poundKeyword(tok, ptr, end, enc, "PCDATA"))
        return s.Go(&Element3, kRoleContentPcdata);
    if (tok == kTokOpenParen) {
        s.m_level = 2;
        return s.Go(&Element6, kRoleGroupOpen);
    }
    int role = contentElementRole(tok);
    if (role != kRoleError)
        return s.Go(&Element7, role);
    return s.SyntaxError();
}

// Directly after #PCDATA both ')' and ')*' end the model with the same role. Once '|' has added an
// element, Element5 insists on ')*': (#PCDATA|b)* passes, (#PCDATA|b) does not.
int CXMLPrologState::Element3(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokCloseParen || tok == kTokCloseParenAsterisk) {
        s.m_level = 0;
        return s.Go(&DeclClose, kRoleGroupCloseRep);
    }
    if (tok == kTokOr)
        return s.Go(&Element4, kRoleNone);
    return s.SyntaxError();
}

int CXMLPrologState::Element4(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (isName(tok))
        return s.Go(&Element5, kRoleContentElement);
    return s.SyntaxError();
}

int CXMLPrologState::Element5(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokCloseParenAsterisk) {
        s.m_level = 0;
        return s.Go(&DeclClose, kRoleGroupCloseRep);
    }
    if (tok == kTokOr)
        return s.Go(&Element4, kRoleNone);
    return s.SyntaxError();
}

// Stands where an item is due, after an inner '(' or a separator. A closing token is therefore
// refused, as in (a,).
int CXMLPrologState::Element6(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokOpenParen) {
        ++s.m_level;
        return kRoleGroupOpen;
    }
    int role = contentElementRole(tok);
    if (role != kRoleError)
        return s.Go(&Element7, role);
    return s.SyntaxError();
}

// Stands after a finished item. In (a,(b|c)*) the inner '(' raises the level to 2, ')*' lowers it
// to 1 and the state stays here, since a closed group is itself a finished item; the last ')'
// gives 0 and leads to DeclClose. The separator is reported by its role but not stored.
int CXMLPrologState::Element7(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    int role = kRoleError;
    switch (tok) {
    case kTokCloseParen:
        role = kRoleGroupClose;
        break;
    case kTokCloseParenAsterisk:
        role = kRoleGroupCloseRep;
        break;
    case kTokCloseParenQuestion:
        role = kRoleGroupCloseOpt;
        break;
    case kTokCloseParenPlus:
        role = kRoleGroupClosePlus;
        break;
    case kTokOr:
        return s.Go(&Element6, kRoleGroupChoice);
    case kTokComma:
        return s.Go(&Element6, kRoleGroupSequence);
    default:
        return s.SyntaxError();
    }
    // Separators and errors have returned above, so just the four closing tokens get this far and
    // the level drops once for each group closed.
    --s.m_level;
    if (s.m_level == 0)
        s.m_state = &DeclClose;
    return role;
}

int CXMLPrologState::DeclClose(CXMLPrologState& s, int tok, const char*, const char*, Enc)
{
    LMXML_SKIP_S
    if (tok == kTokDeclClose)
        return s.Go(&InternalSubset, kRoleNone);
    return s.SyntaxError();
}

// Gives kRoleNone for whatever follows and has no way out; the machine cannot be restarted from
// here.
int CXMLPrologState::Error(CXMLPrologState&, int, const char*, const char*, Enc)
{
    return kRoleNone;
}

#undef LMXML_SKIP_S

}  // namespace LMXML
