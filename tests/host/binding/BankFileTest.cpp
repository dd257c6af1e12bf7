// Bank and program files through the loaded plug-in's interface: images written as ".fxb",
// ".fxp" and ".vstpreset", read back by an independent reader (python3 `struct`) and into a
// fresh plug-in; damaged files refused before anything past their end is read; files of another
// plug-in or kind asked about first.

#include "BindingFixture.h"

#include "host/audio/guard/SEHandler.h"
#include "host/binding/banks/FxImage.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace bindingtest;

namespace {

// A plug-in with programs of parameter values, or with its state as one chunk.
struct Programs
{
    // The defaults give a bank of three programs with four values each; tests that need another
    // shape change the counts before they load the plug-in.
    int programs = 3;
    int parameters = 4;
    bool chunks = false;
    int32_t uniqueId = fx::FourCC("Prog");
    // Keyed by {program, parameter}. A pair that was never set has no entry, so an empty map means
    // that nothing was written to the plug-in.
    std::map<std::pair<int, int>, double> values;
    std::map<int, std::string> names;
    int current = 0;
    // Counts the calls of SetProgram, including those that select the program already current, so
    // a test can bound the work of a load.
    int switches = 0;
    // The text starts with the four characters "VST3", the same start a preset file has, so the
    // chunk written alone to a ".vstpreset" path can be read back as one.
    std::string chunk = "VST3 a chunk of state";
};

// Keeps no data of its own: it works on the Programs object of the engine through a reference, so
// a test can change or inspect the state while the plug-in is loaded. That object has to outlive
// the plug-in's use of it.
class ProgramPlugIn : public CPlugIn
{
public:
    ProgramPlugIn(CPlugInHost* host, Programs& state) : CPlugIn(host), s_(state) {}

    bool Load(const char*, const char*) override { return true; }
    int GetNumPrograms() override { return s_.programs; }
    int GetNumParams() override { return s_.parameters; }
    // The name and parameter methods below act on the program selected here, so a caller that
    // wants another program must select it first and put the old one back afterwards. The index is
    // stored without a range check.
    int SetProgram(int program) override
    {
        s_.current = program;
        ++s_.switches;
        return 1;
    }
    int GetProgram() override { return s_.current; }
    int SetProgramName(const char* name) override
    {
        s_.names[s_.current] = name;
        return 1;
    }
    int GetProgramName(char* text) override
    {
        // Writes at most 24 characters and the terminator, so the caller's buffer needs room for
        // 25. A program without a name gets an empty one, which the lookup also adds to the map.
        std::snprintf(text, 25, "%s", s_.names[s_.current].c_str());
        return 1;
    }
    int SetParameter(int index, double value) override
    {
        s_.values[{s_.current, index}] = value;
        return 1;
    }
    double GetParameter(int index) override
    {
        // Looks up with find because operator[] would add an entry on every read, and a test that
        // expects an empty map after a refused load would then fail.
        const auto found = s_.values.find({s_.current, index});
        return found == s_.values.end() ? 0.0 : found->second;
    }
    // One flag drives both answers: a plug-in with chunks also takes presets, one without has only
    // parameter values.
    bool ProgramsAreChunks() override { return s_.chunks; }
    bool SupportsVstPreset() override { return s_.chunks; }
    int32_t GetUniqueId() override { return s_.uniqueId; }
    // This number comes back as the plug-in version in the reader's lines, the 7 after the id.
    int GetVersion() override { return 7; }
    // Hands out a pointer into the string itself, valid only until the chunk is next changed. The
    // flag is ignored, so a bank and a program file carry the same chunk.
    int GetChunk(void** data, bool) override
    {
        *data = s_.chunk.data();
        return static_cast<int>(s_.chunk.size());
    }
    int SetChunk(const void* data, int size, bool) override
    {
        // Copies the bytes by length, not up to a terminator, so zeros inside a chunk survive and
        // the caller's buffer is not needed afterwards.
        s_.chunk.assign(static_cast<const char*>(data), static_cast<size_t>(size));
        return 1;
    }

private:
    Programs& s_;
};

// Records the boxes instead of showing them.
class AskingPlugIF : public CSpecPlugIF
{
public:
    using CSpecPlugIF::CSpecPlugIF;
    int ErrorMessage(const std::string& text) override
    {
        errors.push_back(text);
        return 1;
    }
    // Returns the answer the test prepared. It starts as false, so a question that a test did not
    // expect makes the load fail and leaves its text in the list.
    bool Warn(const std::string& text) override
    {
        warnings.push_back(text);
        return answer;
    }
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    bool answer = false;
};

class ProgramEngine : public CSpecPlugInHost
{
public:
    // Ignores the module and the name it is given and binds the plug-in to this engine's state,
    // which is why tests see each change through engine.state.
    CPlugIn* NewPlugIn(const CCheckDll&, const char*) override { return new ProgramPlugIn(this, state); }
    CPlugIF* CreateInterface(CPlugIn* plugIn) override
    {
        // The interface has to be this type, because Loaded() casts to it without a check, and the
        // plug-in is attached before the interface is handed back.
        auto* plugIF = new AskingPlugIF(this);
        plugIF->Attach(plugIn);
        return plugIF;
    }
    // A failed load stays null through the cast, so each test asserts the result before it uses
    // it.
    AskingPlugIF* Loaded() { return static_cast<AskingPlugIF*>(Load("/plugins/Programs.vst3", nullptr)); }

