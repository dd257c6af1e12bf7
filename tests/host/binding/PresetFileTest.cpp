/*
 * Checks the preset image the wrapper writes and the XML parameter structure it looks for next to
 * the bundle. Each test loads a module through the engine, takes its wrapper and works in a
 * scratch folder. The preset goes through an independent reader, so a mistake shared by the
 * program's own writing and reading code would still show.
 */
#include "BindingFixture.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"

#include "sdk/vst3/funknown.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace bindingtest;

namespace {

// Reads a ".vstpreset" with Python's struct module and prints its class id and chunk list.
const char kReader[] = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
magic, version, cid, list_offset = struct.unpack_from('<4si32sq', data, 0)
assert magic == b'VST3' and version == 1, (magic, version)
tag, count = struct.unpack_from('<4si', data, list_offset)
assert tag == b'List'
out = [cid.decode()]
for i in range(count):
    cid_, offset, size = struct.unpack_from('<4sqq', data, list_offset + 8 + 20 * i)
    assert 48 <= offset and offset + size <= list_offset, (offset, size)
    out.append('%s:%d' % (cid_.decode(), size))
print(' '.join(out))
)";

}  // namespace

// The expected line is the class id, then each chunk's tag and size: Comp:8 is eight bytes of
// component state, and Cont:0 a controller chunk that is listed though empty.
TEST(PresetFile, WrittenImagesReadWithPythonsStructModule)
{
    TestEngine engine;
    CSpecVst3PlugIn* synth = WrapperOf(engine.Load(ModulePath("BindingModule").c_str(), kSynthClass.data()));
    ASSERT_NE(synth, nullptr);
    void* data = nullptr;
    const int size = synth->GetChunk(&data, true);
    ASSERT_GT(size, 0);
    const auto folder = testsupport::scratchDir("binding_preset_");
    const auto preset = folder / "synth.vstpreset";
    // The unnamed stream closes the file at the end of the statement, so the bytes are written out
    // before Python opens it.
    std::ofstream(preset, std::ios::binary).write(static_cast<const char*>(data), size);
    const auto reader = folder / "reader.py";
    std::ofstream(reader) << kReader;
    const std::string expected = vst3::FUID(kSynthClass).toString() + " Comp:8 Cont:0";
    EXPECT_EQ(testsupport::commandOutput("python3 " + reader.string() + " " + preset.string()),
              expected + "\n");
}

TEST(PresetFile, TheParameterStructureIsReadBesideTheBundle)
{
    const auto folder = testsupport::scratchDir("binding_preset_") / "plugins";
    std::filesystem::create_directories(folder);
    std::filesystem::copy(ModulePath("BindingModule"), folder / "Synth.vst3",
                          std::filesystem::copy_options::recursive);
    // A Linux bundle's binary has to carry the bundle's name, so the copied module is renamed to
    // match Synth.vst3.
    std::filesystem::rename(folder / "Synth.vst3/Contents/x86_64-linux/BindingModule.so",
                            folder / "Synth.vst3/Contents/x86_64-linux/Synth.so");
    TestEngine engine;
    CSpecVst3PlugIn* synth = WrapperOf(engine.Load((folder / "Synth.vst3").c_str(), kSynthClass.data()));
    ASSERT_NE(synth, nullptr);
    const char* text = nullptr;
    EXPECT_EQ(synth->GetParametersStructure(&text), 0) << "no file yet";
    std::ofstream(folder / "Synth.vstxml") << "<VSTPluginProperties/>";
    EXPECT_EQ(synth->GetParametersStructure(&text), 22) << "a missing file is looked for again";
    EXPECT_EQ(std::string(text, 22), "<VSTPluginProperties/>");
    std::filesystem::remove(folder / "Synth.vstxml");
    EXPECT_EQ(synth->GetParametersStructure(&text), 22) << "kept once read";
    std::filesystem::create_directory(folder / "Synth.vstxml");
    // Unloading drops the kept text, so the next call goes back to the disk, where a folder now
    // has the file's name.
    synth->Unload();
    EXPECT_EQ(synth->GetParametersStructure(&text), 0) << "a folder is not read";
}
