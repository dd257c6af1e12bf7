// Writes the fuzzer's seed corpus into the folder given on the command line: one file per
// document, the first byte being the fuzzer's option byte.

#include <fstream>
#include <string>
#include <vector>

namespace {

// Widens text to little-endian UTF-16 by putting a zero byte after each character, so "<" becomes
// 3C 00. This holds for ASCII only, and the byte order mark is left to the caller.
std::string utf16le(const std::string& ascii)
{
    std::string out;
    // The braces build a string of exactly two characters; a C string would end at the zero byte.
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::vector<std::string> docs = {
        "<a/>",
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a b='1' c=\"2\">t&amp;&#65;&#x42;</a>",
        "<!DOCTYPE a [<!ENTITY e 'x<b/>y'><!ENTITY f '&e;&e;'><!ATTLIST a c CDATA 'd' n NMTOKENS #IMPLIED>"
        "<!ELEMENT a (#PCDATA|b)*><!ELEMENT b ((c,d)|e+)?><!NOTATION n SYSTEM 'n'>"
        "<!ENTITY u SYSTEM 'u' NDATA n>]><a n=' x  y '>&f;</a>",
        "<p:a xmlns:p='urn:p' xmlns='urn:d'><b p:x='1' xmlns=''/><p:c/></p:a>",
        "<a><![CDATA[<&]]]></a><!-- c --><?p d?>\r\n",
        "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5</a>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>",
        "\xEF\xBB\xBF<a>x</a>",
        "\xFF\xFE" + utf16le("<?xml version='1.0' encoding='UTF-16'?><a b='x'>y</a>"),
        "<!DOCTYPE a SYSTEM 'a.dtd'><a/>",
        "<!DOCTYPE a [<!ENTITY l0 'lol'><!ENTITY l1 '&l0;&l0;&l0;'><!ENTITY l2 '&l1;&l1;&l1;'>]><a "
        "v='&l2;'>&l2;</a>",
        // Parameter-structure texts for the tree mode.
        "<VSTPluginProperties><VSTParametersStructure id='WXYZ'/><VSTParametersStructure name='S'>"
        "<ValueType name='t'><Entry name='a' value='[0,0.5['/><Entry name='b'/></ValueType>"
        "<Template name='T'><Param id='base+2' name='x'/><Param id='base' type='switch'/></Template>"
        "<Group name='g' template='T' values='base=3;o=1'><Param id='0' name='p' intMin='1' "
        "intMax='4'/></Group>"
        "<Param id='7' type='t' defaultValue='0.5' floatStepSmall='0.1' floatStep='0.2' "
        "floatStepLarge='0.5'/>"
        "</VSTParametersStructure></VSTPluginProperties>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><VSTParametersStructure id='ABCD'><Param id=' 2 ' "
        "name='\xE9' canRamp=''/><Group name='Osc'><Param id='1'/></Group></VSTParametersStructure>",
    };
    for (size_t i = 0; i < docs.size(); ++i) {
        // As the fuzzer decodes them: 0x00 is parser mode with chunks of 1 byte, 0x03 adds
        // namespaces and entity expansion, 0x0A has expansion and chunks of 3, 0x80 is tree mode
        // with chunks of 1, and 0xA9 is tree mode with namespaces and chunks of 1 + 10 = 11.
        for (char option : {'\x00', '\x03', '\x0A', '\x80', '\xA9'}) {
            // The stream does not create folders, so the folder must exist. Binary mode keeps the
            // "\r\n" of one document as it is. Where char is signed, the last two options appear
            // in the names as -128 and -87.
            std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(i) + "_" +
                                  std::to_string(int(option)),
                              std::ios::binary);
            // The option goes out as one raw byte, and the string is written by its length, so the
            // zero bytes of the UTF-16 document are kept.
            out << option << docs[i];
        }
    }
    return 0;
}
