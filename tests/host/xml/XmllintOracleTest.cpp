// Verdicts of the parser against xmllint on a corpus made here, in every encoding the parser
// reads, and attribute values after normalization. The few places where this parser deliberately
// answers otherwise stand in one table.

#include "host/xml/XMLParser.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One corpus entry. The name becomes the first part of a file name and is what the divergence
// table matches on, so it holds no spaces or shell characters.
struct Sample
{
    const char* name;
    std::string body;  // UTF-8, without an XML declaration
};

// Bodies of the corpus; each is written in every encoding that can hold it.
std::vector<Sample> samples()
{
    // No body starts with an XML declaration, because corpus() puts one in front for each encoding
    // except UTF-8. Characters beyond ASCII are spelled as UTF-8 bytes and limit which encodings a
    // body can take: one with U+20AC gets no Latin-1 version.
    return {
        {"plain", "<a b='1'>text</a>"},
        {"predefined", "<a>&lt;&gt;&amp;&apos;&quot;</a>"},
        {"charref", "<a>&#65;&#x42;&#xE9;&#x1F3B5;</a>"},
        {"charref-zero", "<a>&#0;</a>"},
        {"charref-surrogate", "<a>&#xD800;</a>"},
        {"charref-beyond", "<a>&#x110000;</a>"},
        {"internal-entity", "<!DOCTYPE a [<!ENTITY e 'x<b/>y'>]><a>&e;</a>"},
        {"undeclared-entity", "<a>&nope;</a>"},
        {"recursive-entity", "<!DOCTYPE a [<!ENTITY e '&f;'><!ENTITY f '&e;'>]><a>&e;</a>"},
        {"entity-unbalanced", "<!DOCTYPE a [<!ENTITY e '<b>'>]><a>&e;</b></a>"},
        {"cdata", "<a><![CDATA[<&]]]></a>"},
        {"cdata-unclosed", "<a><![CDATA[x</a>"},
        {"comment", "<!-- c --><a><!-- d --></a><!-- e -->"},
        {"comment-dashes", "<a><!-- a -- b --></a>"},
        {"comment-end-dash", "<a><!-- a ---></a>"},
        {"pi", "<?target data?><a><?t d?></a>"},
        {"pi-xml-upper", "<a><?XML x?></a>"},
        {"pi-xml-mixed", "<a><?xMl x?></a>"},
        {"pi-xml-prefix", "<a><?xml-stylesheet x?></a>"},
        {"doctype-subset", "<!DOCTYPE a [<!ELEMENT a (b|c)*><!ELEMENT b EMPTY><!ELEMENT c ANY>"
                           "<!ATTLIST a x CDATA #IMPLIED y (p|q) 'p' z ID #IMPLIED w NOTATION (n) #IMPLIED>"
                           "<!NOTATION n SYSTEM 'n'><!NOTATION m PUBLIC 'm'><!ENTITY u SYSTEM 'u' NDATA n>"
                           "<?pi?><!-- c -->]><a><b/><c>t</c></a>"},
        {"content-model-mixed", "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)*>]><a>x</a>"},
        {"content-model-bad-mix", "<!DOCTYPE a [<!ELEMENT a (b,c|d)>]><a/>"},
        {"content-model-nested", "<!DOCTYPE a [<!ELEMENT a ((b?,c+)|(d*))>]><a/>"},
        {"content-model-pcdata-plain", "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)>]><a/>"},
        {"pe-in-subset", "<!DOCTYPE a [<!ENTITY % p '<!ENTITY e \"x\">'>%p;]><a/>"},
        {"pe-in-entity-value", "<!DOCTYPE a [<!ENTITY % p 'x'><!ENTITY e '%p;'>]><a/>"},
        {"percent-in-entity-value", "<!DOCTYPE a [<!ENTITY e '50% off'>]><a/>"},
        {"attr-normalization", "<!DOCTYPE a [<!ATTLIST a b NMTOKENS #IMPLIED>]><a b=' x\ty  '/>"},
        {"attr-default", "<!DOCTYPE a [<!ATTLIST a b CDATA 'd' c CDATA #FIXED 'f'>]><a/>"},
        {"attr-duplicate", "<a x='1' x='2'/>"},
        {"attr-lt", "<a x='<'/>"},
        {"attr-entity-lt", "<!DOCTYPE a [<!ENTITY e '&#60;'>]><a x='&e;'/>"},
        {"attr-external-entity", "<!DOCTYPE a [<!ENTITY e SYSTEM 'e.xml'>]><a x='&e;'/>"},
        {"attr-no-space", "<a x='1'y='2'/>"},
        {"namespaces", "<p:a xmlns:p='urn:p' xmlns='urn:d'><b p:x='1'/></p:a>"},
        {"epilog-junk", "<a/>junk"},
        {"epilog-element", "<a/><b/>"},
        {"epilog-misc", "<a/><!-- c --><?p?> \n"},
        {"no-element", "<!-- only -->"},
        {"tag-mismatch", "<a></b>"},
        {"unclosed", "<a><b></b>"},
        {"rsqb-gt", "<a>x]]>y</a>"},
        {"misplaced-decl", "<a><?xml version='1.0'?></a>"},
        {"non-ascii-names", "<\xC3\xA9l\xC3\xA8ve \xC3\xA2ge='1'>\xE2\x82\xAC</\xC3\xA9l\xC3\xA8ve>"},
        {"cjk-name", "<\xE4\xB8\xAD>x</\xE4\xB8\xAD>"},
        {"digit-start-name", "<1a/>"},
        {"doctype-keyword-case", "<!doctype a><a/>"},
        {"doctype-public-only", "<!DOCTYPE a PUBLIC 'p'><a/>"},
        {"doctype-system", "<!DOCTYPE a SYSTEM 'nowhere.dtd'><a/>"},
        {"line-ends", "<a>x\r\ny\rz</a>\r\n"},
        {"namespace-unbound", "<p:a q:x='1'/>"},
        {"namespace-empty-prefix-uri", "<a xmlns:p=''/>"},
        {"name-ij", "<\xC4\xB2/>"},
        {"name-ext-a", "<\xE3\x90\x80/>"},
    };
}

