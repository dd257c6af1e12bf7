/*
 * Runs real tokens from the UTF-8 prolog scanner through the state machine that gives each token
 * its role in the document type declaration. One helper scans a text, passes the tokens on in
 * order and records roles and nesting levels, which the tests compare with expected lists. The
 * machine keeps its state between tokens, so a prefix is fed first to bring it to the point where
 * a case begins. The byte order mark test drives the machine directly.
 */
#include "host/xml/Encoding.h"
#include "host/xml/PrologState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LMXML;

namespace {

// Feeds prefix then body to a fresh machine; the roles of the body's tokens other than white
// space, and the nesting level after each of them.
struct Roles
{
    // Both lists grow together: levels[i] is the level after the token with roles[i].
    std::vector<int> roles;
    std::vector<int> levels;
};

Roles rolesOf(const std::string& prefix, const std::string& body)
{
    CXMLPrologState machine;
    Roles out;
    const std::string doc = prefix + body;
    const char* s = doc.data();
    const char* end = s + doc.size();
    while (s < end) {
        const char* next = s;
        int tok = g_utf8Encoding.ScanProlog(s, end, &next);
        // Zero or a negative result means that no further token can be taken, so the loop ends
        // without an error.
        if (tok <= 0)
            break;
        // The prefix and white space go through the machine too, since they can change its state;
        // they are only left out of the record. The prefix must end at a token boundary.
        int role = machine.HandleToken(tok, s, next, &g_utf8Encoding);
        if (s >= doc.data() + prefix.size() && tok != kTokPrologS) {
            out.roles.push_back(role);
            out.levels.push_back(machine.Level());
        }
        if (tok == kTokInstanceStart)
            break;  // the content takes over at the "<"
        s = next;
    }
    return out;
}

const std::string kXmlDecl = "<?xml version='1.0'?>";
const std::string kSubset = "<?xml version='1.0'?><!DOCTYPE a [";

TEST(PrologState, RoleSequences)
{
    // In the first case "(", "b", "|", "c" and ")*" give 39, 46, 44, 46 and 41. Without a prefix
    // "<!DOCTYPE" gives 0, but after a declaration, comment or processing instruction it gives 3.
    // A token that does not fit gives -1, and the tokens after it give 0. A group with #PCDATA and
    // further names must end in ")*"; #PCDATA alone may end in ")".
    struct Case
    {
        std::string prefix;
        std::string body;
        std::vector<int> roles;
    } cases[] = {
        {"", "<!DOCTYPE a [<!ELEMENT a (b|c)*>]>", {0, 4, 0, 0, 35, 39, 46, 44, 46, 41, 0, 0, 8}},
        {kXmlDecl, "<!DOCTYPE a SYSTEM 'x'>", {3, 4, 5, 6, 8}},
        {kXmlDecl, "<!DOCTYPE a PUBLIC 'p' 's' [", {3, 4, 5, 7, 6, 0}},
        {kXmlDecl, "<!DOCTYPE a PUBLIC 'p'>", {3, 4, 5, 7, -1}},
        {kSubset, "<!ENTITY % p 'v'>", {0, 0, 10, 11, 0}},
        {kSubset, "<!ENTITY e SYSTEM 's' NDATA n>", {0, 9, 0, 12, 0, 14, 0}},
        {kSubset, "<!ENTITY e PUBLIC 'p' 's'>", {0, 9, 0, 13, 12, 0}},
        {kSubset, "<!ATTLIST a b CDATA #FIXED 'v'>", {0, 30, 19, 20, 0, 34, 0}},
        {kSubset,
         "<!ATTLIST a b (x|y) 'x' c NOTATION (n) #IMPLIED d ENTITIES #REQUIRED>",
         {0, 30, 19, 0, 28, 0, 28, 0, 33, 19, 0, 0, 29, 0, 31, 19, 25, 32, 0}},
        {kSubset, "<!ATTLIST a b ID #IMPLIED c NMTOKENS 'x'>", {0, 30, 19, 21, 31, 19, 27, 33, 0}},
        {kSubset, "<!ELEMENT a (#PCDATA|b)*>", {0, 35, 39, 38, 0, 46, 41, 0}},
        {kSubset, "<!ELEMENT a (#PCDATA)>", {0, 35, 39, 38, 41, 0}},
        {kSubset, "<!ELEMENT a (#PCDATA|b)>", {0, 35, 39, 38, 0, 46, -1, 0}},
        {kSubset, "<!ELEMENT a (b?,(c|d+)*)+>", {0, 35, 39, 48, 45, 39, 46, 44, 49, 41, 43, 0}},
        {kSubset, "<!ELEMENT a EMPTY><!ELEMENT b ANY>", {0, 35, 37, 0, 0, 35, 36, 0}},
        {kSubset, "<!NOTATION n PUBLIC 'p'>", {0, 15, 0, 18, 17}},
        {kSubset, "<!NOTATION n SYSTEM 's'>", {0, 15, 0, 16, 0}},
        {kSubset, "%p;<!-- c --><?pi?>]>", {50, 0, 0, 0, 8}},
        {kSubset, "<!ENTITY e %p;>", {0, 9, -1, 0}},
        {"", "<!doctype a>", {-1, 0, 0}},
        {"", "<!-- c --><?pi?><!DOCTYPE a>", {0, 0, 3, 4, 8}},
        {kXmlDecl, "<?xml version='1.0'?>", {-1}},
        {"", "<a", {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + c.body);
        EXPECT_EQ(rolesOf(c.prefix, c.body).roles, c.roles);
    }
}

TEST(PrologState, ContentModelLevels)
{
    Roles r = rolesOf("", "<!DOCTYPE a [<!ELEMENT a (b|c)*>]>");
    // "(" at index 5, ")*" at index 9.
    EXPECT_EQ(r.levels[5], 1);
    EXPECT_EQ(r.levels[9], 0);
    r = rolesOf(kSubset, "<!ELEMENT a ((b))>");
    // The two opening parentheses raise the level to 1 and 2, the name keeps it, and the closing
    // ones bring it back to 0.
    EXPECT_EQ(r.levels, (std::vector<int>{0, 0, 1, 2, 2, 1, 0, 0}));
}

TEST(PrologState, ByteOrderMarkOnlyBeforeTheDocumentType)
{
    CXMLPrologState machine;
    // The mark leaves the state as it was, so the document type below still gets the role it has
    // on a fresh machine.
    EXPECT_EQ(machine.HandleToken(kTokBom, nullptr, nullptr, &g_utf8Encoding), kRoleNone);
    const std::string doctype = "<!DOCTYPE a>";
    const char* s = doctype.data();
    const char* end = s + doctype.size();
    const char* next = s;
    int tok = g_utf8Encoding.ScanProlog(s, end, &next);
    EXPECT_EQ(machine.HandleToken(tok, s, next, &g_utf8Encoding), kRoleNone) << "still prolog 0";
    // Feeds the rest of the declaration, so the machine is past the document type when the second
    // mark arrives.
    for (s = next; s < end; s = next) {
        tok = g_utf8Encoding.ScanProlog(s, end, &next);
        machine.HandleToken(tok, s, next, &g_utf8Encoding);
    }
    EXPECT_EQ(machine.HandleToken(kTokBom, nullptr, nullptr, &g_utf8Encoding), kRoleError);
}

}  // namespace