    Programs state;
};

// Gives each program its own name and values, for example program 1, parameter 3: 0.125 * 2 +
// 0.0625 * 3 = 0.4375. These sums are exact in a 32-bit float, so they pass through a file
// unchanged and print briefly.
void Fill(Programs& state)
{
    for (int p = 0; p < state.programs; ++p) {
        state.names[p] = "Program " + std::to_string(p);
        for (int j = 0; j < state.parameters; ++j)
            state.values[{p, j}] = 0.125 * (p + 1) + 0.0625 * j;
    }
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what the file held. The stream is a temporary, so the file is flushed and closed at the
// end of the statement and can be read straight after the call.
void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Big-endian words and floats for hand-made files.
void Put(std::vector<uint8_t>& bytes, uint32_t word)
{
    // Shifts take the highest byte first whatever the byte order of the machine: 7 becomes 00 00
    // 00 07.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(word >> shift));
}
void PutFloat(std::vector<uint8_t>& bytes, float value)
{
    uint32_t word;
    // Copies the bits and does not convert the number, so 0.5 is stored as 3F 00 00 00.
    std::memcpy(&word, &value, 4);
    Put(bytes, word);
}
void PutProgram(std::vector<uint8_t>& bytes, const std::vector<float>& values, uint32_t id)
{
    Put(bytes, fx::kChunkMagic);
    // The size leaves out the magic and the size word itself: a record is 56 bytes plus 4 per
    // value, less 8. Four values give 64 in a record of 72 bytes.
    Put(bytes, static_cast<uint32_t>(48 + 4 * values.size()));
    Put(bytes, fx::kParamProgram);
    Put(bytes, 1);
    Put(bytes, id);
    Put(bytes, 7);
    Put(bytes, static_cast<uint32_t>(values.size()));
    // The seven words above take 28 bytes; the next 28 are the name, left as zeros, so hand-made
    // programs are nameless. The values therefore start at offset 56.
    bytes.resize(bytes.size() + 28);
    for (float v : values)
        PutFloat(bytes, v);
}
// Builds a bank in which each record carries its own value count, so programs may differ in
// length. The word offsets that the damage cases patch follow from this order: version at 12, id
// at 16, program count at 24, current program at 28.
std::vector<uint8_t> ParamBank(const std::vector<std::vector<float>>& programs, uint32_t version, uint32_t id)
{
    std::vector<uint8_t> bytes;
    Put(bytes, fx::kChunkMagic);
    // The size stays 0 in hand-made banks, and the loads below still succeed, so the loader must
    // not insist on a matching size.
    Put(bytes, 0);
    Put(bytes, fx::kParamBank);
    Put(bytes, version);
    Put(bytes, id);
    Put(bytes, 7);
    Put(bytes, static_cast<uint32_t>(programs.size()));
    Put(bytes, 0);
    // Eight words fill 32 bytes; the zeros up to 156 complete the header, and the first record
    // starts there.
    bytes.resize(156);
    for (const auto& values : programs)
        PutProgram(bytes, values, id);
    return bytes;
}

// The reader of the file formats, independent of ours.
constexpr const char* kReader = R"(
import struct, sys
def describe(data):
  magic, size, kind, version, uid, pver, count = struct.unpack('>4si4si4sii', data[:28])
  out = [magic.decode(), str(size + 8 == len(data)), kind.decode(), str(version), uid.decode(), str(pver), str(count)]
  if kind == b'FxBk':
      out.append('current=%d' % struct.unpack('>i', data[28:32])[0])
      at = 156
      for p in range(count):
          m, s, k, v, u, pv, n = struct.unpack('>4si4si4sii', data[at:at + 28])
          name = data[at + 28:at + 56].split(b'\0')[0].decode()
          values = struct.unpack('>%df' % n, data[at + 56:at + 56 + 4 * n])
          out.append('%s/%s/%s|%s|%s' % (m.decode(), k.decode(), u.decode(), name, ','.join('%g' % x for x in values)))
          at += 56 + 4 * n
      out.append('end=%s' % (at == len(data)))
  elif kind == b'FxCk':
      out.append(data[28:56].split(b'\0')[0].decode())
      out.append(','.join('%g' % x for x in struct.unpack('>%df' % count, data[56:56 + 4 * count])))
  elif kind in (b'FBCh', b'FPCh'):
      at = 156 if kind == b'FBCh' else 56
      n = struct.unpack('>i', data[at:at + 4])[0]
      out.append(data[at + 4:at + 4 + n].decode())
  return ' '.join(out)
for path in sys.argv[1:]:
  print(describe(open(path, 'rb').read()))
)";

// One line per file (one run of the reader for all of them).
std::vector<std::string> ReadWithPython(const std::vector<std::filesystem::path>& files)
{
    // The script goes beside the first file, so the list must not be empty. The stream closes at
    // the end of its statement, before the command runs.
    const auto script = files.front().parent_path() / "reader.py";
    std::ofstream(script) << kReader;
    // The paths are joined with blanks and without quotes, so they must not contain blanks
    // themselves.
    std::string command = "python3 " + script.string();
    for (const auto& file : files)
        command += " " + file.string();
    std::vector<std::string> lines;
    std::string text = testsupport::commandOutput(command);
    // Takes only text that ends in a newline: "a\nb\n" gives two lines, and a rest without a
    // newline is dropped.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace

TEST(BankFiles, SavedBanksAndProgramsReadBackByAnIndependentReader)
{
    testsupport::TempHome home;
    ProgramEngine engine;
    Fill(engine.state);
    AskingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    // A current program other than 0 tells the versions apart: a version 2 bank records it as
    // current=2, while version 1 reads as 0. Saving has to select the programs in turn to read
    // them, so the check in the loop shows that 2 was selected again.
    engine.state.current = 2;

    const std::string programs =
        "CcnK/FxCk/Prog|Program 0|0.125,0.1875,0.25,0.3125 CcnK/FxCk/Prog|Program 1|0.25,0.3125,0.375,0.4375 "
        "CcnK/FxCk/Prog|Program 2|0.375,0.4375,0.5,0.5625 end=True";
    std::vector<std::filesystem::path> files;
    for (const int version : {1, 2}) {
        files.push_back(home.path() / ("bank" + std::to_string(version) + ".fxb"));
        ASSERT_TRUE(plugIF->SaveBank(files.back().c_str(), version));
        EXPECT_EQ(plugIF->GetBankFileName(), files.back().string());
        EXPECT_EQ(engine.state.current, 2) << "the current program is selected again";
    }
    // SaveProgram stores the current program, still number 2, hence "Program 2" and its values in
    // the third line.
    files.push_back(home.path() / "one.fxp");
    ASSERT_TRUE(plugIF->SaveProgram(files.back().c_str(), 1));
    // "True" means that the size word plus 8 equals the file length. The number after the plug-in
    // version is 3 programs for a bank but 4 parameters for a program file.
    EXPECT_EQ(ReadWithPython(files),
              (std::vector<std::string>{"CcnK True FxBk 1 Prog 7 3 current=0 " + programs,
                                        "CcnK True FxBk 2 Prog 7 3 current=2 " + programs,
                                        "CcnK True FxCk 1 Prog 7 4 Program 2 0.375,0.4375,0.5,0.5625"}));
    EXPECT_TRUE(plugIF->errors.empty());

    // A plug-in without unique id cannot save, and says nothing.
    engine.state.uniqueId = 0;
    EXPECT_FALSE(plugIF->SaveBank((home.path() / "none.fxb").c_str(), 2));
    EXPECT_FALSE(plugIF->SaveProgram((home.path() / "none.fxp").c_str(), 1));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "none.fxb"));
    EXPECT_TRUE(plugIF->errors.empty());
}

