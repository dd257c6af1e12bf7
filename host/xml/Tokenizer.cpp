// The scanners of CEncoding: they cut a document's bytes into tokens on top of the
// per-encoding character operations, never allocating, copying or converting.

#include "host/xml/Encoding.h"

#include "host/xml/NameChars.h"

namespace LMXML {

namespace {

// Line ends have classes of their own because several scanners treat them apart from kBtS. Where
// any white space will do, all three classes have to be tested together.
bool isSpaceClass(int cls)
{
    return cls == kBtS || cls == kBtCr || cls == kBtLf;
}

}  // namespace

// Gives the size in bytes of the character whose first unit has class cls. Lead classes carry
// their own size; everything else, malformed units included, counts as one unit of the encoding,
// so a loop that steps by this value moves on whatever it meets.
int CEncoding::CharLength(int cls) const
{
    switch (cls) {
    case kBtLead2:
        return 2;
    case kBtLead3:
        return 3;
    case kBtLead4:
        return 4;
    default:
        return m_bytesPerChar;
    }
}

// Judges by class alone and accepts every lead class without asking IsNameChar. That is enough to
// find the end of a name that CheckName has already accepted, but not to validate new input.
bool CEncoding::IsNameClass(int cls) const
{
    switch (cls) {
    case kBtNmstrt:
    case kBtColon:
    case kBtHex:
    case kBtDigit:
    case kBtName:
    case kBtMinus:
    case kBtNonAscii:
    case kBtLead2:
    case kBtLead3:
    case kBtLead4:
        return true;
    default:
        return false;
    }
}

// Whether the character at p belongs in a name (as its first character when start is set).
CEncoding::CharCheck CEncoding::CheckName(const char* p, const char* end, bool start, int& length) const
{
    int cls = ByteClass(p);
    // The length is set before the verdict, so it is filled in for each result; the scanners step
    // by it only after kIsName.
    length = CharLength(cls);
    switch (cls) {
    case kBtLead2:
    case kBtLead3:
    case kBtLead4:
        // The length test has to come first, because the checks below are given the full character
        // and its last bytes may not have arrived yet.
        if (end - p < length)
            return kCut;
        if (IsInvalid(p, length))
            return kBad;
        return (start ? IsNameStart(p, length) : IsNameChar(p, length)) ? kIsName : kNotName;
    case kBtNonAscii:
        return (start ? IsNonAsciiNameStart(p) : IsNonAsciiNameChar(p)) ? kIsName : kNotName;
    case kBtNmstrt:
    case kBtColon:
    case kBtHex:
        return kIsName;
    // These may continue a name but not begin one: "a1" is a name, while "1a" fails at its first
    // character when start is set.
    case kBtDigit:
    case kBtName:
    case kBtMinus:
        return start ? kNotName : kIsName;
    // kBad means the unit is wrong in any position. kNotName only says that the name has ended,
    // which leaves the caller to decide whether the character is a fitting delimiter.
    case kBtNonXml:
    case kBtMalform:
    case kBtTrail:
        return kBad;
    default:
        return kNotName;
    }
}

// Two-byte encodings scan whole units only.
const char* CEncoding::TrimEnd(const char* ptr, const char* end) const
{
    // With 7 bytes left in a two-byte encoding the scan sees 6. The scanners step by whole units
    // and compare ptr with end for equality, so an odd end would be stepped over. A lone byte
    // leaves an empty range, which callers report as partial.
    if (m_bytesPerChar > 1 && ((end - ptr) & 1))
        --end;
    return end;
}

// Picks the scanner for the parser's state: 0 prolog, 1 content, 2 CDATA section. The scanners
// keep nothing between calls, so after a partial result the same token has to be scanned again
// from its start with more data. On kTokInvalid, next points at the place to blame; on
// kTokPartial, kTokPartialChar and kTokNone it is not written.
int CEncoding::ScanToken(int state, const char* ptr, const char* end, const char** next) const
{
    switch (state) {
    case 0:
        return ScanProlog(ptr, end, next);
    case 1:
        return ScanContent(ptr, end, next);
    case 2:
        return ScanCdataSection(ptr, end, next);
    default:
        return kTokNone;
    }
}

// Cuts an attribute value (0) or an entity value (1) into pieces. Unlike the three token scanners,
// these two do not trim the end, so the range has to hold whole units.
int CEncoding::ScanLiteral(int kind, const char* ptr, const char* end, const char** next) const
{
    switch (kind) {
    case 0:
        return ScanAttributeValue(ptr, end, next);
    case 1:
        return ScanEntityValue(ptr, end, next);
    default:
        return kTokNone;
    }
}

// ---------------------------------------------------------------------------------------------
// Markup shared by the prolog and the content

// After "<!-".
int CEncoding::ScanComment(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    if (ptr == end)
        return kTokPartial;
    // The caller has consumed just one hyphen, so "<!-x" is rejected here at the "x".
    if (!CharIs(ptr, '-')) {
        *next = ptr;
        return kTokInvalid;
    }
    ptr += bpc;
    while (ptr < end) {
        int cls = ByteClass(ptr);
        switch (cls) {
        case kBtLead2:
        case kBtLead3:
        case kBtLead4: {
            int n = CharLength(cls);
            // A character cut by the data end is reported apart from a bad one, since more data
            // may complete it. The size has to be checked before IsInvalid is handed all its
            // bytes.
            if (end - ptr < n)
                return kTokPartialChar;
            if (IsInvalid(ptr, n)) {
                *next = ptr;
                return kTokInvalid;
            }
            ptr += n;
            break;
        }
        case kBtNonXml:
        case kBtMalform:
        case kBtTrail:
            *next = ptr;
            return kTokInvalid;
        // A single hyphen is plain text, and the character after it goes back to the loop. Two
        // hyphens must be followed by ">", so "a-b" passes while "a--b" is invalid at the "b".
        case kBtMinus:
            ptr += bpc;
            if (ptr == end)
                return kTokPartial;
            if (CharIs(ptr, '-')) {
                ptr += bpc;
                if (ptr == end)
                    return kTokPartial;
                if (!CharIs(ptr, '>')) {
                    *next = ptr;
                    return kTokInvalid;
                }
                *next = ptr + bpc;
                return kTokComment;
            }
            break;
        default:
            ptr += bpc;
            break;
        }
    }
    return kTokPartial;
}

// "xml" in lower case is the XML declaration; in any other mix of cases it is invalid.
int CEncoding::CheckPiTarget(const char* ptr, const char* end) const
{
    const int bpc = m_bytesPerChar;
    // The range is measured in bytes, so a three-letter target takes 6 of them in a two-byte
    // encoding. Longer names such as "xml-stylesheet" leave here as ordinary targets.
    if (end - ptr != 3 * bpc)
        return kTokPi;
    bool upper = false;
    const char lower[] = "xml";
    for (int i = 0; i < 3; ++i, ptr += bpc) {
        int c = AsciiValue(ptr);
        if (c == lower[i])
            continue;
        // Upper-case ASCII letters lie 32 below the lower-case ones: 'x' is 120 and 'X' is 88.
        // "xMl" therefore sets upper and ends as invalid, while "Xsl" returns kTokPi at its second
        // letter, whatever the case of the first.
        if (c == lower[i] - 32)
            upper = true;
        else
            return kTokPi;
    }
    return upper ? kTokInvalid : kTokXmlDecl;
}

// After "<?".
int CEncoding::ScanPi(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    // The start of the target is kept because its spelling can be judged only once its end is
    // known, and because an invalid target is reported at its first character.
    const char* target = ptr;
    if (ptr == end)
        return kTokPartial;
    int n = 0;
    switch (CheckName(ptr, end, true, n)) {
    case kIsName:
        break;
    case kCut:
        return kTokPartialChar;
    default:
        *next = ptr;
        return kTokInvalid;
    }
    ptr += n;
    while (ptr < end) {
        switch (CheckName(ptr, end, false, n)) {
        case kIsName:
            ptr += n;
            continue;
        case kCut:
            return kTokPartialChar;
        case kBad:
            *next = ptr;
            return kTokInvalid;
        case kNotName:
            break;
        }
        int cls = ByteClass(ptr);
        // ptr stands just past the target at this point. The verdict has to be taken now, since
        // the branches below move ptr on into the body and return tok only when they reach "?>".
        int tok = CheckPiTarget(target, ptr);
        if (isSpaceClass(cls)) {
            if (tok == kTokInvalid) {
                *next = target;
                return kTokInvalid;
            }
            ptr += bpc;
            while (ptr < end) {
                int c = ByteClass(ptr);
                switch (c) {
                case kBtLead2:
                case kBtLead3:
                case kBtLead4: {
                    int len = CharLength(c);
                    if (end - ptr < len)
                        return kTokPartialChar;
                    if (IsInvalid(ptr, len)) {
                        *next = ptr;
                        return kTokInvalid;
                    }
                    ptr += len;
                    break;
                }
                case kBtNonXml:
                case kBtMalform:
                case kBtTrail:
                    *next = ptr;
                    return kTokInvalid;
                case kBtQuest:
                    ptr += bpc;
                    if (ptr == end)
                        return kTokPartial;
                    if (CharIs(ptr, '>')) {
                        *next = ptr + bpc;
                        return tok;
                    }
                    break;
                default:
                    ptr += bpc;
                    break;
                }
            }
            return kTokPartial;
        }
        if (cls == kBtQuest) {
            if (tok == kTokInvalid) {
                *next = target;
                return kTokInvalid;
            }
            // Without white space after the target, the only thing allowed is the closing "?>";
            // "<?a?b" falls through to the invalid result below.
            ptr += bpc;
            if (ptr == end)
                return kTokPartial;
            if (CharIs(ptr, '>')) {
                *next = ptr + bpc;
                return tok;
            }
        }
        *next = ptr;
        return kTokInvalid;
    }
    return kTokPartial;
}

// After "&".
int CEncoding::ScanRef(const char* ptr, const char* end, const char** next) const
{
    if (ptr == end)
        return kTokPartial;
    // A number sign can't start a name, so the two kinds of reference part here, before the name
    // check would reject it.
    if (CharIs(ptr, '#'))
        return ScanCharRef(ptr + m_bytesPerChar, end, next);
    int n = 0;
    switch (CheckName(ptr, end, true, n)) {
    case kIsName:
        break;
    case kCut:
        return kTokPartialChar;
    default:
        *next = ptr;
        return kTokInvalid;
    }
    ptr += n;
    while (ptr < end) {
        switch (CheckName(ptr, end, false, n)) {
        case kIsName:
            ptr += n;
            continue;
        case kCut:
            return kTokPartialChar;
        case kBad:
            *next = ptr;
            return kTokInvalid;
        case kNotName:
            break;
        }
        // The name must run right up to the semicolon: "&a b;" is invalid at the space. Predefined
        // names such as "amp" give kTokEntityRef as well; PredefinedEntityName tells them apart.
        if (CharIs(ptr, ';')) {
            *next = ptr + m_bytesPerChar;
            return kTokEntityRef;
        }
        *next = ptr;
        return kTokInvalid;
    }
    return kTokPartial;
}

// After "&#".
int CEncoding::ScanCharRef(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    if (ptr == end)
        return kTokPartial;
    // Only a lower-case x announces hexadecimal digits. "&#X41;" goes on as decimal and fails at
    // the "X".
    bool hex = CharIs(ptr, 'x');
    if (hex) {
        ptr += bpc;
        if (ptr == end)
            return kTokPartial;
    }
    auto isDigit = [&](const char* p) {
        int cls = ByteClass(p);
        return cls == kBtDigit || (hex && cls == kBtHex);
    };
    // At least one digit is required, so "&#;" and "&#x;" are both invalid at the semicolon. The
    // size of the number is not looked at: "&#xD800;" passes as a token, and CharRefNumber turns
    // it down later.
    if (!isDigit(ptr)) {
        *next = ptr;
        return kTokInvalid;
    }
    for (ptr += bpc; ptr < end; ptr += bpc) {
        if (isDigit(ptr))
            continue;
        if (CharIs(ptr, ';')) {
            *next = ptr + bpc;
            return kTokCharRef;
        }
        *next = ptr;
        return kTokInvalid;
    }
    return kTokPartial;
}

// ---------------------------------------------------------------------------------------------
// Prolog

// After "<!".
int CEncoding::ScanDecl(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    if (ptr == end)
        return kTokPartial;
    int cls = ByteClass(ptr);
    if (cls == kBtMinus)
        return ScanComment(ptr + bpc, end, next);
    // The keyword of a conditional section is not read here; the token covers "<![" alone and the
    // rest is scanned as further prolog tokens.
    if (cls == kBtLsqb) {
        *next = ptr + bpc;
        return kTokCondSectOpen;
    }
    // The letters A to F and a to f have the class kBtHex, so both classes are needed to accept a
    // keyword such as "DOCTYPE". Digits, hyphens and letters outside ASCII are refused.
    if (cls != kBtNmstrt && cls != kBtHex) {
        *next = ptr;
        return kTokInvalid;
    }
    for (ptr += bpc; ptr < end; ptr += bpc) {
        cls = ByteClass(ptr);
        if (cls == kBtNmstrt || cls == kBtHex)
            continue;
        if (cls == kBtPercnt) {
            // What a percent sign means depends on the unit after it, so that unit must be present
            // before anything is decided.
            if (ptr + bpc >= end)
                return kTokPartial;
            int after = ByteClass(ptr + bpc);
            // A percent sign touching the keyword has to begin a parameter entity reference.
            // "<!ENTITY% x" is invalid, while in "<!ENTITY % x" the space ends the keyword first.
            // When a reference does follow, next stays on the percent sign so that the next call
            // scans it whole.
            if (isSpaceClass(after) || after == kBtPercnt) {
                *next = ptr;
                return kTokInvalid;
            }
            *next = ptr;
            return kTokDeclOpen;
        }
        if (isSpaceClass(cls)) {
            *next = ptr;
            return kTokDeclOpen;
        }
        *next = ptr;
        return kTokInvalid;
    }
    return kTokPartial;
}

// After "%" in the prolog.
int CEncoding::ScanPercent(const char* ptr, const char* end, const char** next) const
{
    if (ptr == end)
        return kTokPartial;
    int cls = ByteClass(ptr);
    // A percent sign that stands alone, as in "<!ENTITY % x", is a token of its own, and next
    // stays just after it. In the prolog this is legal; ScanEntityValue turns the same result into
    // an error.
    if (isSpaceClass(cls) || cls == kBtPercnt) {
        *next = ptr;
        return kTokPercent;
    }
    int n = 0;
    switch (CheckName(ptr, end, true, n)) {
    case kIsName:
        break;
    case kCut:
        return kTokPartialChar;
    default:
        *next = ptr;
        return kTokInvalid;
    }
    ptr += n;
    while (ptr < end) {
        switch (CheckName(ptr, end, false, n)) {
        case kIsName:
            ptr += n;
            continue;
        case kCut:
            return kTokPartialChar;
        case kBad:
            *next = ptr;
            return kTokInvalid;
        case kNotName:
            break;
        }
        // The reference needs its semicolon, which is included in the token; a name that ends in
        // any other way is invalid at that character.
        if (CharIs(ptr, ';')) {
            *next = ptr + m_bytesPerChar;
            return kTokParamEntityRef;
        }
        *next = ptr;
        return kTokInvalid;
    }
    return kTokPartial;
}

// After "#" in the prolog.
int CEncoding::ScanPoundName(const char* ptr, const char* end, const char** next) const
{
    if (ptr == end)
        return kTokPartial;
    int n = 0;
    switch (CheckName(ptr, end, true, n)) {
    case kIsName:
        break;
    case kCut:
        return kTokPartialChar;
    default:
        *next = ptr;
        return kTokInvalid;
    }
    ptr += n;
    while (ptr < end) {
        switch (CheckName(ptr, end, false, n)) {
        case kIsName:
            ptr += n;
            continue;
        case kCut:
            return kTokPartialChar;
        case kBad:
            *next = ptr;
            return kTokInvalid;
        case kNotName:
            break;
        }
        int cls = ByteClass(ptr);
        // Covers what may follow names such as "#PCDATA" or "#IMPLIED". The delimiter is left for
        // the next call, so "#PCDATA)" gives the name first and then the closing parenthesis.
        // Anything else touching the name, such as an asterisk, is invalid.
        if (isSpaceClass(cls) || cls == kBtGt || cls == kBtPercnt || cls == kBtRpar || cls == kBtVerbar) {
            *next = ptr;
            return kTokPoundName;
        }
        *next = ptr;
        return kTokInvalid;
    }
    return kTokPartial;
}

// After the opening quote of a literal.
int CEncoding::ScanLit(int open, const char* ptr, const char* end, const char** next) const
{
    while (ptr < end) {
        int cls = ByteClass(ptr);
        switch (cls) {
        case kBtLead2:
        case kBtLead3:
        case kBtLead4: {
            int n = CharLength(cls);
            if (end - ptr < n)
                return kTokPartialChar;
            if (IsInvalid(ptr, n)) {
                *next = ptr;
                return kTokInvalid;
            }
            ptr += n;
            break;
        }
        case kBtNonXml:
        case kBtMalform:
        case kBtTrail:
            *next = ptr;
            return kTokInvalid;
        case kBtQuot:
        case kBtApos:
            // The quote is consumed before its kind is compared, so an apostrophe inside a
            // double-quoted literal is simply text.
            ptr += m_bytesPerChar;
            if (cls != open)
                break;
            // The literal is accepted only together with a look at the next character. A closing
            // quote at the very end of the data is therefore partial, and "a" followed directly by
            // a letter is invalid at that letter. The follower itself is not consumed.
            if (ptr == end)
                return kTokPartial;
            cls = ByteClass(ptr);
            if (isSpaceClass(cls) || cls == kBtGt || cls == kBtPercnt || cls == kBtLsqb) {
                *next = ptr;
                return kTokLiteral;
            }
            *next = ptr;
            return kTokInvalid;
        default:
            ptr += m_bytesPerChar;
            break;
        }
    }
    return kTokPartial;
}

int CEncoding::ScanProlog(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    if (ptr >= end)
        return kTokNone;
    // The emptiness test above comes before the trimming on purpose: one byte of a two-byte unit
    // has to count as partial, not as no data.
    end = TrimEnd(ptr, end);
    if (ptr == end)
        return kTokPartial;
    int cls = ByteClass(ptr);
    switch (cls) {
    case kBtQuot:
    case kBtApos:
        return ScanLit(cls, ptr + bpc, end, next);
    case kBtLt: {
        ptr += bpc;
        if (ptr == end)
            return kTokPartial;
        switch (ByteClass(ptr)) {
        case kBtExcl:
            return ScanDecl(ptr + bpc, end, next);
        case kBtQuest:
            return ScanPi(ptr + bpc, end, next);
        // A name after "<" is the root element's start tag, which ends the prolog. next goes back
        // to the "<" so that content scanning can read the whole tag from its beginning.
        case kBtNmstrt:
        case kBtHex:
        case kBtNonAscii:
        case kBtLead2:
        case kBtLead3:
        case kBtLead4:
            *next = ptr - bpc;
            return kTokInstanceStart;
        default:
            *next = ptr;
            return kTokInvalid;
        }
    }
    case kBtCr:
        // This CR may be the first half of a CR LF pair whose second half has not arrived, so it
        // gets a token of its own with next at the end of the data.
        if (ptr + bpc == end) {
            *next = end;
            return kTokTrailingCr;
        }
        [[fallthrough]];
    case kBtS:
    case kBtLf:
        for (ptr += bpc; ptr < end; ptr += bpc) {
            int c = ByteClass(ptr);
            if (c == kBtS || c == kBtLf)
                continue;
            // A CR that is the last unit is left out of the run for the same reason. For LF CR at
            // the data end, the token covers the LF alone and the next call meets the CR by
            // itself.
            if (c == kBtCr && ptr + bpc != end)
                continue;
            break;
        }
        *next = ptr;
        return kTokPrologS;
    case kBtPercnt:
        return ScanPercent(ptr + bpc, end, next);
    case kBtComma:
        *next = ptr + bpc;
        return kTokComma;
    case kBtLsqb:
        *next = ptr + bpc;
        return kTokOpenBracket;
    case kBtRsqb:
        // "]" closes the internal subset and "]]>" closes a conditional section, so one or two
        // more units must be seen first. If they don't form "]]>", the token is the first bracket
        // alone and the second one is scanned again.
        ptr += bpc;
        if (ptr == end)
            return kTokPartial;
        if (CharIs(ptr, ']')) {
            if (ptr + bpc == end)
                return kTokPartial;
            if (CharIs(ptr + bpc, '>')) {
                *next = ptr + 2 * bpc;
                return kTokCondSectClose;
            }
        }
        *next = ptr;
        return kTokCloseBracket;
    case kBtLpar:
        *next = ptr + bpc;
        return kTokOpenParen;
    case kBtRpar:
        // An occurrence sign belongs to the parenthesis only when it touches it: ")*" is one
        // token. Otherwise the follower must be one of the listed delimiters and stays unread.
        ptr += bpc;
        if (ptr == end)
            return kTokPartial;
        switch (ByteClass(ptr)) {
        case kBtAst:
            *next = ptr + bpc;
            return kTokCloseParenAsterisk;
        case kBtQuest:
            *next = ptr + bpc;
            return kTokCloseParenQuestion;
        case kBtPlus:
            *next = ptr + bpc;
            return kTokCloseParenPlus;
        case kBtS:
        case kBtCr:
        case kBtLf:
        case kBtGt:
        case kBtComma:
        case kBtVerbar:
        case kBtRpar:
            *next = ptr;
            return kTokCloseParen;
        default:
            *next = ptr;
            return kTokInvalid;
        }
    case kBtVerbar:
        *next = ptr + bpc;
        return kTokOr;
    case kBtGt:
        *next = ptr + bpc;
        return kTokDeclClose;
    case kBtNum:
        return ScanPoundName(ptr + bpc, end, next);
    default:
        break;
    }
    int n = 0;
    int tok = kTokName;
    switch (CheckName(ptr, end, true, n)) {
    case kIsName:
        break;
    case kCut:
        return kTokPartialChar;
    case kBad:
        *next = ptr;
        return kTokInvalid;
    case kNotName:
        // A character that can continue a name but not start it, such as a digit, makes the token
        // a name token: "1a" is kTokNmtoken. If it can do neither, it is invalid.
        if (CheckName(ptr, end, false, n) != kIsName) {
            *next = ptr;
            return kTokInvalid;
        }
        tok = kTokNmtoken;
        break;
    }
    ptr += n;
    while (ptr < end) {
        switch (CheckName(ptr, end, false, n)) {
        case kIsName:
            ptr += n;
            continue;
        case kCut:
            return kTokPartialChar;
        case kBad:
            *next = ptr;
            return kTokInvalid;
        case kNotName:
            break;
        }
        cls = ByteClass(ptr);
        switch (cls) {
        case kBtS:
        case kBtCr:
        case kBtLf:
        case kBtGt:
        case kBtLsqb:
        case kBtPercnt:
        case kBtRpar:
        case kBtComma:
        case kBtVerbar:
            *next = ptr;
            return tok;
        // The sign is taken into the token, so "item+" comes back whole as kTokNamePlus.
        // Occurrence signs belong to element names in content models, so "1a+" is invalid at the
        // plus.
        case kBtQuest:
        case kBtAst:
        case kBtPlus:
            if (tok == kTokNmtoken) {
                *next = ptr;
                return kTokInvalid;
            }
            *next = ptr + bpc;
            return cls == kBtQuest ? kTokNameQuestion : cls == kBtAst ? kTokNameAsterisk : kTokNamePlus;
        default:
            *next = ptr;
            return kTokInvalid;
        }
    }
    // A name that touches the end of the data may still go on, so it is partial even if every
    // character so far was good.
    return kTokPartial;
}

// ---------------------------------------------------------------------------------------------
// Content

// After "<![".
int CEncoding::ScanCdataOpen(const char* ptr, const char* end, const char** next) const
{
    for (const char* s = "CDATA["; *s; ++s, ptr += m_bytesPerChar) {
        // Comparing one unit at a time tells short data from wrong data: "<![CDA" is partial,
        // while "<![CDX" is invalid at the "X" without waiting for more.
        if (ptr == end)
            return kTokPartial;
        if (!CharIs(ptr, *s)) {
            *next = ptr;
            return kTokInvalid;
        }
    }
    *next = ptr;
    return kTokCdataSectionOpen;
}

// After "</".
int CEncoding::ScanEndTag(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    if (ptr == end)
        return kTokPartial;
    int n = 0;
    switch (CheckName(ptr, end, true, n)) {
    case kIsName:
        break;
    case kCut:
        return kTokPartialChar;
    default:
        *next = ptr;
        return kTokInvalid;
    }
    ptr += n;
    while (ptr < end) {
        switch (CheckName(ptr, end, false, n)) {
        case kIsName:
            ptr += n;
            continue;
        case kCut:
            return kTokPartialChar;
        case kBad:
            *next = ptr;
            return kTokInvalid;
        case kNotName:
            break;
        }
        // Space is allowed after the name but not before it: "</a >" passes, and "</ a>" has
        // already failed the name check. Whether the name fits the open element is not examined
        // here.
        while (ptr < end && isSpaceClass(ByteClass(ptr)))
            ptr += bpc;
        if (ptr == end)
            return kTokPartial;
        if (CharIs(ptr, '>')) {
            *next = ptr + bpc;
            return kTokEndTag;
        }
        *next = ptr;
        return kTokInvalid;
    }
    return kTokPartial;
}

// At the first attribute name of a start tag.
int CEncoding::ScanAtts(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    // Each round takes one attribute and begins with ptr on the first character of its name.
    // Repeated names are not noticed here; the loop checks form alone.
    for (;;) {
        int n = 0;
        switch (CheckName(ptr, end, true, n)) {
        case kIsName:
            break;
        case kCut:
            return kTokPartialChar;
        default:
            *next = ptr;
            return kTokInvalid;
        }
        ptr += n;
        for (;;) {
            if (ptr == end)
                return kTokPartial;
            CharCheck check = CheckName(ptr, end, false, n);
            if (check == kIsName) {
                ptr += n;
                continue;
            }
            if (check == kCut)
                return kTokPartialChar;
            if (check == kBad) {
                *next = ptr;
                return kTokInvalid;
            }
            break;
        }
        // White space may stand on both sides of the equals sign, and after each skip the end has
        // to be tested before the next unit is read.
        while (ptr < end && isSpaceClass(ByteClass(ptr)))
            ptr += bpc;
        if (ptr == end)
            return kTokPartial;
        if (!CharIs(ptr, '=')) {
            *next = ptr;
            return kTokInvalid;
        }
        ptr += bpc;
        while (ptr < end && isSpaceClass(ByteClass(ptr)))
            ptr += bpc;
        if (ptr == end)
            return kTokPartial;
        int open = ByteClass(ptr);
        if (open != kBtQuot && open != kBtApos) {
            *next = ptr;
            return kTokInvalid;
        }
        ptr += bpc;
        for (;;) {
            if (ptr == end)
                return kTokPartial;
            int cls = ByteClass(ptr);
            // The opening quote's class is compared before the switch, so the other kind of quote
            // falls to the default branch and counts as text.
            if (cls == open)
                break;
            switch (cls) {
            case kBtLead2:
            case kBtLead3:
            case kBtLead4: {
                int len = CharLength(cls);
                if (end - ptr < len)
                    return kTokPartialChar;
                if (IsInvalid(ptr, len)) {
                    *next = ptr;
                    return kTokInvalid;
                }
                ptr += len;
                break;
            }
            case kBtNonXml:
            case kBtMalform:
            case kBtTrail:
            // A literal "<" is not allowed in an attribute value, so it shares the fate of
            // malformed units.
            case kBtLt:
                *next = ptr;
                return kTokInvalid;
            case kBtAmp: {
                // ScanRef writes straight into ptr. On success that places it after the semicolon
                // and the value goes on from there; on kTokInvalid it marks the bad character,
                // which is passed on through next. For partial results ptr is untouched and next
                // stays unwritten.
                int tok = ScanRef(ptr + bpc, end, &ptr);
                if (tok <= 0) {
                    if (tok == kTokInvalid)
                        *next = ptr;
                    return tok;
                }
                break;
            }
            default:
                ptr += bpc;
                break;
            }
        }
        ptr += bpc;
        if (ptr == end)
            return kTokPartial;
        // Remembers whether space followed the value, because a further attribute needs it while
        // the end of the tag does not: a="1"> is fine, but a="1"b="2" is invalid at the "b".
        bool spaced = false;
        while (ptr < end && isSpaceClass(ByteClass(ptr))) {
            ptr += bpc;
            spaced = true;
        }
        if (ptr == end)
            return kTokPartial;
        int cls = ByteClass(ptr);
        if (cls == kBtGt) {
            *next = ptr + bpc;
            return kTokStartTagWithAtts;
        }
        if (cls == kBtSol) {
            ptr += bpc;
            if (ptr == end)
                return kTokPartial;
            if (!CharIs(ptr, '>')) {
                *next = ptr;
                return kTokInvalid;
            }
            *next = ptr + bpc;
            return kTokEmptyElementWithAtts;
        }
        if (!spaced) {
            *next = ptr;
            return kTokInvalid;
        }
    }
}

// After "<" in content.
int CEncoding::ScanLt(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    if (ptr == end)
        return kTokPartial;
    switch (ByteClass(ptr)) {
    case kBtExcl:
        ptr += bpc;
        if (ptr == end)
            return kTokPartial;
        // In content only a comment or a CDATA section may follow "<!"; declarations such as
        // "<!ELEMENT" belong to the prolog and are invalid here.
        if (CharIs(ptr, '-'))
            return ScanComment(ptr + bpc, end, next);
        if (CharIs(ptr, '['))
            return ScanCdataOpen(ptr + bpc, end, next);
        *next = ptr;
        return kTokInvalid;
    case kBtQuest:
        return ScanPi(ptr + bpc, end, next);
    case kBtSol:
        return ScanEndTag(ptr + bpc, end, next);
    default:
        break;
    }
    int n = 0;
    switch (CheckName(ptr, end, true, n)) {
    case kIsName:
        break;
    case kCut:
        return kTokPartialChar;
    default:
        *next = ptr;
        return kTokInvalid;
    }
    ptr += n;
    while (ptr < end) {
        switch (CheckName(ptr, end, false, n)) {
        case kIsName:
            ptr += n;
            continue;
        case kCut:
            return kTokPartialChar;
        case kBad:
            *next = ptr;
            return kTokInvalid;
        case kNotName:
            break;
        }
        int cls = ByteClass(ptr);
        if (isSpaceClass(cls)) {
            // Space after the element name may lead to attributes or merely to the end of the tag.
            // cls is read again after the skip, so "<a >" and "<a />" reach the same tests as
            // "<a>" and "<a/>" and count as having no attributes.
            while (ptr < end && isSpaceClass(ByteClass(ptr)))
                ptr += bpc;
            if (ptr == end)
                return kTokPartial;
            cls = ByteClass(ptr);
            if (cls != kBtGt && cls != kBtSol)
                return ScanAtts(ptr, end, next);
        }
        if (cls == kBtGt) {
            *next = ptr + bpc;
            return kTokStartTagNoAtts;
        }
        if (cls == kBtSol) {
            ptr += bpc;
            if (ptr == end)
                return kTokPartial;
            if (!CharIs(ptr, '>')) {
                *next = ptr;
                return kTokInvalid;
            }
            *next = ptr + bpc;
            return kTokEmptyElementNoAtts;
        }
        *next = ptr;
        return kTokInvalid;
    }
    return kTokPartial;
}

// A run of data characters from ptr; stops before markup, line ends, bad or cut characters,
// and "]" or "]]" at the data end. "]]>" makes the run invalid at the ">".
int CEncoding::ScanDataChars(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    while (ptr < end) {
        int cls = ByteClass(ptr);
        switch (cls) {
        case kBtLead2:
        case kBtLead3:
        case kBtLead4: {
            int n = CharLength(cls);
            // A bad or cut character ends the run without failing it, so the good text in front is
            // delivered first. The next ScanContent call then starts on that character and reports
            // it. Since ScanContent takes one character before calling here, a run that stops at
            // once is still not empty.
            if (end - ptr < n || IsInvalid(ptr, n)) {
                *next = ptr;
                return kTokDataChars;
            }
            ptr += n;
            break;
        }
        case kBtRsqb:
            // A bracket at the data end might open "]]>", so it is held back: "ab]" gives "ab",
            // and the next call returns kTokTrailingRsqb for the bracket.
            if (ptr + bpc == end) {
                *next = ptr;
                return kTokDataChars;
            }
            if (CharIs(ptr + bpc, ']')) {
                if (ptr + 2 * bpc == end) {
                    *next = ptr;
                    return kTokDataChars;
                }
                if (CharIs(ptr + 2 * bpc, '>')) {
                    *next = ptr + 2 * bpc;
                    return kTokInvalid;
                }
            }
            // Only one bracket is stepped over, even when two were seen. In "]]]>" the check is
            // thus repeated at the second bracket, where the forbidden sequence is found.
            ptr += bpc;
            break;
        case kBtAmp:
        case kBtLt:
        case kBtNonXml:
        case kBtMalform:
        case kBtTrail:
        case kBtCr:
        case kBtLf:
            *next = ptr;
            return kTokDataChars;
        default:
            ptr += bpc;
            break;
        }
    }
    *next = ptr;
    return kTokDataChars;
}

int CEncoding::ScanContent(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    if (ptr >= end)
        return kTokNone;
    end = TrimEnd(ptr, end);
    if (ptr == end)
        return kTokPartial;
    int cls = ByteClass(ptr);
    switch (cls) {
    case kBtLt:
        return ScanLt(ptr + bpc, end, next);
    case kBtAmp:
        return ScanRef(ptr + bpc, end, next);
    case kBtCr:
        // CR LF is one line end and a lone CR is one too, so the unit after the CR decides how far
        // the token reaches. If that unit is missing, kTokTrailingCr leaves the choice to the
        // caller and next is not set.
        ptr += bpc;
        if (ptr == end)
            return kTokTrailingCr;
        if (ByteClass(ptr) == kBtLf)
            ptr += bpc;
        *next = ptr;
        return kTokDataNewline;
    case kBtLf:
        *next = ptr + bpc;
        return kTokDataNewline;
    case kBtRsqb:
        // The same look ahead as in ScanDataChars, but here the bracket begins the token, so there
        // is no earlier text to deliver and the doubt itself is reported.
        if (ptr + bpc == end)
            return kTokTrailingRsqb;
        if (CharIs(ptr + bpc, ']')) {
            if (ptr + 2 * bpc == end)
                return kTokTrailingRsqb;
            if (CharIs(ptr + 2 * bpc, '>')) {
                *next = ptr + 2 * bpc;
                return kTokInvalid;
            }
        }
        return ScanDataChars(ptr + bpc, end, next);
    case kBtLead2:
    case kBtLead3:
    case kBtLead4: {
        int n = CharLength(cls);
        // At the start of a token a cut or bad character has to be reported as such; in the middle
        // of a run ScanDataChars just stops in front of it.
        if (end - ptr < n)
            return kTokPartialChar;
        if (IsInvalid(ptr, n)) {
            *next = ptr;
            return kTokInvalid;
        }
        return ScanDataChars(ptr + n, end, next);
    }
    case kBtNonXml:
    case kBtMalform:
    case kBtTrail:
        *next = ptr;
        return kTokInvalid;
    default:
        return ScanDataChars(ptr + bpc, end, next);
    }
}

int CEncoding::ScanCdataSection(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    if (ptr >= end)
        return kTokNone;
    end = TrimEnd(ptr, end);
    if (ptr == end)
        return kTokPartial;
    int cls = ByteClass(ptr);
    const char* start = ptr;
    switch (cls) {
    case kBtRsqb:
        ptr += bpc;
        if (ptr == end)
            return kTokPartial;
        if (!CharIs(ptr, ']'))
            break;
        ptr += bpc;
        if (ptr == end)
            return kTokPartial;
        if (!CharIs(ptr, '>')) {
            // Steps back onto the second bracket, since it may itself begin the closing "]]>". For
            // "]]]>" this call returns the first bracket as data, and the next one finds the end
            // of the section.
            ptr -= bpc;
            break;
        }
        *next = ptr + bpc;
        return kTokCdataSectionClose;
    case kBtCr:
        ptr += bpc;
        // Unlike in ScanContent, a CR at the data end is simply partial here, because a section
        // still needs its "]]>" and so more data has to follow.
        if (ptr == end)
            return kTokPartial;
        if (ByteClass(ptr) == kBtLf)
            ptr += bpc;
        *next = ptr;
        return kTokDataNewline;
    case kBtLf:
        *next = ptr + bpc;
        return kTokDataNewline;
    case kBtLead2:
    case kBtLead3:
    case kBtLead4: {
        int n = CharLength(cls);
        if (end - ptr < n)
            return kTokPartialChar;
        if (IsInvalid(ptr, n)) {
            *next = ptr;
            return kTokInvalid;
        }
        ptr += n;
        break;
    }
    case kBtNonXml:
    case kBtMalform:
    case kBtTrail:
        *next = ptr;
        return kTokInvalid;
    default:
        ptr += bpc;
        break;
    }
    (void)start;
    while (ptr < end) {
        cls = ByteClass(ptr);
        switch (cls) {
        case kBtLead2:
        case kBtLead3:
        case kBtLead4: {
            int n = CharLength(cls);
            if (end - ptr < n || IsInvalid(ptr, n)) {
                *next = ptr;
                return kTokDataChars;
            }
            ptr += n;
            break;
        }
        // The run stops at each bracket, so that a possible "]]>" is examined from its first
        // character. "a]b" therefore comes out as two pieces, "a" and "]b".
        case kBtRsqb:
        case kBtCr:
        case kBtLf:
        case kBtNonXml:
        case kBtMalform:
        case kBtTrail:
            *next = ptr;
            return kTokDataChars;
        default:
            ptr += bpc;
            break;
        }
    }
    *next = ptr;
    return kTokDataChars;
}

// ---------------------------------------------------------------------------------------------
// Literals already checked by the start-tag and literal scanning

int CEncoding::ScanAttributeValue(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    if (ptr >= end)
        return kTokNone;
    // Special characters are tokens of their own only at the start; further on they end the run
    // and wait for the next call. "a&b;" gives kTokDataChars for "a" first and then kTokEntityRef.
    const char* start = ptr;
    while (ptr < end) {
        int cls = ByteClass(ptr);
        switch (cls) {
        case kBtLead2:
        case kBtLead3:
        case kBtLead4:
            // The step is limited to what is left, so a character cut by the end of the range
            // can't carry ptr past it. No validity check is made here.
            ptr += end - ptr < CharLength(cls) ? end - ptr : CharLength(cls);
            continue;
        case kBtAmp:
            if (ptr == start)
                return ScanRef(ptr + bpc, end, next);
            *next = ptr;
            return kTokDataChars;
        // Rejected even after good text, which is then not returned. ScanAtts refuses it in start
        // tags already, but ScanLit lets it through in literals of the prolog.
        case kBtLt:
            *next = ptr;
            return kTokInvalid;
        case kBtLf:
            if (ptr == start) {
                *next = ptr + bpc;
                return kTokDataNewline;
            }
            *next = ptr;
            return kTokDataChars;
        case kBtCr:
            if (ptr == start) {
                ptr += bpc;
                if (ptr == end)
                    return kTokTrailingCr;
                if (ByteClass(ptr) == kBtLf)
                    ptr += bpc;
                *next = ptr;
                return kTokDataNewline;
            }
            *next = ptr;
            return kTokDataChars;
        // Each such character makes one token, without joining runs, so the caller sees every
        // single space and can treat it by itself.
        case kBtS:
            if (ptr == start) {
                *next = ptr + bpc;
                return kTokAttributeValueS;
            }
            *next = ptr;
            return kTokDataChars;
        default:
            ptr += bpc;
            break;
        }
    }
    *next = ptr;
    return kTokDataChars;
}

int CEncoding::ScanEntityValue(const char* ptr, const char* end, const char** next) const
{
    const int bpc = m_bytesPerChar;
    if (ptr >= end)
        return kTokNone;
    // Follows the same pattern as ScanAttributeValue, with two differences: "<" and spaces are
    // plain data in an entity value, and the percent sign is special.
    const char* start = ptr;
    while (ptr < end) {
        int cls = ByteClass(ptr);
        switch (cls) {
        case kBtLead2:
        case kBtLead3:
        case kBtLead4:
            ptr += end - ptr < CharLength(cls) ? end - ptr : CharLength(cls);
            continue;
        case kBtAmp:
            if (ptr == start)
                return ScanRef(ptr + bpc, end, next);
            *next = ptr;
            return kTokDataChars;
        case kBtPercnt:
            if (ptr == start) {
                int tok = ScanPercent(ptr + bpc, end, next);
                // ScanPercent allows a lone percent sign for the sake of declarations. In an
                // entity value it has to start a reference, so "50% off" is invalid just after the
                // sign.
                if (tok == kTokPercent) {
                    *next = ptr + bpc;
                    return kTokInvalid;
                }
                return tok;
            }
            *next = ptr;
            return kTokDataChars;
        case kBtLf:
            if (ptr == start) {
                *next = ptr + bpc;
                return kTokDataNewline;
            }
            *next = ptr;
            return kTokDataChars;
        case kBtCr:
            if (ptr == start) {
                ptr += bpc;
                if (ptr == end)
                    return kTokTrailingCr;
                if (ByteClass(ptr) == kBtLf)
                    ptr += bpc;
                *next = ptr;
                return kTokDataNewline;
            }
            *next = ptr;
            return kTokDataChars;
        default:
            ptr += bpc;
            break;
        }
    }
    *next = ptr;
    return kTokDataChars;
}

// ---------------------------------------------------------------------------------------------
// Names, attributes, references

size_t CEncoding::NameLength(const char* ptr) const
{
    // There is no end argument, so the name must be followed by a character outside the name
    // classes, such as the space, "=" or ">" that stopped the scanner. The result is in bytes:
    // "ab" gives 4 in a two-byte encoding.
    const char* start = ptr;
    for (;;) {
        int cls = ByteClass(ptr);
        if (!IsNameClass(cls))
            return static_cast<size_t>(ptr - start);
        ptr += CharLength(cls);
    }
}

bool CEncoding::SameName(const char* a, const char* b) const
{
    // The names are compared as raw bytes, so both have to be in this encoding. Comparing the
    // lengths first keeps "ab" from matching "abc".
    size_t n = NameLength(a);
    if (n != NameLength(b))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool CEncoding::NameMatchesAscii(const char* ptr, const char* end, const char* ascii) const
{
    for (; *ascii; ++ascii, ptr += m_bytesPerChar) {
        if (end - ptr < m_bytesPerChar || !CharIs(ptr, *ascii))
            return false;
    }
    // A match must also end where the name ends: "ENTITY" is not found in "ENTITYX", but it is
    // when a space or the end of the range follows.
    return ptr >= end || !IsNameClass(ByteClass(ptr));
}

const char* CEncoding::SkipS(const char* ptr) const
{
    // The loop has no bound of its own; the text must contain something other than white space
    // further on.
    while (isSpaceClass(ByteClass(ptr)))
        ptr += m_bytesPerChar;
    return ptr;
}

// Lists the attributes of a tag that ScanLt has already accepted: it has no end pointer and relies
// on the closing ">" or "/" outside quotes to stop. The count goes on beyond capacity while only
// the first entries are filled in, so a result larger than capacity tells the caller how much room
// a second call needs.
int CEncoding::GetAtts(const char* ptr, int capacity, XmlAttribute* atts) const
{
    const int bpc = m_bytesPerChar;
    enum
    {
        kOther,
        kInName,
        kInValue
    } state = kInName;
    int count = 0;
    int open = 0;
    XmlAttribute* current = nullptr;
    // ptr stands on the "<", and since the state starts as kInName the element's own name is
    // passed over without being counted as an attribute.
    for (ptr += bpc;;) {
        int cls = ByteClass(ptr);
        if (state == kInValue) {
            if (cls == open) {
                if (current) {
                    current->valueEnd = ptr;
                    // A space right before the closing quote means the value would change under
                    // normalization. The comparison with valuePtr keeps an empty value from
                    // looking at the opening quote instead.
                    if (ptr > current->valuePtr && CharIs(ptr - bpc, ' '))
                        current->normalized = 0;
                }
                state = kOther;
                ptr += bpc;
                continue;
            }
            if (current) {
                if (cls == kBtAmp || cls == kBtCr || cls == kBtLf) {
                    current->normalized = 0;
                } else if (cls == kBtS) {
                    // normalized stays 1 only while each white space character is a single inner
                    // space: "a b" keeps it, while "a  b", " a" or a tab clears it. References and
                    // line ends clear it above.
                    if (!CharIs(ptr, ' ') || ptr == current->valuePtr || CharIs(ptr + bpc, ' '))
                        current->normalized = 0;
                }
            }
            ptr += CharLength(cls);
            continue;
        }
        if (state == kInName) {
            if (IsNameClass(cls)) {
                ptr += CharLength(cls);
                continue;
            }
            // The character that ended the name is not consumed; it goes through the switch below,
            // so a ">" directly after the element name still ends the scan.
            state = kOther;
        }
        switch (cls) {
        case kBtNmstrt:
        case kBtColon:
        case kBtHex:
        case kBtNonAscii:
        case kBtLead2:
        case kBtLead3:
        case kBtLead4:
            // Beyond capacity current is null, so the value that follows is walked through without
            // being recorded.
            current = count < capacity ? &atts[count] : nullptr;
            if (current) {
                current->name = ptr;
                current->normalized = 1;
            }
            ++count;
            state = kInName;
            ptr += CharLength(cls);
            continue;
        case kBtQuot:
        case kBtApos:
            open = cls;
            state = kInValue;
            if (current)
                current->valuePtr = ptr + bpc;
            break;
        case kBtGt:
        case kBtSol:
            return count;
        default:
            break;
        }
        ptr += bpc;
    }
}

int CEncoding::CharRefNumber(const char* ptr) const
{
    const int bpc = m_bytesPerChar;
    // ptr is on the ampersand, so two units skip "&#". The loops below look for the semicolon
    // without a bound, which requires a reference that ScanCharRef has accepted.
    ptr += 2 * bpc;
    int result = 0;
    if (CharIs(ptr, 'x')) {
        for (ptr += bpc; !CharIs(ptr, ';'); ptr += bpc) {
            int c = AsciiValue(ptr);
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
            if (digit < 0)
                return -1;
            // "&#x41;" gives 4 and then 4 * 16 + 1 = 65. Testing the limit after each digit keeps
            // result at or below 0x10FFFF before the next shift, so a long row of digits can't
            // overflow the int.
            result = (result << 4) | digit;
            if (result > 0x10FFFF)
                return -1;
        }
    } else {
        for (; !CharIs(ptr, ';'); ptr += bpc) {
            int c = AsciiValue(ptr);
            if (c < '0' || c > '9')
                return -1;
            result = result * 10 + (c - '0');
            if (result > 0x10FFFF)
                return -1;
        }
    }
    if (result < 256)
        return IsXmlChar(result) ? result : -1;
    // Surrogates and the two noncharacters 0xFFFE and 0xFFFF are not XML characters, so a
    // reference to them gives -1 just like a number out of range.
    if ((result >= 0xD800 && result <= 0xDFFF) || result == 0xFFFE || result == 0xFFFF)
        return -1;
    return result;
}

int CEncoding::PredefinedEntityName(const char* ptr, const char* end) const
{
    struct Entry
    {
        const char* name;
        int c;
    };
    static const Entry kPredefined[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const Entry& entry : kPredefined) {
        const char* p = ptr;
        const char* s = entry.name;
        for (; *s && p < end && CharIs(p, *s); ++s)
            p += m_bytesPerChar;
        // Both must run out together. For "lt" they do; for "ltx" input is left over, and for "l"
        // part of the entry is. The range holds the bare name, without ampersand and semicolon,
        // and 0 means that it is not predefined.
        if (!*s && p == end)
            return entry.c;
    }
    return 0;
}

// Moves pos forward over the given text, adding to what it already holds, so successive ranges
// have to follow on from one another. Columns count characters, not bytes: a three-byte character
// adds 1.
void CEncoding::UpdatePosition(const char* ptr, const char* end, XmlPosition* pos) const
{
    while (ptr < end) {
        int cls = ByteClass(ptr);
        if (cls == kBtLf || cls == kBtCr) {
            ++pos->line;
            pos->column = 0;
            ptr += m_bytesPerChar;
            // CR LF counts as one line end, but only if both lie in the same range.
            if (cls == kBtCr && ptr < end && ByteClass(ptr) == kBtLf)
                ptr += m_bytesPerChar;
            continue;
        }
        int n = CharLength(cls);
        ptr += end - ptr < n ? end - ptr : n;
        ++pos->column;
    }
}

bool CEncoding::IsPublicId(const char* ptr, const char* end, const char** badPtr) const
{
    const int bpc = m_bytesPerChar;
    // The range includes the quotes, so one unit is taken off at each end before the characters
    // are checked.
    ptr += bpc;
    end -= bpc;
    for (; ptr < end; ptr += bpc) {
        int c = AsciiValue(ptr);
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok && c > 0) {
            // Space, CR and LF are allowed but a tab is not in the list, so it fails like any
            // other character outside it. badPtr is written only on failure and points at the
            // first such character.
            for (const char* s = " \r\n-'()+,./:=?;!*#@$_%"; *s; ++s)
                if (*s == c)
                    ok = true;
        }
        if (!ok) {
            *badPtr = ptr;
            return false;
        }
    }
    return true;
}

}  // namespace LMXML
