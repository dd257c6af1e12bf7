// norva2-uidesc: writes the editor's UI description, checks it with the lint, and writes the
// compressed frame the module embeds.
//   norva2-uidesc <output folder>
// Writes norva2.uidesc (the JSON text), norva2.uidesc.zst (one zstd frame) and
// EmbeddedDescriptionFrame.cpp (the frame as the module's data).
#include "resources/uidesc/NorvaDescription.h"

#include "sdk/gui/uidesc/CompressedDescription.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionLint.h"
#include "source/GUI/Keyboards/KeyboardViewCreators.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kCompressionLevel = 19;

bool writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
}

std::string compress(const std::string& text)
{
    std::string frame(ZSTD_compressBound(text.size()), '\0');
    const size_t size =
        ZSTD_compress(frame.data(), frame.size(), text.data(), text.size(), kCompressionLevel);
    if (ZSTD_isError(size))
        return {};
    frame.resize(size);
    return frame;
}

// The frame as a byte array in a section of its own, so that the bundle's copy can be found and
// checked with binutils.
std::string frameSource(const std::string& frame)
{
    std::string out =
        "// Written by norva2-uidesc; do not edit.\n"
        "#include \"resources/EmbeddedDescription.h\"\n\n"
        "namespace {\n"
        "__attribute__((section(\"norva2_uidesc\"), used, aligned(8))) const uint8_t kFrame[] = {";
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < frame.size(); ++i) {
        const auto byte = static_cast<uint8_t>(frame[i]);
        out += i % 20 == 0 ? "\n    " : " ";
        out += "0x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
        out += ',';
    }
    out += "\n};\n} // namespace\n\n"
           "std::span<const uint8_t> embeddedDescriptionFrame()\n{\n    return kFrame;\n}\n";
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: norva2-uidesc <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const auto text = writeNorvaDescription();

    vgui::UIDescription description;
    if (!description.parse(text)) {
        std::fprintf(stderr, "norva2-uidesc: %s\n", description.getParseError().c_str());
        return 1;
    }
    registerNorvaViewCreators();
    auto problems = vgui::lintUIDescription(description, norvaNamesUsedByCode());
    for (auto& problem : lintNorvaViewListeners(description))
        problems.push_back(std::move(problem));
    for (auto& problem : lintKeyboardKeyRanges(description))
        problems.push_back(std::move(problem));
    for (const auto& problem : problems)
        std::fprintf(stderr, "norva2-uidesc: %s\n", problem.c_str());
    if (!problems.empty())
        return 1;

    const auto frame = compress(text);
    if (frame.empty() || text.size() > vgui::CompressedDescription::kMaxSize) {
        std::fprintf(stderr,
                     "norva2-uidesc: the description (%zu bytes) does not fit one frame of at most %zu\n",
                     text.size(), vgui::CompressedDescription::kMaxSize);
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!writeFile(folder / "norva2.uidesc", text) || !writeFile(folder / "norva2.uidesc.zst", frame) ||
        !writeFile(folder / "EmbeddedDescriptionFrame.cpp", frameSource(frame))) {
        std::fprintf(stderr, "norva2-uidesc: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