// A refused save says why in its error box, and the file in the way keeps what it held.
TEST(BankFiles, RefusedSavesNameTheirReason)
{
    testsupport::TempHome home;
    ProgramEngine engine;
    Fill(engine.state);
    AskingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    const auto readOnly = home.path() / "kept.fxb";
    std::ofstream(readOnly) << "kept";
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    std::filesystem::create_directories(home.path() / "folder.fxb");
    // The relative target resolves within the same folder, so the link points to itself.
    std::filesystem::create_symlink("loop.fxb", home.path() / "loop.fxb");
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {readOnly, "the file is read-only"},
        {home.path() / "missing/bank.fxb", "the folder does not exist"},
        {home.path() / "folder.fxb", "a folder stands where the file belongs"},
        {home.path() / "loop.fxb", "its links lead in a loop"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.string());
        plugIF->errors.clear();
        EXPECT_FALSE(plugIF->SaveBank(path.c_str(), 2));
        EXPECT_FALSE(plugIF->SaveProgram(path.c_str(), 1));
        const std::string expected = "Error saving file\n" + path.string() + "\n(" + reason + ")";
        // Each of the two saves must add exactly one box, with the same text for a bank and a
        // program, so the list is cleared for each path.
        EXPECT_EQ(plugIF->errors, (std::vector<std::string>{expected, expected}));
    }
    std::ifstream in(readOnly);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

