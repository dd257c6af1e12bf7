/*
 * Declares a push-style reader for the XML prolog: the caller feeds it tokens one by one through
 * HandleToken and gets back a role for each. The object holds a pointer to the current state
 * function, and a state function stores its successor there before it returns. Because the
 * position lives in the object and not on the call stack, reading can pause between any two
 * tokens. One object serves one prolog, as there is no call that resets it.
 */
#pragma once

// Follows the grammar of the prolog and of the internal DTD subset one token at a time and
// gives each token its role. It keeps only its state and the nesting level of the content model
// being read.

#include "host/xml/XmlCodes.h"

namespace LMXML {

class CEncoding;

class CXMLPrologState
{
public:
    CXMLPrologState();
    virtual ~CXMLPrologState() = default;

    // The role of a token (XmlPrologRole); may move the state and the level.
    int HandleToken(int tok, const char* ptr, const char* end, const CEncoding* enc);
    // Valid after HandleToken returns: the token that opens a group is already counted and the one
    // that closes it is already taken off. For (a,(b)) the values after the four brackets are 1,
    // 2, 1 and 0.
    int Level() const { return m_level; }

private:
    using State = int (*)(CXMLPrologState&, int, const char*, const char*, const CEncoding*);

    // The state functions are static so that their addresses fit the plain pointer type State;
    // they reach the object through their first parameter. A new state needs this same signature.
    static int Prolog0(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Prolog1(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Prolog2(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Doctype0(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Doctype1(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Doctype2(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Doctype3(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Doctype4(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Doctype5(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    // Both the start and the end point of the declaration chains below.
    static int InternalSubset(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    // Entity2 to Entity6 read general entities, Entity1 and Entity7 to Entity9 parameter entities.
    static int Entity0(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Entity1(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Entity2(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Entity3(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Entity4(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Entity5(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Entity6(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Entity7(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Entity8(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Entity9(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Notation0(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Notation1(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Notation2(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Notation3(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Notation4(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Attlist0(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Attlist1(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Attlist2(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Attlist3(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Attlist4(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Attlist5(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Attlist6(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Attlist7(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Attlist8(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Attlist9(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    // Element3 to Element5 read mixed content and Element6 and Element7 nested groups. Just these
    // states and Element1 and Element2 change the level.
    static int Element0(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Element1(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Element2(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Element3(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Element4(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Element5(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Element6(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Element7(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    // Shared last step of declarations that have nothing left to read but '>'.
    static int DeclClose(CXMLPrologState&, int, const char*, const char*, const CEncoding*);
    static int Error(CXMLPrologState&, int, const char*, const char*, const CEncoding*);

    int SyntaxError();
    // Lets a state function set its successor and return its role in one statement. It leaves the
    // level alone, so a state that opens or closes a group has to change m_level itself.
    int Go(State next, int role)
    {
        m_state = next;
        return role;
    }

    // Number of content model groups open at present; 0 outside a content model that is read
    // without error.
    int m_level = 0;
    // Has no default here, so a constructor must set it before HandleToken calls through it.
    State m_state;
};

}  // namespace LMXML
