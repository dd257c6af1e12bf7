#pragma once

// Name characters of XML 1.0 Appendix B for characters up to U+FFFF, looked up through two page
// tables whose entries select 256-bit rows of one shared bitmap.

namespace LMXML {

// Letters, "_" and ":".
bool IsNameStartChar(unsigned int c);
// Letters, digits, combining characters, extenders, ".", "-", "_" and ":".
bool IsNameCharacter(unsigned int c);
// Allowed in an XML document at all (tab, LF, CR, U+0020 up, no surrogates, no U+FFFE/U+FFFF).
bool IsXmlChar(int c);

}  // namespace LMXML
