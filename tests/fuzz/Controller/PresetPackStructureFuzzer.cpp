// Builds a real zip from the input and installs it as a preset pack, so that the mutations reach
// the installer's checks of names, kinds, sizes and descriptions rather than the zip reader's
// (byte mutations of a whole archive mostly break its checksums). The input is a list of entries:
//   kind (1 byte: one of the kinds' "Packs" folders, or a hostile prefix), flags (1 byte: bit 0
//   deflated, bit 1 a ".NorvaPack.json" beside it, bit 2 a big entry of repeated bytes), name
//   length (1 byte) and name, content length (2 bytes) and content.
// A pack installs into the content folder or is refused with a message, and nothing is ever
// written outside that folder.

#include "PackInstallCheck.h"

#include "source/Controller/PresetLibrary/PackZipWriter.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 16> kPrefixes{"Presets/Packs/",
                                                "Tables/Packs/",
                                                "Samples/Packs/",
                                                "Clips/Packs/",
                                                "LFO Shapes/Packs/",
                                                "Tunings/Packs/",
                                                "Impulses/Packs/",
                                                "Styles/Packs/",
                                                "Presets/User/",
                                                "Tables/",
                                                "../",
                                                "/",
                                                "Presets/Packs/../",
                                                "",
                                                "Presets/Packs/A/./",
                                                "Presets/Packs\\"};

// Reads the input front to back; past its end every read gives zeros.
class InputReader
{
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string text(size_t length)
    {
        const size_t take = std::min(length, size_ - std::min(at_, size_));
        std::string out(reinterpret_cast<const char*>(data_ + at_), take);
        at_ += take;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

bool writePack(const fs::path& path, InputReader& input)
{
    PackZipWriter zip;
    if (!zip.open(path.string()))
        return false;
    for (int entries = 0; !input.done() && entries < 64; ++entries) {
        const char* prefix = kPrefixes[input.byte() % kPrefixes.size()];
        const uint8_t flags = input.byte();
        const std::string name = prefix + input.text(input.byte());
        size_t length = input.byte();
        length |= static_cast<size_t>(input.byte()) << 8;
        std::string content = input.text(length);
        if (flags & 4)
            content = std::string(size_t{1} << 20, content.empty() ? 'x' : content[0]);
        const int level = flags & 1 ? -1 : 0;
        try {
            zip.addMemory(name, content.data(), content.size(), 0, level);
            if (flags & 2) {
                const std::string description = R"({"name": ")" + name + R"(", "author": "Fuzz"})";
                const std::string folder = name.substr(0, name.rfind('/') + 1);
                zip.addMemory(folder + ".NorvaPack.json", description.data(), description.size(), 0, level);
            }
        } catch (const std::logic_error&) {
            // A name given twice: the writer refuses it, as a pack build would.
        }
    }
    return zip.finalize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path& folder = packfuzz::freshScratchFolder("norva_pack_structure_fuzz_");
    const fs::path pack = folder / "pack.zip";
    fs::remove(pack);
    InputReader input(data, size);
    if (writePack(pack, input))
        packfuzz::installAndCheck(folder, pack);
    return 0;
}
