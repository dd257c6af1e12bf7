/*
 * Parses SFZ text through libsfz and compares what comes out: opcode values, regions, errors,
 * warnings and resolved sample paths. Many tests use parsed to turn a text, and optionally the
 * path it is taken to come from, into a Sound, and dump to print that as lines: regions first,
 * then errors, then warnings. Sample files need not exist, because parsing only resolves their
 * paths. Include files are opened, so those tests first write them to a scratch folder.
 */
#include "SfzTestSupport.h"

#include "support/PeakMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

using libsfz::Region;
using sfztest::dump;
using sfztest::parsed;

namespace {

// Gives only the opcodes that differ from a default Region, so default values come out as an empty
// string. An opcode is written with a blank before it, which the expected strings have to carry.
std::string written(const Region& region)
{
    std::string out;
    region.writeOpcodes(out, Region{});
    return out;
}

// The reference points into sound, so the caller has to keep that alive. A wrong count is reported
// without ending the test, and with no region a static default is returned, because front() on an
// empty list is undefined.
const Region& onlyRegion(const libsfz::Sound& sound)
{
    EXPECT_EQ(sound.regions().size(), 1u) << dump(sound);
    static const Region none;
    return sound.regions().empty() ? none : sound.regions().front();
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the line ends as given. The temporary stream is closed at the end of the
    // statement, so the text can be read back as soon as this returns.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// Each opcode read from its text, then written back against the defaults (which write nothing).
TEST(SfzOpcodes, ReadAndWrittenForms)
{
    struct Case
    {
        const char* opcode;
        const char* written;
    };
    // Some forms change on the way. The note c#2 is (2 + 1) * 12 + 1 = 37, key sets three fields
    // but is written as one opcode, loopstart and loopend come back with an underscore, and end=-5
    // comes back as -1. The off_by value exceeds 32 bits and is kept whole. An unknown trigger
    // word leaves the default, so nothing is written.
    const Case cases[] = {
        {"lokey=c#2", " lokey=37"},
        {"hikey=100", " hikey=100"},
        {"key=a4", " key=69"},
        {"pitch_keycenter=62", " pitch_keycenter=62"},
        {"lovel=10", " lovel=10"},
        {"hivel=90", " hivel=90"},
        {"trigger=release", " trigger=release"},
        {"trigger=first", " trigger=first"},
        {"trigger=legato", " trigger=legato"},
        {"trigger=anything", ""},
        {"group=7", " group=7"},
        {"off_by=12345678901", " off_by=12345678901"},
        {"offset=300", " offset=300"},
        {"end=4000", " end=4000"},
        {"end=-5", " end=-1"},
        {"loop_mode=one_shot", " loop_mode=one_shot"},
        {"loop_mode=loop_continuous", " loop_mode=loop_continuous"},
        {"loop_mode=loop_sustain", " loop_mode=loop_sustain"},
        {"loop_mode=no_loop", ""},
        {"loop_type=backward", " loop_type=backward"},
        {"loop_type=alternate", " loop_type=alternate"},
        {"loop_start=11", " loop_start=11"},
        {"loopstart=12", " loop_start=12"},
        {"loop_end=13", " loop_end=13"},
        {"loopend=14", " loop_end=14"},
        {"loop_crossfade=0.25", " loop_crossfade=0.250000"},
        {"transpose=-12", " transpose=-12"},
        {"tune=-7", " tune=-7"},
        {"pitch_keytrack=50", " pitch_keytrack=50"},
        {"bend_up=1200", " bend_up=1200"},
        {"bend_down=-1200", " bend_down=-1200"},
        {"volume=-6.5", " volume=-6.500000"},
        {"pan=-100", " pan=-100.000000"},
        {"amp_keycenter=48", " amp_keycenter=48"},
        {"amp_keycenter=c3", " amp_keycenter=0"},  // an integer, not a note name
        {"amp_keytrack=1.5", " amp_keytrack=1.500000"},
        {"amp_veltrack=50", " amp_veltrack=50.000000"},
        {"ampeg_delay=0.1", " ampeg_delay=0.100000"},
        {"ampeg_start=5", " ampeg_start=5.000000"},
        {"ampeg_attack=0.01", " ampeg_attack=0.010000"},
        {"ampeg_hold=0.2", " ampeg_hold=0.200000"},
        {"ampeg_decay=1", " ampeg_decay=1.000000"},
        {"ampeg_sustain=40", " ampeg_sustain=40.000000"},
        {"ampeg_release=2", " ampeg_release=2.000000"},
        {"ampeg_vel2delay=1", " ampeg_vel2delay=1.000000"},
        {"ampeg_vel2attack=2", " ampeg_vel2attack=2.000000"},
        {"ampeg_vel2hold=3", " ampeg_vel2hold=3.000000"},
        {"ampeg_vel2decay=4", " ampeg_vel2decay=4.000000"},
        {"ampeg_vel2sustain=5", " ampeg_vel2sustain=5.000000"},
        {"ampeg_vel2release=6", " ampeg_vel2release=6.000000"},
        {"seq_length=4", " seq_length=4"},
        {"seq_position=3", " seq_position=3"},
        {"lorand=0.25", " lorand=0.250000"},
        {"hirand=0.75", " hirand=0.750000"},
    };
    for (const Case& c : cases) {
        auto sound = parsed(std::string("<region> sample=a.wav ") + c.opcode);
        EXPECT_EQ(written(onlyRegion(*sound)), c.written) << c.opcode;
        EXPECT_TRUE(sound->errors().empty()) << c.opcode << dump(*sound);
    }
}

TEST(SfzOpcodes, DefaultsAndStoredForms)
{
    const Region r = Region::createDefault();
    EXPECT_EQ(r.lokey, 0);
    EXPECT_EQ(r.hikey, 127);
    EXPECT_EQ(r.lovel, 0);
    EXPECT_EQ(r.hivel, 127);
    EXPECT_EQ(r.pitch_keycenter, 60);
    EXPECT_EQ(r.pitch_keytrack, 100);
    EXPECT_EQ(r.bend_up, 200);
    EXPECT_EQ(r.bend_down, -200);
    EXPECT_EQ(r.amp_keycenter, 60);
    EXPECT_EQ(r.hirand, 1.0f);
    EXPECT_EQ(r.loop_crossfade, 0.0005f);
    EXPECT_EQ(r.loopMode, libsfz::kLoopNoLoop);
    EXPECT_EQ(r.amp_veltrack, 100.0f);
    EXPECT_EQ(r.ampeg_sustain, 100.0f);
    EXPECT_EQ(r.ampeg_release, 0.5f);
    EXPECT_EQ(r.seq_length, 0);
    // An empty string here means that createDefault and Region{} agree on the opcodes that
    // writeOpcodes covers.
    EXPECT_EQ(written(r), "");

    auto sound = parsed("<region> sample=a.wav seq_position=2 seq_length=3 end=-1 key=c4");
    const Region& region = onlyRegion(*sound);
    // Both sequence opcodes are stored one lower than in the text: position 2 as 1 and length 3 as
    // 2. The default seq_length of 0 thus stands for a length of 1.
    EXPECT_EQ(region.seq_position, 1);
    EXPECT_EQ(region.seq_length, 2);
    // A negative end is kept as a flag while end itself stays 0, so code that reads end has to
    // look at endMinusOne as well.
    EXPECT_TRUE(region.endMinusOne);
    EXPECT_EQ(region.end, 0);
    EXPECT_EQ(region.lokey, 60);
    EXPECT_EQ(region.hikey, 60);
    EXPECT_EQ(region.pitch_keycenter, 60);
}

TEST(SfzOpcodes, NoteNames)
{
    struct Case
    {
        const char* text;
        int32_t note;
    };
    // A note is 12 * (octave + 1) plus its step in the octave: g9 is 120 + 7 = 127 and f#0 is 12 +
    // 6 = 18. Text that starts with digits is a plain number, and what follows them is ignored.
    // Odd names still give a number: in cB4 the capital B is not taken as a flat, so the octave
    // reads as 0 and the note is 12. Huge numbers stop at the int32_t limits.
    const Case cases[] = {
        {"c4", 60},
        {"C4", 60},
        {"a4", 69},
        {"c#4", 61},
        {"db4", 61},
        {"c-1", 0},
        {"g9", 127},
        {"b3", 59},
        {"e2", 40},
        {"f#0", 18},
        {"60", 60},
        {"0", 0},
        {"127x", 127},
        {"x3", 45},
        {"cB4", 12},
        {"99999999999", INT32_MAX},
        {"c99999999999999", INT32_MAX},
        {"c-99999999999999", INT32_MIN},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(libsfz::parseNoteName(c.text), c.note) << c.text;
}

TEST(SfzOpcodes, IntegersSaturateAndRealsMustBeFinite)
{
    // Integers too large for their field stop at INT32_MAX or INT32_MIN without a warning. A real
    // that is not finite as a float is dropped instead: 1e300 fits a double but not a float, so
    // amp_veltrack keeps its default of 100 and a warning quotes the opcode.
    auto sound = parsed("<region> sample=a.wav transpose=99999999999 tune=-99999999999 group=5000000000 "
                        "volume=nan pan=inf amp_veltrack=1e300 lokey=c99999999999");
    const Region& r = onlyRegion(*sound);
    EXPECT_EQ(r.transpose, INT32_MAX);
    EXPECT_EQ(r.tune, INT32_MIN);
    EXPECT_EQ(r.group, INT32_MAX);
    EXPECT_EQ(r.lokey, INT32_MAX);
    EXPECT_EQ(r.volume, 0.0f);
    EXPECT_EQ(r.pan, 0.0f);
    EXPECT_EQ(r.amp_veltrack, 100.0f);
    EXPECT_EQ(sound->warnings(),
              (std::vector<std::string>{"unsupported opcode: volume=nan", "unsupported opcode: pan=inf",
                                        "unsupported opcode: amp_veltrack=1e300"}));
}

// Headers, opcodes and their errors, with the line each one is reported on.
TEST(SfzParse, HeadersOpcodesAndErrors)
{
    struct Case
    {
        const char* name;
        const char* text;
        // The number after group# counts the <group> headers read so far, so regions before the
        // first one are in group 0.
        const char* dump;
    };
    const Case cases[] = {
        {"header and opcodes on one line", "<region> sample=a.wav key=c4",
         "region group#0 key=60 sample=a.wav\n"},
        {"opcodes before any header", "lokey=1\r\nhikey=2\rlovel=3\n<region>sample=a.wav",
         "region group#0 sample=a.wav\n"
         "error Setting a parameter outside a region or group on line 1\n"
         "error Setting a parameter outside a region or group on line 2\n"
         "error Setting a parameter outside a region or group on line 3\n"},
        {"illegal header keeps the target", "<region> sample=a.wav\n<curve> lokey=5 curve_index=1",
         "region group#0 lokey=5 sample=a.wav\n"
         "error Illegal header: curve on line 2\n"
         "warning unsupported opcode: curve_index=1\n"},
        {"sample_loop is not a word of loop_mode",
         "<group> loop_mode=one_shot\n<region> sample=a.wav loop_mode=sample_loop",
         "region group#1 loop_mode=one_shot sample=a.wav\n"
         "warning unsupported opcode: loop_mode=sample_loop\n"},
        {"bad loop type", "<region> sample=a.wav loop_type=sideways",
         "region group#0 sample=a.wav\nwarning unsupported opcode: loop_type=sideways\n"},
        {"quoted sample", "<region> sample=\"My Piano C4.wav\" key=60",
         "region group#0 key=60 sample=My Piano C4.wav\n"},
        {"unquoted sample with blanks", "<region> sample=My Piano C4.wav lokey=60",
         "region group#0 lokey=60 sample=My Piano C4.wav\n"},
        {"empty sample", "<region> sample= key=1\n",
         "error Empty sample path on line 1\nerror Region has no sample on line 2\n"},
        {"sample outside", "sample=a.wav\n<control>\nsample=b.wav",
         "error Adding sample outside a group or region on line 1\n"
         "warning unsupported opcode: sample (in <control>)\n"},
        {"default_path outside control", "<region> sample=a.wav default_path=x/",
         "region group#0 sample=a.wav\nerror \"default_path\" outside of <control> tag on line 1\n"},
        {"control opcodes", "<control> set_cc1=5 default_path=lib/\n<region> sample=a.wav",
         "region group#0 sample=lib/a.wav\nwarning unsupported opcode: set_cc1 (in <control>)\n"},
        {"region without sample", "<region> key=60\n<region> sample=a.wav\n<region>",
         "region group#0 sample=a.wav\n"
         "error Region has no sample on line 2\nerror Region has no sample on line 3\n"},
        {"unterminated header", "<region> sample=a.wav\n<group",
         "region group#0 sample=a.wav\nerror Unterminated header on line 2\n"},
        {"malformed opcode", "<region> sample=a.wav\nbogus\nlokey 3 hikey=4\nhivel=5",
         "region group#0 hivel=5 sample=a.wav\n"
         "error Malformed opcode: bogus on line 2\nerror Malformed opcode: lokey on line 3\n"},
        {"unknown opcode with blanks", "<region> sample=a.wav label=Big Pad lokey=3",
         "region group#0 lokey=3 sample=a.wav\nwarning unsupported opcode: label=Big Pad\n"},
        {"comments and directives", "/ single slash\n#define $A 1\n// two\n<region> sample=a.wav",
         "region group#0 sample=a.wav\nerror Malformed opcode: $A on line 2\n"},
        {"directive ending its line", "#pragma\n<region> sample=a.wav\nbogus",
         "region group#0 sample=a.wav\nerror Malformed opcode: bogus on line 3\n"},
        {"global, group and region inherit",
         "<global> volume=-3\n<region> sample=a.wav\n<group> tune=5\n<region> sample=b.wav\n"
         "<global> pan=10\n<region> sample=c.wav\n<group>\n<region> sample=d.wav",
         "region group#0 volume=-3.000000 sample=a.wav\n"
         "region group#1 tune=5 volume=-3.000000 sample=b.wav\n"
         "region group#1 tune=5 volume=-3.000000 sample=c.wav\n"
         "region group#2 pan=10.000000 sample=d.wav\n"},
        {"group sample is inherited", "<group> sample=g.wav\n<region> key=3\n<region> sample=r.wav",
         "region group#1 key=3 sample=g.wav\nregion group#1 sample=r.wav\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dump(*parsed(c.text)), c.dump) << c.name;
}

TEST(SfzParse, UnterminatedHeaderStopsTheReading)
{
    // A header has to close on its own line. The failed parse keeps the region read before it and
    // does not go on to c.wav, and the same Sound can parse again afterwards.
    libsfz::Sound sound;
    EXPECT_FALSE(sound.parse("<region> sample=a.wav\n<region sample=b.wav\n<region> sample=c.wav"));
    EXPECT_EQ(dump(sound), "region group#0 sample=a.wav\nerror Unterminated header on line 2\n");
    EXPECT_TRUE(sound.parse("<region> sample=a.wav"));
}

TEST(SfzParse, SharedSamplesAndClear)
{
    auto sound = parsed("<region> sample=a.wav key=1\n<region> sample=b.wav\n<region> sample=a.wav key=2",
                        "/lib/inst.sfz");
    ASSERT_EQ(sound->regions().size(), 3u);
    EXPECT_EQ(sound->samples().size(), 2u);
    // Regions naming the same path share one Sample object, so three regions need only two
    // samples.
    EXPECT_EQ(sound->regions()[0].sample, sound->regions()[2].sample);
    EXPECT_EQ(sound->regions()[0].sample->path, "/lib/a.wav");
    sound->clear();
    EXPECT_TRUE(sound->regions().empty());
    EXPECT_TRUE(sound->samples().empty());
    // The path is dropped by clear too, so it has to be set again before a parse that resolves
    // relative names.
    EXPECT_EQ(sound->sfzPath(), "");
}

// Garbage never stops the reader or makes it read outside the text.
TEST(SfzParse, HostileText)
{
    // The explicit length of 44 keeps the NUL characters in the string; without it the text would
    // end at the first one. The NUL inside the second header makes its name unknown, which gives
    // an error and not a second region.
    std::string nuls("<region> sample=a\0b.wav lo\0key=3 \0\n<reg\0ion>\n", 44);
    auto withNuls = parsed(nuls);
    EXPECT_EQ(withNuls->regions().size(), 1u);
    EXPECT_FALSE(withNuls->errors().empty());

    const std::string longWord(1 << 20, 'x');
    auto huge = parsed("<region> sample=a.wav\n" + longWord + "\nlokey=5 label=" + longWord + "\n");
    ASSERT_EQ(huge->regions().size(), 1u);
    EXPECT_EQ(huge->regions()[0].lokey, 5);
    ASSERT_EQ(huge->errors().size(), 1u);
    // EXPECT_TRUE on the comparison keeps the megabyte of text out of the failure message, where
    // EXPECT_EQ would print it.
    EXPECT_TRUE(huge->errors()[0] == "Malformed opcode: " + longWord + " on line 2");
    ASSERT_EQ(huge->warnings().size(), 1u);
    EXPECT_EQ(huge->warnings()[0].size(), std::string("unsupported opcode: label=").size() + longWord.size());

    // These texts break off inside headers, quotes, opcodes or directives. Their results are not
    // compared here; reading them just has to return.
    for (const char* text : {"<", "<region", "=", "a=", "sample=", "sample=\"", "#", "#include", "#include ",
                             "/", "\r", "<region> sample=\"a.wav", "<region>sample=a.wav lokey=", "<>"})
        EXPECT_NO_FATAL_FAILURE(parsed(text)) << text;
    EXPECT_EQ(dump(*parsed("<>")), "error Illegal header:  on line 1\n");
    // With no closing quote the path runs to the end of the text.
    EXPECT_EQ(dump(*parsed("<region> sample=\"a.wav")), "region group#0 sample=a.wav\n");
}

TEST(SfzIncludes, TextAndSfzIncludesResolveAgainstTheirFolders)
{
    const auto dir = sfztest::scratchDir() / "includes";
    // The samples of more.sfz, and those of the text file it includes, resolve against its own
    // folder, hence sub/b.wav and sub/c.wav. The plain text list.txt takes the folder of the file
    // that includes it, so d.wav stays in the main folder.
    writeFile(dir / "main.sfz", "<region> sample=a.wav\n#include \"sub/more.sfz\"\n#include sub/list.txt\n"
                                "<region> sample=z.wav");
    writeFile(dir / "sub/more.sfz", "<region> sample=b.wav\n#include deeper.TXT");
    writeFile(dir / "sub/deeper.TXT", "<region> sample=c.wav");
    writeFile(dir / "sub/list.txt", "<region> sample=d.wav\nbogus");
    const std::string root = dir.string() + "/";
    auto sound = parsed("#include main.sfz", root + "top.sfz");
    // Regions join the list when they are completed: a region still open when an include starts
    // comes after the included ones.
    EXPECT_EQ(dump(*sound, root), "region group#0 sample=sub/c.wav\n"
                                  "region group#0 sample=sub/b.wav\n"
                                  "region group#0 sample=d.wav\n"
                                  "region group#0 sample=a.wav\n"
                                  "region group#0 sample=z.wav\n"
                                  "error Malformed opcode: bogus on line 2\n");
    // The path of the outer text has to be in place again once the includes have been read.
    EXPECT_EQ(sound->sfzPath(), root + "top.sfz");

    // Missing files read as empty, without an error, each with a warning that names it.
    EXPECT_EQ(dump(*parsed("#include nothing.sfz\n#include \"\"", root + "top.sfz")),
              "warning include skipped: \"" + root +
                  "nothing.sfz\" (not found) on line 1\n"
                  "warning include skipped: \"\" (not found) on line 2\n");
}

TEST(SfzIncludes, SelfIncludeStopsAtTheDepthLimit)
{
    const auto dir = sfztest::scratchDir() / "self";
    writeFile(dir / "loop.sfz", "<region> sample=a.wav\n\n#include loop.sfz\n");
    const std::string path = (dir / "loop.sfz").string();
    libsfz::Sound sound;
    sound.setSfzPath(path);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(sound.parse(text));
    EXPECT_EQ(sound.regions().size(), 17u);
    EXPECT_EQ(sound.errors(), (std::vector<std::string>{"Include nested too deep on line 3"}));
}

// Include bombs and includes of what is no regular file: the expansion stops at the instrument's
// limits with one error line, each reading within bounded time and memory (in a child whose peak
// is measured).
TEST(SfzIncludes, ExpansionStaysWithinTheInstrumentsLimits)
{
    const auto dir = sfztest::scratchDir() / "bombs";
    std::filesystem::create_directories(dir);
    const std::string self = "<region> sample=a.wav\n";
    // Writes a file with one region that includes itself the given number of times, and returns
    // the text that starts it. With three includes, level n would read 3^(n - 1) files, 14348907
    // at level 16, so a depth limit alone does not bound the work.
    const auto selfIncluding = [&](const char* name, int includes) {
        std::string text = self;
        for (int i = 0; i < includes; ++i)
            text += std::string("#include ") + name + "\n";
        writeFile(dir / name, text);
        return std::string("#include ") + name;
    };
    std::string regionLines;
    // The <= writes one region more than is kept. A region is completed by the header after it, so
    // the surplus one is completed by the end of the text, on line kMaxRegions + 2.
    for (size_t i = 0; i <= libsfz::Sound::kMaxRegions; ++i)
        regionLines += self;
    writeFile(dir / "many.sfz", regionLines);
    // A plain open of a FIFO for reading blocks until a writer comes, and none does, so the reader
    // has to find out the file type first. mkfifo fails if the name already exists.
    ASSERT_EQ(mkfifo((dir / "fifo.sfz").c_str(), 0600), 0);
    {
        // The block closes the stream, so the empty file exists before it is resized.
        std::ofstream sparse(dir / "sparse.sfz", std::ios::binary);
    }
    // The cast keeps 20 << 30 from overflowing an int. Only the length is set; no data is written.
    std::filesystem::resize_file(dir / "sparse.sfz", uint64_t(20) << 30);
    // One file of 40 MiB is within the limit and two are not, so sizes add up over the includes.
    writeFile(dir / "big.txt", std::string(40u << 20, '\n'));
    std::filesystem::create_directories(dir / "folder.sfz");
    // The target is a relative name, so the link points to itself.
    std::filesystem::create_symlink("loop.sfz", dir / "loop.sfz");
    const auto skipped = [&](const std::string& path, const char* why) {
        return "include skipped: \"" + path + "\" (" + why + ") on line 1";
    };

    struct Case
    {
        std::string what;
        std::string text;
        const char* error;  // the error line the reading ends with, or null for none
        size_t regions;
        std::string warning = {};  // the one warning line, or empty for none
    };
    // A self-including file adds one region each time it is read, so there the region count equals
    // the file limit. Errors about the depth can come earlier in the list, which is why only the
    // last error is compared.
    const Case cases[] = {
        {"three self-includes", selfIncluding("three.sfz", 3), "Too many included files on line 2",
         size_t(libsfz::Sound::kMaxIncludeFiles)},
        {"ten self-includes", selfIncluding("ten.sfz", 10), "Too many included files on line 2",
         size_t(libsfz::Sound::kMaxIncludeFiles)},
        {"more regions than kept", "#include many.sfz", "Too many regions on line 200002",
         libsfz::Sound::kMaxRegions},
        {"/dev/zero", "#include \"/dev/zero\"\n" + self, nullptr, 1,
         skipped("/dev/zero", "not a regular file")},
        {"/dev/urandom", "#include /dev/urandom\n" + self, nullptr, 1,
         skipped("/dev/urandom", "not a regular file")},
        {"/proc/self/environ", "#include /proc/self/environ\n" + self, nullptr, 1},
        {"a FIFO", "#include fifo.sfz\n" + self, nullptr, 1,
         skipped((dir / "fifo.sfz").string(), "not a regular file")},
        {"a missing file", "#include missing.sfz\n" + self, nullptr, 1,
         skipped((dir / "missing.sfz").string(), "not found")},
        {"a folder", "#include folder.sfz\n" + self, nullptr, 1,
         skipped((dir / "folder.sfz").string(), "a folder")},
        {"a loop of links", "#include loop.sfz\n" + self, nullptr, 1,
         skipped((dir / "loop.sfz").string(), "a loop of links")},
        {"a 20 GB sparse file", "#include sparse.sfz\n" + self, "Included files too large on line 1", 1},
        {"two files of 40 MB", "#include big.txt\n#include big.txt\n" + self,
         "Included files too large on line 2", 1},
    };
    for (const Case& c : cases) {
        // The body runs in a child process, where a failed EXPECT would not reach the test
        // program. A wrong result therefore leaves through _exit(2), which skips destructors and
        // exit handlers, and is expected to show here as a negative growth.
        const int64_t growth = testsupport::reportedPeakMemoryGrowth("SFZ include: " + c.what, [&] {
            auto sound = parsed(c.text, (dir / "top.sfz").string());
            const bool ended = c.error ? !sound->errors().empty() && sound->errors().back() == c.error
                                       : sound->errors().empty();
            const bool warned = c.warning.empty() ? sound->warnings().empty()
                                                  : sound->warnings() == std::vector<std::string>{c.warning};
            if (!ended || !warned || sound->regions().size() != c.regions)
                _exit(2);
        });
        EXPECT_EQ(growth >= 0, true) << c.what << ": wrong regions, errors or warnings";
        // A negative growth would pass this limit, so it says nothing without the check above.
        EXPECT_LT(growth, 256 << 20) << c.what;
    }
}

TEST(SfzSamplePaths, SampleDirSearchesUpwards)
{
    const auto root = sfztest::scratchDir() / "sampledir";
    std::filesystem::create_directories(root / "Lib/Inst");
    std::filesystem::create_directories(root / "Lib/Samples");
    const std::string sfz = (root / "Lib/Inst/piano.sfz").string();
    // The search starts in the folder of the sfz file. Lib/Inst has no Samples folder yet, so
    // Lib/Samples is taken. Both $GEXT1 and $GEXT2 become .flac, and backslashes become slashes.
    auto found =
        parsed("<region> sample=$sample_dir/Piano/C4$GEXT1\n<region> sample=$sample_dir\\Piano\\D4$GEXT2\n"
               "<region> sample=$sample_dir/E4.wav",
               sfz);
    EXPECT_EQ(dump(*found, root.string()), "region group#0 sample=/Lib/Samples/Piano/C4.flac\n"
                                           "region group#0 sample=/Lib/Samples/Piano/D4.flac\n"
                                           "region group#0 sample=/Lib/Samples/E4.wav\n");
    EXPECT_EQ(found->sampleFolder(), (root / "Lib/Samples").string());

    // The nearer folder wins; a found folder is kept across clear.
    std::filesystem::create_directories(root / "Lib/Inst/Samples");
    libsfz::Sound sound;
    sound.setSfzPath(sfz);
    sound.parse("<region> sample=$sample_dir/a.wav");
    EXPECT_EQ(sound.regions()[0].sample->path, (root / "Lib/Inst/Samples/a.wav").string());
    // The folder is empty, so remove can delete it: a.wav was resolved without being there. The
    // second parse still names the deleted folder, because the one found earlier is used without a
    // new search.
    std::filesystem::remove(root / "Lib/Inst/Samples");
    sound.clear();
    sound.setSfzPath(sfz);
    sound.parse("<region> sample=$sample_dir/a.wav");
    EXPECT_EQ(sound.regions()[0].sample->path, (root / "Lib/Inst/Samples/a.wav").string());

    // Without a Samples folder up to the root the path stays unresolved.
    auto lost = parsed("<region> sample=$sample_dir/x.wav", "/nonexistent-norva/a/b.sfz");
    EXPECT_EQ(lost->regions()[0].sample->path, "$sample_dir/x.wav");
}

TEST(SfzSamplePaths, RelativeAbsoluteAndDefaultPath)
{
    struct Case
    {
        const char* text;
        const char* sfzPath;
        const char* path;
    };
    // The default_path goes in front of the sample name, and a relative result is then joined to
    // the folder of the sfz file. Parent steps are folded, so ../Other from /lib/in gives
    // /lib/Other. Absolute paths stay as they are, and so does a relative name when there is no
    // sfz path.
    const Case cases[] = {
        {"<region> sample=a.wav", "/lib/x.sfz", "/lib/a.wav"},
        {"<region> sample=Sub\\a.wav", "/lib/x.sfz", "/lib/Sub/a.wav"},
        {"<region> sample=../Other/a.wav", "/lib/in/x.sfz", "/lib/Other/a.wav"},
        {"<region> sample=/abs/a.wav", "/lib/x.sfz", "/abs/a.wav"},
        {"<region> sample=a.wav", "", "a.wav"},
        {"<control> default_path=Keys\\\n<region> sample=a.wav", "/lib/x.sfz", "/lib/Keys/a.wav"},
        {"<control> default_path=/k/\n<region> sample=a.wav", "/lib/x.sfz", "/k/a.wav"},
    };
    for (const Case& c : cases) {
        auto sound = parsed(c.text, c.sfzPath);
        ASSERT_EQ(sound->regions().size(), 1u) << c.text;
        EXPECT_EQ(sound->regions()[0].sample->path, c.path) << c.text;
    }
}

// The hand-made set in tests/data/sfz: every header, both kinds of include, $sample_dir, quotes,
// loops, round robin and unknown opcodes, against its stored table.
TEST(SfzDataSet, ParsesToTheStoredTable)
{
    const auto set = sfztest::testData() / "sfz";
    const std::string sfzPath = (set / "Inst/piano.sfz").string();
    std::ifstream in(sfzPath, std::ios::binary);
    ASSERT_TRUE(in) << sfzPath;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::ifstream expectedIn(set / "piano.expected.txt", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(expectedIn)), {});
    // The folder of the set is cut from the paths, so the stored table does not depend on where
    // the tests lie. A change to the wording of dump, an error or a warning can require a new
    // table.
    EXPECT_EQ(dump(*parsed(text, sfzPath), set.string() + "/"), expected);
}
