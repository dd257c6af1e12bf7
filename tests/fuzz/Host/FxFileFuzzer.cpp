// Feeds arbitrary bytes as an effect bank (".fxb") and an effect program (".fxp") to LumoHost's
// readers: a file is read whole or refused, every program record of a read bank lies inside its
// image, and a file that was read writes and reads back with the same shape.

#include "tests/support/ScratchDir.h"

#include "host/binding/banks/FxImage.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void checkBank(const fs::path& path, const fs::path& saved)
{
    CFxBank bank;
    if (!bank.ReadBank(path.string().c_str()))
        return;
    if (!bank.IsChunk())
        for (int i = 0; i < bank.ProgramCount(); ++i) {
            const uint8_t* record = bank.GetProgramRecord(i);
            if (!record || record < bank.Image() || record >= bank.Image() + bank.Size())
                __builtin_trap();  // a bank that read holds every program it counts
        }
    if (bank.IsVst3Preset())
        return;
    fs::remove(saved);
    if (!bank.WriteBank(saved.string().c_str(), false))
        __builtin_trap();  // a bank that read writes again
    CFxBank again;
    if (!again.ReadBank(saved.string().c_str()) || again.Size() != bank.Size() ||
        again.ProgramCount() != bank.ProgramCount() || again.IsChunk() != bank.IsChunk())
        __builtin_trap();  // and reads back as it was
}

void checkProgram(const fs::path& path, const fs::path& saved)
{
    CFxProgram program;
    if (!program.ReadProgram(path.string().c_str()))
        return;
    float sum = 0;
    for (int i = 0; i < program.ParameterCount(); ++i)
        sum += program.Value(i);
    (void)sum;
    if (program.IsVst3Preset())
        return;
    fs::remove(saved);
    if (!program.WriteProgram(saved.string().c_str(), false))
        __builtin_trap();
    CFxProgram again;
    if (!again.ReadProgram(saved.string().c_str()) || again.Size() != program.Size() ||
        again.ParameterCount() != program.ParameterCount())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fs::path folder = testsupport::scratchDir("lumo_fx_file_fuzz_");
    const fs::path path = folder / "input.fxb";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    checkBank(path, folder / "saved.fxb");
    checkProgram(path, folder / "saved.fxp");
    return 0;
}
