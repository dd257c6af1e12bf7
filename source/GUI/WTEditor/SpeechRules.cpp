/*
 * Holds the English letter-to-sound rules as text, and looks up their parsed form and the class of
 * a character. parseRule cuts each text into prefix, match, suffix and phonemes as views into the
 * literal, and ruleSet parses the whole table once, on its first call. The reader takes the first
 * rule in a set that fits, so special cases must stand above general ones. Each letter's set ends
 * in a bare rule without context, which gives every letter some result.
 */
#include "source/GUI/WTEditor/SpeechRules.h"

#include <array>
#include <vector>

namespace speech {

namespace {

// clang-format off
constexpr std::string_view kRulesA[] = {
    " (A.)=EH4Y. ",
    "(A) =AH",
    " (ARE) =AAR",
    " (AR)O=AXR",
    "(AR)#=EH4R",
    " ^(AS)#=EY4S",
    "(A)WA=AX",
    "(AW)=AO5",
    " :(ANY)=EH4NIY",
    "(A)^+#=EY5",
    "#:(ALLY)=ULIY",
    " (AL)#=UL",
    "(AGAIN)=AXGEH4N",
    "#:(AG)E=IHJ",
    "(A)^%=EY",
    "(A)^+:#=AE",
    " :(A)^+ =EY4",
    " (ARR)=AXR",
    "(ARR)=AE4R",
    " ^(AR) =AA5R",
    "(AR)=AA5R",
    "(AIR)=EH4R",
    "(AI)=EY4",
    "(AY)=EY5",
    "(AUGH)=AO5",
    "(AU)=AO4",
    "#:(AL) =UL",
    "#:(ALS) =ULZ",
    "(ALK)=AO4K",
    "(AL)^=AOL",
    " :(ABLE)=EY4BUL",
    "(ABLE)=AXBUL",
    "(A)VO=EY4",
    "(ANG)+=EY4NJ",
    "(A)TION=EY4",
    "(ASK)=AE5SK",
    "(A)NCE=AE",
    "(AE)=EH",
    "(A)=AE",
};
constexpr std::string_view kRulesB[] = {
    " (B) =BIY4",
    " (BE)^#=BIH",
    "(BEING)=BIY4IHNX",
    " (BOTH) =BOW4TH",
    " (BUS)#=BIH4Z",
    "(BREAK)=BREY5K",
    "(BUIL)=BIH4L",
    "(B)=B",
};
constexpr std::string_view kRulesC[] = {
    " (C) =SIY4",
    " (CH)^=K",
    "^E(CH)=K",
    "(CHA)R#=KEH5",
    "(CH)=CH",
    " S(CI)#=SAY4",
    "(CI)A=SH",
    "(CI)O=SH",
    "(CI)EN=SH",
    "(CITY)=SIHTIY",
    "(C)+=S",
    "(CK)=K",
    "(COM)=KAHM",
    "(CUIT)=KIHT",
    "(CREA)=KRIYEY4",
    "(CC)+=KS",
    "(C)=K",
};
constexpr std::string_view kRulesD[] = {
    " (D) =DIY4",
    " (DR.) =DAA4KTER",
    "#:(DED) =DIHD",
    ".E(D) =D",
    "#^:E(D) =T",
    " (DE)^#=DIH",
    " (DO) =DUW",
    " (DOES)=DAHZ",
    "(DONE) =DAH5N",
    "(DOING)=DUW4IHNX",
    " (DOW)=DAW",
    "#(DU)A=JUW",
    "(DG)=J",
    "(D)=D",
};
// A final E after a vowel and consonants is silent, as in MAKE. HE has no earlier vowel, so the
// first rule fails and a later one gives IY.
constexpr std::string_view kRulesE[] = {
    "#:(E) =",
    " (EX)#=IHGZ",
    " :(E) =IY",
    "#(ED) =D",
    "#:(E)D =",
    "(EV)ER=EH4V",
    "(E)^%=IY4",
    "(ERI)#=IY4RIY",
    "(ERI)=EH4RIH",
    "#:(ER)#=ER",
    "(ERROR)=EH4ROHR",
    "(ERASE)=IHREY5S",
    "(ER)#=EHR",
    "(ER)=ER",
    " (EVEN)=IYVEHN",
    "#:(E)W=",
    "@(EW)=UW",
    "(EW)=YUW",
    "(E)O=IY",
    "#:&(ES) =IHZ",
    "#:(E)S =",
    "#:(ELY) =LIY",
    "#:(EMENT)=MEHNT",
    "(EFUL)=FUHL",
    "(EE)=IY4",
    "(EARN)=ER5N",
    " (EAR)^=ER5",
    "(EAD)=EHD",
    "#:(EA) =IYAX",
    "(EA)SU=EH5",
    "(EA)=IY5",
    "(EIGH)=EY4",
    "(EI)=IY4",
    " (EYE)=AY4",
    "(EY)=IY",
    "(EU)=YUW5",
    "(EQUAL)=IY4KWUL",
    "(EST) =EHST",
    "(E)=EH",
};
// (F)F drops the first F of a pair and leaves the second to (F). The P, R and S sets do the same,
// whereas L, M and N drop the second letter.
constexpr std::string_view kRulesF[] = {
    " (F) =EH4F",
    "(FUL)=FUHL",
    "(FRIEND)=FREH5ND",
    "(FATHER)=FAA4DHER",
    "(F)F=",
    "(F)=F",
};
// GET and GIVE are caught above (G)+, which would turn their G into J.
constexpr std::string_view kRulesG[] = {
    " (G) =JIY4",
    "(GIV)=GIH5V",
    " (G)I^=G",
    "(GE)T=GEH5",
    "SU(GGES)=GJEH4S",
    "(GG)=G",
    " B#(G)=G",
    "(G)+=J",
    "(GREAT)=GREY4T",
    "(GON)E=GAO5N",
    "#(GH)=",
    " (GN)=N",
    "(G)=G",
};
constexpr std::string_view kRulesH[] = {
    " (H) =EY4CH",
    " (HAV)=/HAE6V",
    " (HERE)=/HIYR",
    " (HOUR)=AW5ER",
    "(HOW)=/HAW",
    "(H)#=/H",
    "(H)=",
};
constexpr std::string_view kRulesI[] = {
    " (IN)=IHN",
    " (I) =AY4",
    "(I) =AY",
    "(IN)D=AY5N",
    "SEM(I)=IY",
    " ANT(I)=AY",
    "(IER)=IYER",
    "#:R(IED) =IYD",
    "(IED) =AY5D",
    "(IEN)=IYEHN",
    "(IE)T=AY4EH",
    "(I')=AY5",
    " :(I)^%=AY5",
    " :(IE) =AY4",
    "(I)%=IY",
    "(IE)=IY4",
    " (IDEA)=AYDIY5AH",
    "(I)^+:#=IH",
    "(IR)#=AYR",
    "(IZ)%=AYZ",
    "(IS)%=AYZ",
    "I^(I)^#=IH",
    "+^(I)^+=AY",
    "#:^(I)^+=IH",
    "(I)^+=AY",
    "(IR)=ER",
    "(IGH)=AY4",
    "(ILD)=AY5LD",
    " (IGN)=IHGN",
    "(IGN) =AY4N",
    "(IGN)^=AY4N",
    "(IGN)%=AY4N",
    "(ICRO)=AY4KROH",
    "(IQUE)=IY4K",
    "(I)=IH",
};
constexpr std::string_view kRulesJ[] = {
    " (J) =JEY4",
    "(J)=J",
};
constexpr std::string_view kRulesK[] = {
    " (K) =KEY4",
    " (K)N=",
    "(K)=K",
};
constexpr std::string_view kRulesL[] = {
    " (L) =EH4L",
    "(LO)C#=LOW",
    "L(L)=",
    "#:^(L)%=UL",
    "(LEAD)=LIYD",
    " (LAUGH)=LAE4F",
    "(L)=L",
};
// The full stop of MR. is part of the match. Left outside, it would be put out as punctuation of
// its own.
constexpr std::string_view kRulesM[] = {
    " (M) =EH4M",
    " (MR.) =MIH4STER",
    " (MS.)=MIH5Z",
    " (MRS.) =MIH4SIXZ",
    "(MOV)=MUW4V",
    "(MACHIN)=MAHSHIY5N",
    "M(M)=",
    "(M)=M",
};
// SING takes NX, but FINGER takes NXG because a vowel follows. The plain (NG) must come after the
// forms with a context.
constexpr std::string_view kRulesN[] = {
    " (N) =EH4N",
    "E(NG)+=NJ",
    "(NG)R=NXG",
    "(NG)#=NXG",
    "(NGL)%=NXGUL",
    "(NG)=NX",
    "(NK)=NXK",
    " (NOW) =NAW4",
    "N(N)=",
    "(NON)E=NAH4N",
    "(N)=N",
};
// Longer spellings come first: BOUGHT takes (OUGHT), ROUGH takes (OUGH), and the bare (OU) is left
// for other words.
constexpr std::string_view kRulesO[] = {
    " (O) =OH4W",
    "(OF) =AHV",
    " (OH) =OW5",
    "(OROUGH)=ER4OW",
    "#:(OR) =ER",
    "#:(ORS) =ERZ",
    "(OR)=AOR",
    " (ONE)=WAHN",
    "#(ONE) =WAHN",
    "(OW)=OW",
    " (OVER)=OW5VER",
    "PR(O)V=UW4",
    "(OV)=AH4V",
    "(O)^%=OW5",
    "(O)^EN=OW",
    "(O)^I#=OW5",
    "(OL)D=OW4L",
    "(OUGHT)=AO5T",
    "(OUGH)=AH5F",
    " (OU)=AW",
    "H(OU)S#=AW4",
    "(OUS)=AXS",
    "(OUR)=OHR",
    "(OULD)=UH5D",
    "(OU)^L=AH5",
    "(OUP)=UW5P",
    "(OU)=AW",
    "(OY)=OY",
    "(OING)=OW4IHNX",
    "(OI)=OY5",
    "(OOR)=OH5R",
    "(OOK)=UH5K",
    "F(OOD)=UW5D",
    "L(OOD)=AH5D",
    "M(OOD)=UW5D",
    "(OOD)=UH5D",
    "F(OOT)=UH5T",
    "(OO)=UW5",
    "(O')=OH",
    "(O)E=OW",
    "(O) =OW",
    "(OA)=OW4",
    " (ONLY)=OW4NLIY",
    " (ONCE)=WAH4NS",
    "(ON'T)=OW4NT",
    "C(O)N=AA",
    "(O)NG=AO",
    " :^(O)N=AH",
    "I(ON)=UN",
    "#:(ON) =UN",
    "#^(ON)=UN",
    "(O)ST =OW",
    "(OF)^=AO4F",
    "(OTHER)=AH5DHER",
    "R(O)B=AA",
    "PR(O):#=OW5",
    "(OSS) =AO5S",
    "#:^(OM)=AHM",
    "(O)=AA",
};
constexpr std::string_view kRulesP[] = {
    " (P) =PIY4",
    "(PH)=F",
    "(PEOPL)=PIY5PUL",
    "(POW)=PAW4",
    "(PUT) =PUHT",
    "(P)P=",
    " (P)S=",
    " (P)N=",
    " (PROF.)=PROHFEH4SER",
    "(P)=P",
};
constexpr std::string_view kRulesQ[] = {
    " (Q) =KYUW4",
    "(QUAR)=KWOH5R",
    "(QU)=KW",
    "(Q)=K",
};
constexpr std::string_view kRulesR[] = {
    " (R) =AA5R",
    " (RE)^#=RIY",
    "(R)R=",
    "(R)=R",
};
constexpr std::string_view kRulesS[] = {
    " (S) =EH4S",
    "(SH)=SH",
    "#(SION)=ZHUN",
    "(SOME)=SAHM",
    "#(SUR)#=ZHER",
    "(SUR)#=SHER",
    "#(SU)#=ZHUW",
    "#(SSU)#=SHUW",
    "#(SED) =ZD",
    "#(S)#=Z",
    "(SAID)=SEHD",
    "^(SION)=SHUN",
    "(S)S=",
    ".(S) =Z",
    "#:.E(S) =Z",
    "#:^#(S) =S",
    "U(S) =S",
    " :#(S) =Z",
    "##(S) =Z",
    " (SCH)=SK",
    "(S)C+=",
    "#(SM)=ZUM",
    "#(SN)'=ZUN",
    "(STLE)=SUL",
    "(S)=S",
};
// THE looks past the blank into the next word: THE APPLE gives DHIY, while THE DOG falls to the
// rule below and gives DHAX.
constexpr std::string_view kRulesT[] = {
    " (T) =TIY4",
    " (THE) #=DHIY",
    " (THE) =DHAX",
    "(TO) =TUX",
    " (THAT)=DHAET",
    " (THIS) =DHIHS",
    " (THEY)=DHEY",
    " (THERE)=DHEHR",
    "(THER)=DHER",
    "(THEIR)=DHEHR",
    " (THAN) =DHAEN",
    " (THEM) =DHEHM",
    "(THESE) =DHIYZ",
    " (THEN)=DHEHN",
    "(THROUGH)=THRUW4",
    "(THOSE)=DHOHZ",
    "(THOUGH) =DHOW",
    "(TODAY)=TUXDEY",
    "(TOMO)RROW=TUMAA5",
    "(TO)TAL=TOW5",
    " (THUS)=DHAH4S",
    "(TH)=TH",
    "#:(TED) =TIXD",
    "S(TI)#N=CH",
    "(TI)O=SH",
    "(TI)A=SH",
    "(TIEN)=SHUN",
    "(TUR)#=CHER",
    "(TU)A=CHUW",
    " (TWO)=TUW",
    "&(T)EN =",
    "(T)=T",
};
// After a front letter U loses its Y sound: TUBE takes UW, and CUBE takes YUW from the last rule.
constexpr std::string_view kRulesU[] = {
    " (UN)I=YUWN",
    " (UN)=AHN",
    " (UPON)=AXPAON",
    "@(UR)#=UH4R",
    "(UR)#=YUH4R",
    "(UR)^=ER",
    "(U)^ =AH",
    "(U)^^=AH5",
    "(UY)=AY5",
    " G(U)#=",
    "G(U)%=",
    "G(U)#=W",
    "#N(U)=YUW",
    "(UA)L=YUWAX",
    "@(U)=UW",
    "(U)=YUW",
};
constexpr std::string_view kRulesV[] = {
    " (V) =VIY4",
    "(VIEW)=VYUW5",
    "(V)=V",
};
// (WA)SH must precede (WA)S, which fits WASH as well.
constexpr std::string_view kRulesW[] = {
    " (W) =DAH4BULYUW",
    " (WERE)=WER",
    "(WA)SH=WAA",
    "(WA)ST=WEY",
    "(WA)S=WAH",
    "(WA)T=WAA",
    "(WHERE)=WHEHR",
    "(WHAT)=WHAHT",
    "(WHOL)=/HOWL",
    "(WHO)=/HUW",
    "(WH)=WH",
    "(WAR)#=WEHR",
    "(WAR)=WAOR",
    "(WOR)^=WER",
    "(WR)=R",
    "(WOM)A=WUHM",
    "(WOM)E=WIHM",
    "(WEA)R=WEH",
    "(WANT)=WAA5NT",
    "ANS(WER)=ER",
    "(W)=W",
};
constexpr std::string_view kRulesX[] = {
    " (X) =EH4KS",
    " (X)=Z",
    "(X)=KS",
};
// Context is matched on the letters and not on the sounds, so PS(YCH) works although the P itself
// is silent. MY has no vowel before its consonant and takes AY; HAPPY has one and takes IY.
constexpr std::string_view kRulesY[] = {
    " (Y) =WAY4",
    "(YOUNG)=YAHNX",
    " (YOUR)=YOHR",
    " (YOU)=YUW",
    " (YES)=YEHS",
    " (Y)=Y",
    "F(Y)=AY",
    "PS(YCH)=AYK",
    "#:^(Y) =IY",
    "#:^(Y)I=IY",
    " :(Y) =AY",
    " :(Y)#=AY",
    " :(Y)^+:#=IH",
    " :(Y)^#=AY",
    "(Y)=IH",
};
constexpr std::string_view kRulesZ[] = {
    " (Z) =ZIY4",
    "(Z)=Z",
};
// Every sign and digit from code 33 to 95 has a rule here, since a character without one makes the
// whole conversion fail. Digits are read one by one, so 42 gives FOH4R TUW4. The rules for 1ST and
// 10TH must precede (1); a digit before them counts as a non-letter, which lets 21ST work. An
// empty right side means silence.
constexpr std::string_view kRulesSigns[] = {
    "(!)=.",
    "(\")=",
    "(#)= NAH4MBER",
    "($)= DAA4LER",
    "(%)= PERSEH4NT",
    "(&)= AEND",
    "(')=",
    "(()= ",
    "())= ",
    "(*)= AE4STERIHSK",
    "(+)= PLAH4S",
    "(,)=,",
    " (-) =-",
    "(-)=",
    "(.)= POYNT",
    "(/)= SLAE4SH",
    " (1ST)=FER4ST",
    " (10TH)=TEH4NTH",
    "(0)= ZIY4ROW",
    "(1)= WAH4N",
    "(2)= TUW4",
    "(3)= THRIY4",
    "(4)= FOH4R",
    "(5)= FAY4V",
    "(6)= SIH4KS",
    "(7)= SEH4VUN",
    "(8)= EY4T",
    "(9)= NAY4N",
    "(:)=.",
    "(;)=.",
    "(<)= LEH4S DHAEN",
    "(=)= IY4KWULZ",
    "(>)= GREY4TER DHAEN",
    "(?)=?",
    "(@)= AE6T",
    "([)= ",
    "(\\)= ",
    "(])= ",
    "(^)= KAE4RIXT",
    "(_)= ",
};
// clang-format on

constexpr std::span<const std::string_view> kRuleTexts[kRuleSetCount] = {
    kRulesA, kRulesB, kRulesC, kRulesD, kRulesE, kRulesF, kRulesG, kRulesH, kRulesI,
    kRulesJ, kRulesK, kRulesL, kRulesM, kRulesN, kRulesO, kRulesP, kRulesQ, kRulesR,
    kRulesS, kRulesT, kRulesU, kRulesV, kRulesW, kRulesX, kRulesY, kRulesZ, kRulesSigns};

// The match runs from the first '(' to the next ')' after at least one character, so that the
// signs '(' and ')' and '=' can be matched themselves.
LetterRule parseRule(std::string_view text)
{
    LetterRule rule;
    rule.text = text;
    const size_t open = text.find('(');
    // Starting two past the bracket skips the first matched character, so the rule for ')' gets
    // that sign as its match and not an empty one.
    const size_t close = text.find(')', open + 2);
    // The search begins after the match, which lets the rule for '=' hold that sign itself.
    const size_t equals = text.find('=', close + 1);
    rule.prefix = text.substr(0, open);
    rule.match = text.substr(open + 1, close - open - 1);
    rule.suffix = text.substr(close + 1, equals - close - 1);
    rule.phonemes = text.substr(equals + 1);
    return rule;
}

std::array<std::vector<LetterRule>, kRuleSetCount> parseRules()
{
    std::array<std::vector<LetterRule>, kRuleSetCount> sets;
    for (int set = 0; set < kRuleSetCount; ++set)
        for (std::string_view text : kRuleTexts[set])
            sets[size_t(set)].push_back(parseRule(text));
    return sets;
}

std::array<uint8_t, 96> makeClasses()
{
    std::array<uint8_t, 96> classes{};
    // The sign bit is laid over 33 to 95 first. The letters overwrite it below, which matters
    // because the reader tests that bit first and sends such characters to the sign set.
    for (int code = 33; code < 96; ++code)
        classes[size_t(code)] = kSignClass;
    for (int code = '0'; code <= '9'; ++code)
        classes[size_t(code)] = kSignClass | kDigitClass;
    // The apostrophe carries both bits: it is looked up among the signs, where it is silent, yet
    // counts as a letter, so DON'T has no word end in the middle.
    classes['\''] = kLetterClass | kSignClass;
    const std::string_view vowels = "AEIOUY";
    for (int code = 'A'; code <= 'Z'; ++code) {
        const char c = char(code);
        uint8_t bits = kLetterClass;
        bits |= vowels.find(c) != std::string_view::npos ? kVowelLetter : kConsonantLetter;
        if (std::string_view("CGJSXZ").find(c) != std::string_view::npos)
            bits |= kSibilantLetter;
        if (std::string_view("BDGJLMNRVWZ").find(c) != std::string_view::npos)
            bits |= kVoicedLetter;
        if (std::string_view("DJLNRSTZ").find(c) != std::string_view::npos)
            bits |= kFrontLetter;
        classes[size_t(code)] = bits;
    }
    return classes;
}

}  // namespace

// Blanks, control codes and codes outside the table have class 0, which the reader treats as a gap
// between words.
uint8_t characterClass(int code)
{
    static const std::array<uint8_t, 96> classes = makeClasses();
    return code >= 0 && code < 96 ? classes[size_t(code)] : 0;
}

// The parsed sets live until the program ends, so the returned span stays valid. An index out of
// range gives an empty span.
std::span<const LetterRule> ruleSet(int set)
{
    static const std::array<std::vector<LetterRule>, kRuleSetCount> sets = parseRules();
    if (set < 0 || set >= kRuleSetCount)
        return {};
    return sets[size_t(set)];
}

}  // namespace speech