// Raw bodies kept as bytes: each kind of invalid UTF-8 and other broken input.
std::vector<Sample> rawUtf8Samples()
{
    // These go into the corpus as they are and are never decoded or converted, since that would
    // alter the very bytes under test. The nul entry gives its length because the text would
    // otherwise end at the zero byte.
    return {
        {"utf8-truncated", "<a>\xC3</a>"},
        {"utf8-bad-trail", "<a>\xC3\x41</a>"},
        {"utf8-overlong-2", "<a>\xC0\x80</a>"},
        {"utf8-overlong-3", "<a>\xE0\x80\xAF</a>"},
        {"utf8-overlong-4", "<a>\xF0\x80\x80\xAF</a>"},
        {"utf8-surrogate", "<a>\xED\xA0\x80</a>"},
        {"utf8-beyond", "<a>\xF4\x90\x80\x80</a>"},
        {"utf8-f5", "<a>\xF5\x80\x80\x80</a>"},
        {"utf8-stray-trail", "<a>\x80</a>"},
        {"utf8-fffe", "<a>\xEF\xBF\xBE</a>"},
        {"utf8-fe", "<a>\xFE</a>"},
        {"utf8-in-attr", "<a x='\xC3\x41'/>"},
        {"utf8-in-comment", "<a><!-- \xED\xA0\x80 --></a>"},
        {"nul", std::string("<a>\0</a>", 8)},
        {"control", "<a>\x01</a>"},
        {"declared-utf16-in-utf8", "<?xml version='1.0' encoding='UTF-16'?><a/>"},
        {"unknown-encoding-name", "<?xml version='1.0' encoding='KOI8-R'?><a/>"},
        {"standalone-bad", "<?xml version='1.0' standalone='maybe'?><a/>"},
        {"decl-no-version", "<?xml encoding='UTF-8'?><a/>"},
        {"decl-late", " <?xml version='1.0'?><a/>"},
        {"bom-utf8", "\xEF\xBB\xBF<a/>"},
    };
}

