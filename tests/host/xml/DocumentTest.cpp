// The document tree: text normalisation and spans, the nodes each event leaves, the external
// subset and external entities read from files (and the files that must not be read), copying,
// and documents far deeper than any stack.

#include "host/xml/XMLDocument.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace LMXML;
namespace fs = std::filesystem;

namespace {

// A document whose handlers the tests call directly, and which lets a document that is not
// standalone read its external subset.
class TreeDocument : public CXMLDocument
{
public:
    explicit TreeDocument(int namespaces = 0, const char* encoding = nullptr)
        : CXMLDocument(namespaces, encoding)
    {}
    using CXMLDocument::OnCharacterData;
    using CXMLDocument::OnEndElement;
    using CXMLDocument::OnStartElement;
    // Must be set before parsing. When false, the handler below answers 0 and the parse fails with
    // kXmlErrorNotStandalone.
    bool readsExternalSubset = true;

protected:
    int OnNotStandalone(void*) override { return readsExternalSubset ? 1 : 0; }
};

// Looks at direct children only and returns the first of that type, or null when there is none.
const CXMLNode* childOfType(const CXMLNode* node, int type)
{
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (node->GetChild(i)->GetType() == type)
            return node->GetChild(i);
    return nullptr;
}

// The length comes from GetText and not from a terminator. For an element the text spans
// everything below it, so a parent's text contains that of its children.
std::string textOf(const CXMLNode* node)
{
    int length = 0;
    const char* text = node->GetText(&length);
    return std::string(text, static_cast<size_t>(length));
}

// type:name[attr=value,...]"text"(children...)
std::string dump(const CXMLNode* node)
{
    // The number in front is the node type; in the cases below 0 is an element, 1 text, 2 a
    // comment, 4 the doctype, 5 a processing instruction and 6 default text. The function calls
    // itself for each child, so it suits shallow trees only; the deep test walks its tree with a
    // loop instead.
    std::string out = std::to_string(node->GetType());
    if (node->GetName())
        out += std::string(":") + node->GetName();
    if (node->GetAttributeCount()) {
        out += "[";
        for (int i = 0; i < node->GetAttributeCount(); ++i)
            out +=
                std::string(i ? "," : "") + node->GetAttributeName(i) + "=" + node->GetAttributeValue(i, "");
        out += "]";
    }
    if (node->HasText())
        out += "\"" + textOf(node) + "\"";
    if (node->GetChildCount()) {
        out += "(";
        for (int i = 0; i < node->GetChildCount(); ++i)
            out += (i ? " " : "") + dump(node->GetChild(i));
        out += ")";
    }
    return out;
}

// Passes the text as one final piece. The result is 1 on success and 0 on failure, with the reason
// left in GetErrorCode.
int parse(CXMLDocument& doc, const std::string& text)
{
    return doc.Parse(text.data(), static_cast<int>(text.size()), 1);
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a parser opens it. An existing file is replaced, which lets the tests reuse one name
    // for each case.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(XmlDocument, TreesOfDocuments)
{
    struct Case
    {
        std::string doc;
        std::string tree;  // the root's children
    };
    // Runs of white space shrink to one space and the ends are trimmed, but a CDATA section keeps
    // its markers and its double space. Separate pieces are joined with a space unless the next
    // begins with punctuation: "a" and "." give "a.".
    const std::vector<Case> cases = {
        {"<a>  Hello\r\n   world  </a>", "0:a\"Hello world\"(1\"Hello world\")"},
        {"<a>t<![CDATA[x  y]]></a>", "0:a\"t <![CDATA[x  y]]>\"(1\"t <![CDATA[x  y]]>\")"},
        {"<?xml version='1.0'?><a/>", "0:a"},
        {"<a><!--  c\n  d --><?p  x\t y ?></a>", "0:a(2:!\"c d\" 5:p\"x y\")"},
        {"<r><a>Hello</a> <b k='v' j='w'>world</b></r>",
         "0:r\"Hello world\"(0:a\"Hello\"(1\"Hello\") 0:b[k=v,j=w]\"world\"(1\"world\"))"},
        {"<r>a<b/>.</r>", "0:r\"a.\"(1\"a\" 0:b 1\".\")"},
        // The declaration's markup that no handler takes arrives as default text.
        {"<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>",
         "6\"<!DOCTYPE\" 4:r(6\"[ <!ENTITY e 'x' > ]\") 0:r\"x\"(1\"x\")"},
        {"<!DOCTYPE r PUBLIC '-//P//EN' 'r.dtd'><r/>", "6\"<!DOCTYPE\" 4:r[public=-//P//EN] 0:r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        TreeDocument doc;
        doc.readsExternalSubset = true;
        ASSERT_EQ(parse(doc, c.doc), 1) << doc.GetErrorCode();
        std::string tree;
        // The root is not the document element but its parent, so doctype and default text nodes
        // from the prolog appear beside the element.
        for (int i = 0; i < doc.GetRoot()->GetChildCount(); ++i)
            tree += (i ? " " : "") + dump(doc.GetRoot()->GetChild(i));
        EXPECT_EQ(tree, c.tree);
    }
}

TEST(XmlDocument, CharacterDataEventsMergeIntoOneNode)
{
    struct Case
    {
        std::vector<std::string> events;
        std::string text;
    };
    // Each event is trimmed first and then joined to the text so far. For "a", ". b", "; c" no
    // space is added, as the later pieces begin with punctuation, giving "a. b; c"; "a" and "b"
    // get one. A blank event adds nothing, not even a trailing space.
    const std::vector<Case> cases = {
        {{"a", "b"}, "a b"},   {{"a", ", b"}, "a, b"},        {{"a", ". b", "; c"}, "a. b; c"},
        {{"a", "  \n "}, "a"}, {{"  ", "\tb  c\t\t"}, "b c"},
    };
    for (const Case& c : cases) {
        TreeDocument doc;
        // Attributes come as name and value pointers ended by a null, so this list is empty.
        const char* atts[] = {nullptr};
        doc.OnStartElement(nullptr, "e", atts);
        for (const std::string& event : c.events)
            doc.OnCharacterData(nullptr, event.data(), static_cast<int>(event.size()));
        doc.OnEndElement(nullptr, "e");
        const CXMLNode* element = doc.GetRoot()->GetChild(0);
        ASSERT_EQ(element->GetChildCount(), 1);
        EXPECT_EQ(textOf(element->GetChild(0)), c.text);
        EXPECT_EQ(textOf(element), c.text);
    }
    // Blank text alone leaves no node.
    TreeDocument doc;
    const char* atts[] = {nullptr};
    doc.OnStartElement(nullptr, "e", atts);
    doc.OnCharacterData(nullptr, " \n", 2);
    // The element is still there; only the text node is missing.
    EXPECT_EQ(doc.GetRoot()->GetChild(0)->GetChildCount(), 0);
    EXPECT_FALSE(doc.GetRoot()->GetChild(0)->HasText());
}

TEST(XmlDocument, NodeArraysRefuseOutOfRangeIndexes)
{
    CXMLDocument doc(0, nullptr);
    CXMLNode* a = doc.NewNode(kXmlNodeElement, "a");
    // Nodes made this way belong to no parent until they are inserted.
    auto* loose = new CXMLNode(&doc, kXmlNodeElement, false);
    // An index may be at most the current child count, so with no children only 0 is accepted.
    EXPECT_FALSE(a->InsertChild(loose, 1));
    EXPECT_FALSE(a->InsertChild(loose, -1));
    ASSERT_TRUE(a->InsertChild(loose, 0));
    auto* first = new CXMLNode(&doc, kXmlNodeElement, false);
    // Inserting at 0 moves the earlier child up, so the node called loose is now at index 1 and
    // index 2 lies past the end.
    ASSERT_TRUE(a->InsertChild(first, 0));
    EXPECT_EQ(a->GetChild(0), first);
    EXPECT_EQ(a->GetChild(2), nullptr);
    // Removing only detaches: the node stays alive with no parent, and the test has to delete it.
    a->RemoveChild(first);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(a->GetChildCount(), 1);
    delete first;
    delete loose;  // takes itself out of a
    EXPECT_EQ(a->GetChildCount(), 0);

    // The name x appears twice on purpose. AddAttributes keeps both, and a search by name finds
    // the first.
    const char* pairs[] = {"x", "1", "y", "2", "x", "3", nullptr};
    ASSERT_TRUE(a->AddAttributes(pairs));
    EXPECT_EQ(a->FindAttribute("x"), 0);
    EXPECT_EQ(a->FindAttribute("z"), -1);
    // Index 7 is out of range and changes nothing. Removing index 0 takes away x=1, so a search
    // for x then reaches the later x=3.
    a->RemoveAttribute(7);
    a->RemoveAttribute(0);
    EXPECT_STREQ(a->GetAttribute("x"), "3");
    EXPECT_STREQ(a->GetAttributeValue(5, "none"), "none");
}

TEST(XmlDocument, ResolvesNamesAgainstTheBase)
{
    struct Case
    {
        const char* base;
        const char* name;
        const char* path;
    };
    // A relative name is put after the folder part of the base, which ends at its last slash or
    // backslash; the separators are not converted. A name that starts with a drive, a slash or a
    // backslash is kept as it is, and so is any name when the base is null or has no folder.
    const std::vector<Case> cases = {
        {"C:\\dir\\doc.xml", "dtd/x.dtd", "C:\\dir\\dtd/x.dtd"},
        {"C:\\dir\\doc.xml", "C:\\abs.dtd", "C:\\abs.dtd"},
        {"C:\\dir\\doc.xml", "/abs.dtd", "/abs.dtd"},
        {"/home/u/doc.xml", "dtd/x.dtd", "/home/u/dtd/x.dtd"},
        {"/home/u/doc.xml", "\\x.dtd", "\\x.dtd"},
        {"doc.xml", "x.dtd", "x.dtd"},
        {nullptr, "dtd/x.dtd", "dtd/x.dtd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveDocumentPath(c.base, c.name), c.path) << c.name;
}

TEST(XmlDocument, ExternalSubsetIsCopiedIntoTheDoctype)
{
    const fs::path dir = testsupport::scratchDir("xml_doc_") / "subset";
    // The subset file is itself written as a doctype with its own name, d, so it can be told apart
    // from the document's doctype r.
    writeFile(dir / "dtd" / "x.dtd", "<!DOCTYPE d [<!ENTITY e 'from the subset'>]>");
    writeFile(dir / "doc.xml", "<!DOCTYPE r SYSTEM 'dtd/x.dtd'><r>&e;</r>");
    TreeDocument doc;
    ASSERT_EQ(doc.ParseFile((dir / "doc.xml").c_str()), 1) << doc.GetErrorCode();
    EXPECT_EQ(doc.GetBase(), (dir / "doc.xml").string());
    const CXMLNode* doctype = childOfType(doc.GetRoot(), kXmlNodeDoctype);
    ASSERT_NE(doctype, nullptr);
    EXPECT_STREQ(doctype->GetAttribute("system"), "dtd/x.dtd");
    // The subset's tree hangs below the doctype as a root node named after the system identifier,
    // and holds the file's own doctype.
    ASSERT_EQ(doctype->GetChildCount(), 1);
    const CXMLNode* subset = doctype->GetChild(0);
    EXPECT_EQ(subset->GetType(), kXmlNodeRoot);
    EXPECT_STREQ(subset->GetName(), "dtd/x.dtd");
    EXPECT_STREQ(childOfType(subset, kXmlNodeDoctype)->GetName(), "d");
    // An entity declared only in the subset file is expanded in the main document, so its
    // declarations count there too.
    EXPECT_EQ(textOf(childOfType(doc.GetRoot(), kXmlNodeElement)), "from the subset");

    // The same document refuses an external subset unless its handler allows it.
    TreeDocument strict;
    strict.readsExternalSubset = false;
    EXPECT_EQ(strict.ParseFile((dir / "doc.xml").c_str()), 0);
    EXPECT_EQ(strict.GetErrorCode(), kXmlErrorNotStandalone);
}

// Files a document names that must not be read: each is offered as an external entity (whose
// text would be accepted) and as the external subset.
TEST(XmlDocument, ReadsNamedFilesOnlyInsideItsFolder)
{
    const fs::path root = testsupport::scratchDir("xml_doc_") / "named";
    const fs::path dir = root / "doc";
    // A comment is valid both as entity content and in a subset, so one body serves both uses and
    // a refusal cannot come from the text itself.
    const std::string body = "<!-- named -->";
    writeFile(dir / "inside.ent", body);
    writeFile(dir / "sub" / "deeper.ent", body);
    writeFile(root / "outside.ent", body);
    fs::create_symlink(dir / "inside.ent", dir / "link.ent");
    // This link leads from inside the folder back to its parent, so up/outside.ent looks like an
    // inside name but reaches a file outside.
    fs::create_directory_symlink(root, dir / "up");
    // Opening a FIFO to read waits for a writer, so a parser that opened this one without a check
    // would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo.ent").c_str(), 0600), 0);

    struct Case
    {
        std::string name;
        bool read;
    };
    // Extra "./" and "//" do no harm, and a full path is accepted when it lies in the folder. A
    // ".." is refused even when it leads back inside, and a link even when its target is inside. A
    // folder, a FIFO and a missing file are refused as well.
    const std::vector<Case> cases = {
        {"inside.ent", true},         {"sub/deeper.ent", true},
        {"./sub//deeper.ent", true},  {(dir / "inside.ent").string(), true},
        {"/etc/passwd", false},       {"../outside.ent", false},
        {"sub/../inside.ent", false}, {(root / "outside.ent").string(), false},
        {"link.ent", false},          {"up/outside.ent", false},
        {"fifo.ent", false},          {"sub", false},
        {"missing.ent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "entity.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM '" + c.name + "'>]><r>&e;</r>");
        CXMLDocument entityDoc(0, nullptr);
        // The two uses fail differently. A refused entity stops the parse with
        // kXmlErrorExternalEntityHandling, while a refused subset lets it succeed and leaves a
        // doctype with neither the subset's root node nor a system attribute.
        EXPECT_EQ(entityDoc.ParseFile((dir / "entity.xml").c_str()), c.read ? 1 : 0);
        EXPECT_EQ(entityDoc.GetErrorCode(), c.read ? kXmlErrorNone : kXmlErrorExternalEntityHandling);

        writeFile(dir / "subset.xml", "<!DOCTYPE r SYSTEM '" + c.name + "'><r/>");
        TreeDocument subsetDoc;
        ASSERT_EQ(subsetDoc.ParseFile((dir / "subset.xml").c_str()), 1);
        const CXMLNode* doctype = childOfType(subsetDoc.GetRoot(), kXmlNodeDoctype);
        ASSERT_NE(doctype, nullptr);
        EXPECT_EQ(childOfType(doctype, kXmlNodeRoot) != nullptr, c.read);
        EXPECT_EQ(doctype->FindAttribute("system") >= 0, c.read);
    }

    // A document read from memory has no folder, so it reads nothing, not even a file by its
    // full path.
    const std::string fromMemory =
        "<!DOCTYPE r [<!ENTITY e SYSTEM '" + (dir / "inside.ent").string() + "'>]><r>&e;</r>";
    CXMLDocument memoryDoc(0, nullptr);
    EXPECT_EQ(parse(memoryDoc, fromMemory), 0);
    EXPECT_EQ(memoryDoc.GetErrorCode(), kXmlErrorExternalEntityHandling);

    CXMLDocument missing(0, nullptr);
    EXPECT_EQ(missing.ParseFile((dir / "missing.xml").c_str()), 0);
    // A document file that is not there is reported with this code, not one of its own.
    EXPECT_EQ(missing.GetErrorCode(), kXmlErrorNoMemory);
}

// Entity files that name the next one: the chain is read up to the depth bound.
TEST(XmlDocument, NamedFilesNestAtMostEightDeep)
{
    // Tries a chain exactly as long as the bound, which must parse, and one file longer, which
    // must fail.
    for (int depth : {CXMLDocument::kMaxNamedFileDepth, CXMLDocument::kMaxNamedFileDepth + 1}) {
        SCOPED_TRACE(depth);
        const fs::path dir = testsupport::scratchDir("xml_doc_") / ("chain" + std::to_string(depth));
        std::string decls;
        for (int i = 1; i <= depth; ++i) {
            // The main document declares all the entities. Each file holds only a reference to the
            // next, as e1.ent holds "&e2;", and the last holds "end".
            decls += "<!ENTITY e" + std::to_string(i) + " SYSTEM 'e" + std::to_string(i) + ".ent'>";
            writeFile(dir / ("e" + std::to_string(i) + ".ent"),
                      i < depth ? "&e" + std::to_string(i + 1) + ";" : std::string("end"));
        }
        writeFile(dir / "doc.xml", "<!DOCTYPE r [" + decls + "]><r>&e1;</r>");
        CXMLDocument doc(0, nullptr);
        const int expected = depth <= CXMLDocument::kMaxNamedFileDepth ? 1 : 0;
        EXPECT_EQ(doc.ParseFile((dir / "doc.xml").c_str()), expected) << doc.GetErrorCode();
    }
}

TEST(XmlDocument, CopiesATreeIntoAnotherDocument)
{
    CXMLDocument source(0, nullptr);
    ASSERT_EQ(parse(source, "<a x='1'>one<b>two<!-- note --></b>three</a>"), 1);
    CXMLDocument target(0, nullptr);
    target.NewNode(kXmlNodeElement, "holder");
    CXMLNode* copy = target.NewNode(kXmlNodeRoot, "copy");
    // The node keeps its own name but takes the type, attributes and children of the source: made
    // as a root node called "copy", it is dumped as an element, 0:copy, with x=1.
    ASSERT_TRUE(copy->CopyTree(*source.GetRoot()->GetChild(0)));
    EXPECT_EQ(dump(copy),
              "0:copy[x=1]\"one two three\"(1\"one\" 0:b\"two\"(1\"two\" 2:!\"note\") 1\"three\")");
}

// Far deeper than any stack: parsing, reading the spans, copying and deleting walk no recursion
// over the depth.
TEST(XmlDocument, HandlesDeepDocuments)
{
    constexpr int kDepth = 200000;
    std::string text;
    // One level takes 8 characters, "<a>x" and "</a>", so 9 for each leaves room and the string
    // never has to grow.
    text.reserve(kDepth * 9);
    for (int i = 0; i < kDepth; ++i)
        text += "<a>x";
    for (int i = 0; i < kDepth; ++i)
        text += "</a>";
    auto* doc = new CXMLDocument(0, nullptr);
    ASSERT_EQ(parse(*doc, text), 1) << doc->GetErrorCode();
    const CXMLNode* top = doc->GetRoot()->GetChild(0);
    // There are 200000 letters with one space between neighbours, 199999 in all, which makes
    // 399999.
    EXPECT_EQ(textOf(top).size(), size_t(kDepth * 2 - 1));
    const CXMLNode* deepest = top;
    // Every level but the last has its text at index 0 and the next element at index 1. The
    // innermost has the text alone, which ends the walk.
    while (deepest->GetChildCount() > 1)
        deepest = deepest->GetChild(1);
    EXPECT_EQ(textOf(deepest), "x");

    CXMLDocument target(0, nullptr);
    target.NewNode(kXmlNodeElement, "holder");
    CXMLNode* copy = target.NewNode(kXmlNodeElement, "a");
    ASSERT_TRUE(copy->CopyTree(*top));
    EXPECT_EQ(textOf(copy), textOf(top));
    // Deleting is a step of its own here and must cope with the full depth; the copy in target is
    // destroyed after it, when the test ends.
    delete doc;
}

TEST(XmlDocument, ParameterStructureDocumentsDefaultToLatin1)
{
    struct Case
    {
        std::string doc;
        std::string text;
    };
    // The byte E9 is read as Latin-1, U+00E9, even where the declaration says UTF-8. A UTF-8
    // byte-order mark does win: read as Latin-1, the two bytes after it would come out as two
    // characters instead of one.
    const std::vector<Case> cases = {
        {"<a>\xE9</a>", "\xC3\xA9"},
        {"<?xml version='1.0' encoding='UTF-8'?><a>\xE9</a>", "\xC3\xA9"},
        {"\xEF\xBB\xBF<a>\xC3\xA9</a>", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        CVSTXMLDocument doc(0, nullptr);
        ASSERT_EQ(parse(doc, c.doc), 1) << doc.GetErrorCode();
        EXPECT_EQ(textOf(doc.GetRoot()->GetChild(0)), c.text);
    }
}

}  // namespace