TEST(BankFiles, ABankAndAProgramRestoreIntoAFreshPlugIn)
{
    testsupport::TempHome home;
    const auto bank = home.path() / "bank.fxb";
    const auto program = home.path() / "one.fxp";
    // Lives outside the block because the saving engine is gone at its end; the second engine can
    // then get the data only from the files.
    Programs saved;
    {
        ProgramEngine engine;
        Fill(engine.state);
        AskingPlugIF* plugIF = engine.Loaded();
        ASSERT_NE(plugIF, nullptr);
        // Program 1 is neither the first nor the state of a fresh plug-in, so both the bank's
        // current program and the contents of the program file can be recognised.
        engine.state.current = 1;
        ASSERT_TRUE(plugIF->SaveBank(bank.c_str(), 2));
        ASSERT_TRUE(plugIF->SaveProgram(program.c_str(), 1));
        saved = engine.state;
    }
    ProgramEngine engine;
    AskingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    ASSERT_TRUE(plugIF->LoadBank(bank.c_str()));
    EXPECT_TRUE(plugIF->warnings.empty());
    EXPECT_EQ(engine.state.current, 1) << "the bank's current program";
    EXPECT_EQ(engine.state.names, saved.names);
    // The files hold 32-bit floats while the plug-in keeps doubles, so both sides are narrowed
    // before they are compared.
    for (const auto& [key, value] : saved.values)
        EXPECT_FLOAT_EQ(static_cast<float>(engine.state.values[key]), static_cast<float>(value));

    // The program goes into the current program.
    engine.state.current = 0;
    ASSERT_TRUE(plugIF->LoadProgram(program.c_str()));
    EXPECT_EQ(engine.state.names[0], "Program 1");
    // The bank left 0.125 + 0.0625 * 3 = 0.3125 here; 0.4375 is the fourth value of program 1 and
    // shows that the program file replaced it.
    EXPECT_FLOAT_EQ(static_cast<float>(engine.state.values[std::make_pair(0, 3)]), 0.4375f);
}