bool isAscii(const std::string& s)
{
    // Reading the bytes as unsigned matters: with a signed char, bytes from 0x80 up would be
    // negative and pass for ASCII.
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// UTF-8 to code points; false for invalid text.
bool decodeUtf8(const std::string& s, std::vector<unsigned>& out)
{
    // Expects well-formed input: the only thing checked is whether a sequence runs past the end of
    // the string. Code points are appended to out, which is not cleared first.
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length, and each trail byte adds six bits. For E2 82 AC, n is 3
        // and cp starts as 2, becomes 0x82 and ends as 0x20AC.
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        unsigned cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        if (i + n > s.size())
            return false;
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return true;
}

// Writes no byte order mark; callers add one where they want it. Surrogate values passed in as
// code points come out as single units, which the lone-surrogate documents in corpus() rely on.
std::string encodeUtf16(const std::vector<unsigned>& cps, bool little)
{
    std::string out;
    auto unit = [&](unsigned u) {
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    };
    for (unsigned cp : cps) {
        if (cp >= 0x10000) {
            // Splits the 20 bits that remain into two halves. U+1F3B5 leaves 0xF3B5, whose upper
            // bits give 0xD83C and whose lower ten give 0xDFB5.
            cp -= 0x10000;
            unit(0xD800 | (cp >> 10));
            unit(0xDC00 | (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// A finished test input. The bytes are both written to disk for xmllint and handed to this parser,
// so the two judge the same data.
struct Document
{
    std::string name;
    std::string bytes;
};

// Each sample yields one UTF-8 document, four in UTF-16, and a Latin-1 and an ASCII one where its
// characters allow. Names have the form sample.encoding and must be unique, because they serve as
// file names and as map keys.
std::vector<Document> corpus()
{
    std::vector<Document> docs;
    for (const Sample& s : samples()) {
        std::vector<unsigned> cps;
        if (!decodeUtf8(s.body, cps))
            continue;
        // Written without a declaration, which leaves the parser to take UTF-8 as the default.
        docs.push_back({std::string(s.name) + ".utf8", s.body});
        for (bool little : {true, false}) {
            // The declaration is encoded together with the body, since it has to be in the same
            // two-byte units. This variant says only "UTF-16" and leaves the byte order to the
            // mark in front.
            std::vector<unsigned> declared;
            decodeUtf8("<?xml version='1.0' encoding='UTF-16'?>", declared);
            declared.insert(declared.end(), cps.begin(), cps.end());
            const std::string suffix = little ? "le" : "be";
            docs.push_back({std::string(s.name) + ".utf16" + suffix + "-bom",
                            (little ? std::string("\xFF\xFE") : std::string("\xFE\xFF")) +
                                encodeUtf16(declared, little)});
            // Here there is no mark, and the declared name states the byte order instead.
            std::vector<unsigned> named;
            decodeUtf8(little ? "<?xml version='1.0' encoding='UTF-16LE'?>"
                              : "<?xml version='1.0' encoding='UTF-16BE'?>",
                       named);
            named.insert(named.end(), cps.begin(), cps.end());
            docs.push_back({std::string(s.name) + ".utf16" + suffix, encodeUtf16(named, little)});
        }
        bool latin = true;
        std::string latinBytes;
        // Latin-1 bytes equal the code points up to 0xFF. One higher code point rules the encoding
        // out, and the bytes gathered so far are then dropped.
        for (unsigned cp : cps) {
            if (cp > 0xFF)
                latin = false;
            latinBytes += static_cast<char>(cp);
        }
        if (latin)
            docs.push_back({std::string(s.name) + ".latin1",
                            "<?xml version='1.0' encoding='ISO-8859-1'?>" + latinBytes});
        // Tests the bytes of the body, so a sample that spells its special characters as
        // references still gets an ASCII version.
        if (isAscii(s.body))
            docs.push_back(
                {std::string(s.name) + ".ascii", "<?xml version='1.0' encoding='US-ASCII'?>" + s.body});
    }
    // Bytes above 0x7F that Latin-1 allows in a value and in text, without going through UTF-8
    // first.
    docs.push_back(
        {"latin1-high.latin1", "<?xml version='1.0' encoding='ISO-8859-1'?><a b='\xE9'>\xFF\xC0</a>"});
    docs.push_back({"latin1-name-aa.latin1", "<?xml version='1.0' encoding='ISO-8859-1'?><\xAA/>"});
    // The same kind of byte under a declaration that permits only seven bits.
    docs.push_back({"ascii-high.ascii", "<?xml version='1.0' encoding='US-ASCII'?><a>\xE9</a>"});
    // A mark, four whole units and one extra byte, 11 bytes in all, so the last unit is never
    // complete.
    docs.push_back({"utf16-odd.utf16le", "\xFF\xFE" + encodeUtf16({'<', 'a', '/', '>'}, true) + "x"});
    // These two carry neither mark nor declaration, so the byte order can only be told from the
    // zero byte beside the opening bracket.
    docs.push_back(
        {"utf16-lone-high.utf16le", encodeUtf16({'<', 'a', '>', 0xD800, '<', '/', 'a', '>'}, true)});
    docs.push_back(
        {"utf16-lone-low.utf16be", encodeUtf16({'<', 'a', '>', 0xDC00, '<', '/', 'a', '>'}, false)});
    for (const Sample& s : rawUtf8Samples())
        docs.push_back({std::string(s.name) + ".raw", s.body});
    return docs;
}

// Where this parser answers otherwise than xmllint, by design: the document's name prefix and
// the reason.
const std::map<std::string, std::string> kDivergences = {
    {"doctype-system.", "a DOCTYPE with a system identifier in a document not declared standalone (22)"},
    {"unknown-encoding-name.", "encoding names beyond the six known ones (18)"},
    {"pe-in-subset.", "the internal subset's parameter entity is not read (22)"},
    {"name-ij.", "names from XML 1.0 Appendix B: U+0132 is no letter there, the fifth edition allows it"},
    {"name-ext-a.",
     "names from XML 1.0 Appendix B: U+3400 is no ideograph there, the fifth edition allows it"},
    {"utf16-odd.", "a UTF-16 document with an odd last byte is cut short (5); xmllint drops the byte"},
    {"latin1-name-aa.", "the ISO-8859-1 byte table takes 0xAA for a name start, the fifth edition does not"},
};

// A match at position 0 is a prefix test. The keys end in a dot, so "pe-in-subset." covers every
// encoding of that sample and no sample with a longer name. An entry with an empty reason is
// ignored.
bool divergesByDesign(const std::string& name)
{
    for (const auto& [prefix, reason] : kDivergences)
        if (!reason.empty() && name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Uses a new parser for each document and one final call. The result is the error code, where 0
// means the document was accepted.
int ourVerdict(const std::string& bytes)
{
    LMXML::CXMLParser parser(0, nullptr);
    parser.SetExpandInternalEntities(1);
    parser.Parse(bytes.data(), static_cast<int>(bytes.size()), 1);
    return parser.GetErrorCode();
}

TEST(XmlOracle, VerdictsAgreeWithXmllint)
{
    // Without the reference tool there is nothing to compare with, so the test is skipped and not
    // failed.
    if (testsupport::commandOutput("command -v xmllint").empty())
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    // The process id keeps test processes that run at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("norva-xml-oracle-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<Document> docs = corpus();
    // The stream is a temporary and closes at the end of the statement, so every file is complete
    // before xmllint starts.
    for (const Document& d : docs)
        std::ofstream(dir / d.name, std::ios::binary) << d.bytes;
    // One shell command checks all files, up to four at a time. Results arrive in no fixed order,
    // so each line carries its file name along with the exit status.
    const std::string listing = testsupport::commandOutput(
        "cd '" + dir.string() +
        "' && ls | xargs -P 4 -I{} sh -c 'xmllint --noout --nonet \"{}\" >/dev/null 2>&1; echo \"{} $?\"'");
    // The verdicts are already in memory, so the files can go before any check has a chance to end
    // the test.
    fs::remove_all(dir);
    std::map<std::string, int> xmllint;
    std::istringstream lines(listing);
    std::string name;
    int rc = 0;
    // Reading by whitespace works because document names contain none.
    while (lines >> name >> rc)
        xmllint[name] = rc;
    // Catches a document that was not reported, and also two documents sharing a name, which would
    // leave the map smaller than the list.
    ASSERT_EQ(xmllint.size(), docs.size());

    std::set<std::string> divergent;
    for (const Document& d : docs) {
        // Only acceptance is compared: an exit status of 0 against an error code of 0. The two
        // programs number their errors differently.
        const bool theyAccept = xmllint[d.name] == 0;
        const int code = ourVerdict(d.bytes);
        const bool weAccept = code == 0;
        // Recorded before the skip below, because the last loop needs to know which listed
        // documents really differ.
        if (theyAccept != weAccept)
            divergent.insert(d.name);
        if (divergesByDesign(d.name))
            continue;
        // A non-fatal check, so one run reports every disagreement.
        EXPECT_EQ(weAccept, theyAccept)
            << d.name << ": our code " << code << ", xmllint exit " << xmllint[d.name];
    }
    // Every listed divergence still shows in at least one document.
    for (const auto& [prefix, reason] : kDivergences) {
        if (reason.empty())
            continue;
        // Fails when an entry of the table no longer matches any real difference, which keeps
        // stale exceptions from hiding later changes.
        bool seen = false;
        for (const std::string& n : divergent)
            seen = seen || n.rfind(prefix, 0) == 0;
        EXPECT_TRUE(seen) << prefix << " no longer diverges: " << reason;
    }
}

// The value of the root element's attribute "b" as this parser reports it.
class RootAttributeParser : public LMXML::CXMLParser
{
public:
    RootAttributeParser() : CXMLParser(0, nullptr) { SetExpandInternalEntities(1); }

    bool seen = false;
    std::string value;

protected:
    void OnStartElement(void*, const char*, const char** atts) override
    {
        // Stops at the first "b" in the document. Later elements cannot overwrite it, and in these
        // samples the root is the only element.
        for (; !seen && *atts; atts += 2) {
            if (std::string(atts[0]) == "b") {
                seen = true;
                // Copies the text into the string, so the value can still be read after the
                // handler has returned.
                value = atts[1];
            }
        }
    }
};

// Attribute values, not only verdicts: a CDATA attribute keeps its spaces whatever the kind of
// its default (none, implied, required or a value), a tokenized one is trimmed and collapsed.
TEST(XmlOracle, AttributeValuesAgreeWithXmllint)
{
    if (testsupport::commandOutput("command -v xmllint").empty())
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    // For ' x\ty  ' the tab becomes a space. A CDATA attribute keeps the rest, giving " x y  ",
    // and a tokenized one gives "x y". In the line-end sample CR LF counts as one space and LF CR
    // as two. In the sample with two declarations the first, CDATA, decides, so all spaces stay.
    const std::vector<Sample> docs = {
        {"cdata-implied", "<!DOCTYPE a [<!ATTLIST a b CDATA #IMPLIED>]><a b=' x\ty  '/>"},
        {"nmtokens-implied", "<!DOCTYPE a [<!ATTLIST a b NMTOKENS #IMPLIED>]><a b=' x\ty  '/>"},
        {"cdata-required", "<!DOCTYPE a [<!ATTLIST a b CDATA #REQUIRED>]><a b=' x\ty  '/>"},
        {"nmtokens-required", "<!DOCTYPE a [<!ATTLIST a b NMTOKENS #REQUIRED>]><a b=' x\ty  '/>"},
        {"cdata-default", "<!DOCTYPE a [<!ATTLIST a b CDATA 'd'>]><a b=' x\ty  '/>"},
        {"enum-required", "<!DOCTYPE a [<!ATTLIST a b (x|y) #REQUIRED>]><a b='  x '/>"},
        {"cdata-line-ends", "<!DOCTYPE a [<!ATTLIST a b CDATA #IMPLIED>]><a b=' x\r\ny\n\r'/>"},
        {"first-declaration-wins", "<!DOCTYPE a [<!ATTLIST a b CDATA #IMPLIED><!ATTLIST a b NMTOKENS 'd'>]>"
                                   "<a b=' x  y '/>"},
        {"undeclared", "<a b=' x\ty  '/>"},
    };
    const fs::path dir =
        fs::temp_directory_path() / ("norva-xml-attribute-oracle-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Sample& d : docs) {
        // Adds the sample's name to each failure message in this round.
        SCOPED_TRACE(d.name);
        const fs::path file = dir / (std::string(d.name) + ".xml");
        std::ofstream(file, std::ios::binary) << d.body;
        // xmllint prints the value and one line end.
        std::string theirs = testsupport::commandOutput("xmllint --nonet --xpath 'string(/a/@b)' '" +
                                                        file.string() + "' 2>/dev/null");
        // Error output is discarded, so an empty result is the only sign that xmllint failed. The
        // check also guards pop_back, which needs a non-empty string.
        ASSERT_FALSE(theirs.empty());
        // Removes exactly one character. Trimming more would eat the trailing spaces that the
        // CDATA samples are about.
        theirs.pop_back();
        RootAttributeParser parser;
        ASSERT_NE(parser.Parse(d.body.data(), static_cast<int>(d.body.size()), 1), 0)
            << parser.GetErrorCode();
        // Tells an attribute that was never reported from one with an empty value, which the
        // comparison alone could not do.
        ASSERT_TRUE(parser.seen);
        EXPECT_EQ(parser.value, theirs);
    }
    fs::remove_all(dir);
}

}  // namespace