// A second program shorter than the first gets 0 for its missing values; versions above 2 and
// files cut anywhere, with negative or oversized counts, are refused with the load error.
TEST(BankFiles, DamagedBanksAreRefusedAndShortProgramsFilledWithZero)
{
    testsupport::TempHome home;
    ProgramEngine engine;
    engine.state.programs = 2;
    AskingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    const uint32_t id = static_cast<uint32_t>(fx::FourCC("Prog"));
    const auto path = home.path() / "hand.fxb";
    // The first record takes 56 + 16 = 72 bytes from 156, the second 56 + 8 = 64 bytes from 228,
    // so the file is 292 bytes long.
    const std::vector<uint8_t> good = ParamBank({{0.5f, 0.25f, 0.75f, 1.0f}, {0.5f, 0.5f}}, 2, id);
    Write(path, good);
    ASSERT_TRUE(plugIF->LoadBank(path.c_str()));
    EXPECT_EQ(engine.state.values[std::make_pair(1, 1)], 0.5);
    EXPECT_EQ(engine.state.values[std::make_pair(1, 2)], 0.0);
    EXPECT_EQ(engine.state.values[std::make_pair(1, 3)], 0.0);
    EXPECT_EQ(engine.state.values[std::make_pair(0, 3)], 1.0);

    struct Case
    {
        const char* name;
        size_t offset;
        uint32_t word;
    };
    // Start of the second record, 156 + 72 = 228.
    const size_t second = 156 + 56 + 16;
    // Each case spoils a single word of the good bank. Three values in the second record would
    // need 228 + 56 + 12 = 296 bytes of 292. A count of 2^30 makes 2^32 bytes of values, which is
    // 0 in 32-bit arithmetic, so a size check done in 32 bits would let it through.
    for (const Case& c :
         {Case{"version 3", 12, 3}, Case{"programs -1", 24, 0xFFFFFFFF},
          Case{"programs 2^31-1", 24, 0x7FFFFFFF}, Case{"values -1", 156 + 24, 0xFFFFFFFF},
          Case{"values past the end", second + 24, 3}, Case{"values 2^30", second + 24, 0x40000000},
          Case{"record kind", second + 8, fx::kChunkProgram}, Case{"bank magic", 0, 0x43636E4C}}) {
        SCOPED_TRACE(c.name);
        // Starts from an undamaged copy, so a refusal can be due only to the word under test.
        std::vector<uint8_t> bad = good;
        for (int b = 0; b < 4; ++b)
            bad[c.offset + static_cast<size_t>(b)] = static_cast<uint8_t>(c.word >> (24 - 8 * b));
        Write(path, bad);
        plugIF->errors.clear();
        EXPECT_FALSE(plugIF->LoadBank(path.c_str()));
        EXPECT_EQ(plugIF->errors, (std::vector<std::string>{"Error loading " + path.string()}));
    }
    // Cut at every byte: never read past the end (the sanitizer watches), always refused; a few
    // cuts also through the file.
    for (size_t size = 0; size < good.size(); ++size) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(size));
        // Asks for a block no larger than the data, so that reading even one byte past the cut
        // leaves the allocation and can be detected. At size 0 the pointer may be null.
        cut.shrink_to_fit();
        EXPECT_FALSE(CFxBankBase::Validate(cut.data(), static_cast<int64_t>(cut.size()))) << size;
    }
    // The cuts are an empty file, one byte short of the 32 bytes of header words, one short of the
    // 156-byte header, and one short of the last value. After each refusal the bank must hold no
    // image.
    for (const size_t size : {size_t{0}, size_t{31}, size_t{155}, good.size() - 1}) {
        Write(path, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(size)));
        CFxBank bank;
        EXPECT_FALSE(bank.ReadBank(path.c_str())) << size;
        EXPECT_EQ(bank.Image(), nullptr);
    }
    // A chunk bank whose chunk runs past the end; a program whose values do.
    std::vector<uint8_t> chunk;
    Put(chunk, fx::kChunkMagic);
    Put(chunk, 0);
    Put(chunk, fx::kChunkBank);
    Put(chunk, 1);
    Put(chunk, id);
    chunk.resize(156);
    // The chunk claims 9 bytes from offset 160, but the file ends at 168 and has only 8.
    Put(chunk, 9);
    chunk.resize(168);
    Write(path, chunk);
    CFxBank bank;
    EXPECT_FALSE(bank.ReadBank(path.c_str()));
    std::vector<uint8_t> program;
    PutProgram(program, {0.5f, 0.5f}, id);
    // Byte 27 is the low byte of the value count. Three values need 56 + 12 = 68 bytes and the
    // record has 64; putting the 2 back makes the same bytes load, so the count alone caused the
    // refusal.
    program[27] = 3;
    Write(home.path() / "cut.fxp", program);
    CFxProgram fxp;
    EXPECT_FALSE(fxp.ReadProgram((home.path() / "cut.fxp").c_str()));
    program[27] = 2;
    Write(home.path() / "cut.fxp", program);
    EXPECT_TRUE(fxp.ReadProgram((home.path() / "cut.fxp").c_str()));
}

// A bank of many programs loads in one pass over its records (each program's record is found
// from the one before, not from the start).
TEST(BankFiles, ABankOfManyProgramsLoadsEveryProgram)
{
    testsupport::TempHome home;
    ProgramEngine engine;
    // Searching from the start for each record would take about 50000 * 50000 / 2, or 1.25 billion
    // steps. No assertion measures time, so a return to that shows only as a slow test.
    engine.state.programs = 50000;
    engine.state.parameters = 2;
    AskingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    const auto path = home.path() / "many.fxb";
    Write(path, ParamBank(std::vector<std::vector<float>>(50000, {0.25f, 0.75f}), 2,
                          static_cast<uint32_t>(fx::FourCC("Prog"))));
    ASSERT_TRUE(plugIF->LoadBank(path.c_str()));
    EXPECT_EQ(engine.state.values[std::make_pair(49999, 1)], 0.75);
    EXPECT_EQ(engine.state.values[std::make_pair(0, 0)], 0.25);
}

// A bank of more programs than the plug-in has fills the plug-in's programs and stops there.
TEST(BankFiles, ABankLargerThanThePlugInFillsItsPrograms)
{
    testsupport::TempHome home;
    ProgramEngine engine;
    engine.state.programs = 4;
    engine.state.parameters = 1;
    AskingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    const auto path = home.path() / "large.fxb";
    std::vector<std::vector<float>> programs(300000, {0.25f});
    // Marks the last program the plug-in has room for, so the check below tells it from its
    // neighbours, which hold 0.25.
    programs[3] = {0.5f};
    Write(path, ParamBank(programs, 1, static_cast<uint32_t>(fx::FourCC("Prog"))));
    // Reset so that only the switches made by the load are counted.
    engine.state.switches = 0;
    ASSERT_TRUE(plugIF->LoadBank(path.c_str()));
    EXPECT_EQ(engine.state.values[std::make_pair(3, 0)], 0.5);
    // Asks with count because operator[] would create the entry whose absence is being checked.
    EXPECT_EQ(engine.state.values.count(std::make_pair(4, 0)), 0u);
    // Two switches for each of the plug-in's four programs; the bound must not grow with the
    // 300000 in the file.
    EXPECT_LE(engine.state.switches, 8);
    EXPECT_EQ(engine.state.current, 0);
}

// Bank and program paths that name no such file are refused at once, without reading (a FIFO
// without a writer, an endless device, a folder, a sparse file of gigabytes). A file the user made
// read-only is not replaced, and a saved file keeps its mode.
TEST(BankFiles, OnlyRegularFilesAreReadAndSavesKeepTheFilesMode)
{
    testsupport::TempHome home;
    const auto fifo = home.path() / "fifo.fxb";
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that opened it
    // this way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto huge = home.path() / "huge.fxb";
    std::ofstream(huge).close();
    // Extends the file to 3 GiB without writing data. The 64-bit operand is needed because 3 << 30
    // does not fit a 32-bit int.
    std::filesystem::resize_file(huge, uint64_t{3} << 30);
    for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero"), home.path(), huge}) {
        SCOPED_TRACE(path.string());
        CFxBank bank;
        EXPECT_FALSE(bank.ReadBank(path.c_str()));
        CFxProgram program;
        EXPECT_FALSE(program.ReadProgram(path.c_str()));
    }

    const uint32_t id = static_cast<uint32_t>(fx::FourCC("Prog"));
    const auto path = home.path() / "kept.fxb";
    const std::vector<uint8_t> original = ParamBank({{0.5f, 0.25f}}, 2, id);
    Write(path, original);
    CFxBank bank;
    ASSERT_TRUE(bank.ReadBank(path.c_str()));
    const auto saved = home.path() / "saved.fxb";
    // Same shape as the bank that was read but other values: both are 156 + 56 + 8 = 220 bytes
    // long. The size therefore cannot show whether the file was replaced; the comparison of the
    // contents does.
    Write(saved, ParamBank({{0.125f, 0.125f}}, 2, id));
    ::chmod(saved.c_str(), 0444);
    EXPECT_FALSE(bank.WriteBank(saved.c_str(), false));
    EXPECT_EQ(Bytes(saved), ParamBank({{0.125f, 0.125f}}, 2, id));
    ::chmod(saved.c_str(), 0640);
    ASSERT_TRUE(bank.WriteBank(saved.c_str(), false));
    EXPECT_EQ(Bytes(saved).size(), original.size());
    EXPECT_NE(Bytes(saved), ParamBank({{0.125f, 0.125f}}, 2, id));
    struct stat status
    {};
    ASSERT_EQ(::stat(saved.c_str(), &status), 0);
    // The mask drops the file type bits from st_mode. With a common umask of 022 a newly created
    // file would get 0644 at most, so 0640 shows that the mode was carried over.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Files of another plug-in or kind load only when the user agrees; the question names every
// mismatch. A plug-in without unique id is asked about every file.
TEST(BankFiles, FilesOfAnotherPlugInOrKindAreAskedAbout)
{
    testsupport::TempHome home;
    ProgramEngine engine;
    AskingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    const auto path = home.path() / "other.fxb";
    Write(path, ParamBank({{0.5f, 0.5f, 0.5f, 0.5f}}, 1, static_cast<uint32_t>(fx::FourCC("Othr"))));
    plugIF->answer = false;
    EXPECT_FALSE(plugIF->LoadBank(path.c_str()));
    EXPECT_EQ(plugIF->warnings, (std::vector<std::string>{"Loaded bank has another ID!"}));
    // Holds only while reading parameters adds no entries to the map.
    EXPECT_TRUE(engine.state.values.empty()) << "nothing loaded";
    plugIF->answer = true;
    EXPECT_TRUE(plugIF->LoadBank(path.c_str()));
    EXPECT_EQ(engine.state.values[std::make_pair(0, 0)], 0.5);

    // A VST3 preset file is a chunk for a plug-in of parameters, with the id "VST3".
    const auto preset = home.path() / "state.vstpreset";
    // Seven bytes are enough: the id and three bytes of content. The plug-in here has the id
    // "Prog" and no chunks, so both the id and the kind mismatch, and they must arrive as one
    // question of two lines.
    Write(preset, {'V', 'S', 'T', '3', 1, 2, 3});
    plugIF->warnings.clear();
    plugIF->answer = false;
    EXPECT_FALSE(plugIF->LoadBank(preset.c_str()));
    EXPECT_EQ(
        plugIF->warnings,
        (std::vector<std::string>{"Loaded bank has another ID!\nLoaded bank contains a formatless chunk, but "
                                  "the effect can't handle that!"}));

    engine.state.uniqueId = 0;
    plugIF->warnings.clear();
    // The file's id is 0 as well, so the two ids are equal and the question must come from the
    // missing id, not from a difference. The answer is still false, so the load is refused.
    Write(path, ParamBank({{0.5f, 0.5f, 0.5f, 0.5f}}, 1, 0));
    EXPECT_FALSE(plugIF->LoadBank(path.c_str()));
    EXPECT_EQ(plugIF->warnings.size(), 1u);
}

// A plug-in whose state is a chunk: a ".vstpreset" path (any case) holds the chunk alone, other
// paths the whole image; a VST3 preset file read back matches its id.
TEST(BankFiles, ChunkBanksAndVstPresetFiles)
{
    testsupport::TempHome home;
    ProgramEngine engine;
    // Set before loading. The id equals the one a preset file is given, which is why none of the
    // loads below may ask a question.
    engine.state.chunks = true;
    engine.state.uniqueId = fx::kVst3Id;
    AskingPlugIF* plugIF = engine.Loaded();
    ASSERT_NE(plugIF, nullptr);
    const std::string chunk = engine.state.chunk;

    const auto upper = home.path() / "State.VSTPRESET";
    ASSERT_TRUE(plugIF->SaveBank(upper.c_str(), 2));
    const std::vector<uint8_t> alone = Bytes(upper);
    // The comparison covers the whole file, so any header before the chunk would fail it.
    EXPECT_EQ(std::string(alone.begin(), alone.end()), chunk);
    const auto fxb2 = home.path() / "state2.fxb";
    ASSERT_TRUE(plugIF->SaveBank(fxb2.c_str(), 2));
    const auto fxb = home.path() / "state.fxb";
    ASSERT_TRUE(plugIF->SaveBank(fxb.c_str(), 1));
    const auto fxp = home.path() / "state.fxp";
    ASSERT_TRUE(plugIF->SaveProgram(fxp.c_str(), 1));
    EXPECT_EQ(
        ReadWithPython({fxb2, fxb, fxp}),
        (std::vector<std::string>{"CcnK True FBCh 2 VST3 7 3 " + chunk, "CcnK True FBCh 1 VST3 7 3 " + chunk,
                                  "CcnK True FPCh 1 VST3 7 4 " + chunk}));

    for (const auto& path : {upper, fxb, fxp}) {
        // Overwrites the state before each load, so the old chunk can come back only from the file
        // and not from the load before.
        engine.state.chunk = "changed";
        const bool isProgram = path.extension() == ".fxp";
        ASSERT_TRUE(isProgram ? plugIF->LoadProgram(path.c_str()) : plugIF->LoadBank(path.c_str())) << path;
        EXPECT_EQ(engine.state.chunk, chunk) << path;
    }
    EXPECT_TRUE(plugIF->warnings.empty());
    EXPECT_TRUE(IsVstPresetPath("a.vstpreset"));
    // A name that is nothing but the extension does not count as a preset, and a longer extension
    // does not match either.
    EXPECT_FALSE(IsVstPresetPath(".vstpreset"));
    EXPECT_FALSE(IsVstPresetPath("a.vstpresets"));
}

// The stereo gain of the test modules: its bank saved as ".fxb" and as ".vstpreset" restores the
// gain in a fresh engine, which then gives the saving engine's output.
TEST(BankFiles, TheGainsBankRestoresItsGainInAFreshEngine)
{
    CSEHandler::PrepareThread();
    testsupport::TempHome home;
    const vst3::Uid gainClass(0x0A0B0C0D, 0x10203040, 0x50607080, 0x90A0B0C0);
    std::vector<float> left(128), right(128);
    // The channels differ in shape and level, so swapped or duplicated channels would change the
    // output.
    for (int i = 0; i < 128; ++i) {
        left[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.05 * i));
        right[static_cast<size_t>(i)] = 0.25f * static_cast<float>(std::cos(0.05 * i));
    }
    float* inputs[] = {left.data(), right.data()};
    // Processes the same input three times and returns a copy of the output after the third block,
    // 128 samples of channel 0 followed by 128 of channel 1. The copy is made before processing
    // stops. The block length must match the size set on the engine.
    auto run = [&](CSpecPlugInHost& engine, CSpecPlugIF* plugIF) {
        plugIF->StartProcess();
        for (int b = 0; b < 3; ++b)
            engine.Process(inputs, 128, 2, 0);
        const CSampleBuffer& outputs = plugIF->Outputs();
        std::vector<float> out(outputs.FloatChannel(0), outputs.FloatChannel(0) + 128);
        out.insert(out.end(), outputs.FloatChannel(1), outputs.FloatChannel(1) + 128);
        plugIF->StopProcess();
        return out;
    };
    const auto fxb = home.path() / "gain.fxb";
    const auto preset = home.path() / "gain.vstpreset";
    std::vector<float> expected;
    {
        CSpecPlugInHost engine;
        engine.SetBlockSize(128);
        auto* plugIF =
            static_cast<CSpecPlugIF*>(engine.Load(ModulePath("BindingGain").c_str(), gainClass.data()));
        ASSERT_NE(plugIF, nullptr);
        ASSERT_EQ(plugIF->SetParameter(0, 0.3), 1);
        expected = run(engine, plugIF);
        // A parameter of 0.3 comes out as a factor of 0.6. Sample 10 is used because the sine
        // starts at 0, where any gain would pass.
        EXPECT_FLOAT_EQ(expected[10], 0.6f * left[10]);
        ASSERT_TRUE(plugIF->SaveBank(fxb.c_str(), 2));
        ASSERT_TRUE(plugIF->SaveBank(preset.c_str(), 2));
    }
    const std::vector<uint8_t> file = Bytes(preset);
    // Guards the next line, which would step past the end of a shorter file.
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VST3");
    for (const auto& path : {fxb, preset}) {
        SCOPED_TRACE(path.filename().string());
        CSpecPlugInHost engine;
        engine.SetBlockSize(128);
        auto* plugIF =
            static_cast<CSpecPlugIF*>(engine.Load(ModulePath("BindingGain").c_str(), gainClass.data()));
        ASSERT_NE(plugIF, nullptr);
        // A fresh engine starts at 0.5, so the 0.3 found after the load must come from the file.
        EXPECT_DOUBLE_EQ(plugIF->GetParameter(0), 0.5);
        ASSERT_TRUE(plugIF->LoadBank(path.c_str()));
        // The tolerance is tighter than a 32-bit float allows: 0.3 stored as one is off by about
        // 1.2e-8. The gain must therefore keep more precision than that on its way through the
        // file.
        EXPECT_NEAR(plugIF->GetParameter(0), 0.3, 1e-9);
        // Demands equal samples, not merely close ones, for both channels.
        EXPECT_EQ(run(engine, plugIF), expected);
    }
}
