/*
 * Holds a fixed number of scale slots, each with a name and twelve codes, and fills them once from
 * JSON text. load() picks the text: the definitions file in the presets folder if there is one,
 * else the built-in list, which it also tries to write there as a new file. fill() then sets each
 * slot, and findOrAdd can append further scales behind the loaded ones. The searches for major and
 * minor compare which degrees stay in place and ignore both the names and the direction of a move.
 */
#include "source/DSP/MidiProcessors/ScaleTable.h"

#include "source/Core/Files/Files.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The index into `notes` counts semitones above the root: Major keeps 0, 2, 4, 5, 7, 9 and 11, and
// its code 2 at index 1 lowers that degree to the root.
struct BuiltInScale
{
    const char* name;
    ScaleTable::Codes notes;
};

// Degrees outside each scale move down to the next degree in it (code 2).
constexpr BuiltInScale kBuiltInScales[] = {
    {"Major", {0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2, 0}},
    {"Dorian", {0, 2, 0, 0, 2, 0, 2, 0, 2, 0, 0, 2}},
    {"Phrygian", {0, 0, 2, 0, 2, 0, 2, 0, 0, 2, 0, 2}},
    {"Lydian", {0, 2, 0, 2, 0, 2, 0, 0, 2, 0, 2, 0}},
    {"Mixolydian", {0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 0, 2}},
    {"Minor", {0, 2, 0, 0, 2, 0, 2, 0, 0, 2, 0, 2}},
    {"Locrian", {0, 0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2}},
    {"Minor (Harmonic)", {0, 2, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0}},
    {"Romanian Minor", {0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 2}},
    {"Gypsy", {0, 2, 0, 0, 2, 2, 0, 0, 0, 2, 0, 2}},
    {"Algerian", {0, 2, 0, 0, 2, 0, 0, 0, 0, 2, 2, 2}},
    {"Hindu", {0, 2, 0, 2, 0, 0, 2, 0, 0, 2, 0, 2}},
    {"Nat Bhairava", {0, 2, 0, 2, 0, 0, 2, 0, 0, 2, 2, 0}},
    {"Acoustic", {0, 2, 0, 2, 0, 2, 0, 0, 2, 0, 0, 2}},
    {"Arabian", {0, 2, 0, 2, 0, 0, 0, 2, 0, 2, 0, 2}},
    {"Flamenco", {0, 0, 2, 2, 0, 0, 2, 0, 0, 2, 2, 0}},
    {"Klezmer", {0, 0, 2, 2, 0, 0, 2, 0, 0, 2, 0, 2}},
    {"Neopolitan", {0, 0, 2, 0, 2, 0, 2, 0, 0, 2, 2, 0}},
    {"Persian", {0, 0, 2, 2, 0, 0, 0, 2, 0, 2, 2, 0}},
    {"Purvi Theta", {0, 0, 2, 2, 0, 2, 0, 0, 0, 2, 2, 0}},
    {"Todi Theta", {0, 0, 2, 0, 2, 2, 0, 0, 0, 2, 2, 0}},
    {"Ultra Phrygian", {0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 2, 2}},
    {"Iwato", {0, 0, 2, 2, 2, 0, 0, 2, 2, 2, 0, 2}},
    {"Insen", {0, 0, 2, 2, 2, 0, 2, 0, 2, 2, 0, 2}},
    {"Japanese", {0, 0, 2, 2, 2, 0, 2, 0, 0, 2, 2, 2}},
    {"Balinese", {0, 0, 2, 0, 2, 2, 2, 0, 0, 2, 2, 2}},
    {"Hirajoshi", {0, 2, 0, 0, 2, 2, 2, 0, 0, 2, 2, 2}},
    {"Akebono", {0, 2, 0, 0, 2, 2, 2, 0, 2, 0, 2, 2}},
    {"Asian", {0, 2, 2, 2, 0, 0, 2, 2, 2, 0, 2, 0}},
    {"Egyptian", {0, 2, 0, 2, 2, 0, 2, 0, 2, 2, 0, 2}},
    {"Major Pentatonic", {0, 2, 0, 2, 0, 2, 2, 0, 2, 0, 2, 2}},
    {"Minor Pentatonic", {0, 2, 2, 0, 2, 0, 2, 0, 2, 2, 0, 2}},
    {"Major Blues", {0, 2, 0, 0, 0, 2, 2, 0, 2, 0, 2, 2}},
    {"Minor Blues", {0, 2, 2, 0, 2, 0, 0, 0, 2, 2, 0, 2}},
    {"Piongio", {0, 2, 0, 2, 2, 0, 2, 0, 2, 0, 0, 2}},
    {"Hexatonic", {0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2, 2}},
    {"Ancient Chinese", {0, 2, 0, 2, 0, 2, 0, 0, 2, 0, 2, 2}},
    {"Augmented", {0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 0}},
    {"Whole Tone", {0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2}},
    {"Whole Dim.", {0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0}},
    {"Half Dim.", {0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2}},
    {"Minor (Melodic)", {0, 2, 0, 0, 2, 0, 2, 0, 2, 0, 2, 0}},
    {"Major+b7", {0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 0, 0}},
    {"Eastern", {0, 2, 0, 0, 2, 0, 2, 0, 0, 2, 0, 0}},
    {"Bebop Minor", {0, 2, 0, 0, 2, 0, 2, 0, 2, 0, 0, 0}},
    {"Bebop Major", {0, 2, 0, 2, 0, 0, 2, 0, 0, 0, 2, 0}},
    {"Polymode", {0, 2, 0, 0, 2, 0, 0, 2, 0, 2, 0, 0}},
    {"Adonai Malakh", {0, 0, 0, 0, 2, 0, 2, 0, 2, 0, 0, 2}},
    {"Nine Tone", {0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0}},
    {"Major/Minor", {0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0}},
    {"Chromatic", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// In-scale flags of the major scale.
constexpr std::array<bool, 12> kMajor{true,  false, true,  false, true,  true,
                                      false, true,  false, true,  false, true};

// Compares only zero with nonzero: code 0 means in the scale, any other value outside it. With
// rotation 9, degree 3 is checked against kMajor[0] and degree 1 against kMajor[10], which is how
// the natural minor scale matches.
bool matchesRotation(const ScaleTable::Codes& codes, int32_t rotation)
{
    for (int32_t j = 0; j < 12; ++j)
        if ((codes[static_cast<size_t>(j)] != 0) == kMajor[static_cast<size_t>((rotation + j) % 12)])
            return false;
    return true;
}

// 12 codes from a "notes" value; false unless it is an array of at least 12 numbers.
bool readCodes(const nlohmann::json& notes, ScaleTable::Codes& codes)
{
    if (!notes.is_array() || notes.size() < 12)
        return false;
    // All twelve types are checked before the first write, so a failed read leaves `codes`
    // untouched.
    for (size_t k = 0; k < 12; ++k)
        if (!notes[k].is_number())
            return false;
    for (size_t k = 0; k < 12; ++k)
        codes[k] = notes[k].is_number_integer() ? static_cast<int32_t>(notes[k].get<int64_t>())
                                                : static_cast<int32_t>(notes[k].get<double>());
    return true;
}

}  // namespace

ScaleTable& ScaleTable::instance()
{
    // Built on the first call, and the language makes that first call safe for several threads at
    // once. The scales themselves arrive with load().
    static ScaleTable table;
    return table;
}

std::string ScaleTable::defaultDefinitionsText()
{
    nlohmann::json definitions = nlohmann::json::array();
    // The order of the built-in list becomes the slot order, and the Scale parameter selects by
    // slot. An entry inserted in the middle would shift the scales after it, so new ones belong at
    // the end.
    for (const BuiltInScale& scale : kBuiltInScales)
        definitions.push_back({{"name", scale.name}, {"notes", scale.notes}});
    const nlohmann::json document = {{"ScaleDefinitions", definitions}};
    return document.dump(4);
}

void ScaleTable::load(const char* presetsFolder)
{
    // Returns before call_once, so a null folder does not use up the one load and a later call can
    // still fill the table.
    if (!presetsFolder)
        return;
    // The first call with a folder string decides: later calls do nothing, even with another
    // folder, and a call made at the same time waits until the table is filled.
    std::call_once(once_, [&] {
        // Without a presets folder the built-in scales serve and nothing is written (a relative
        // name would land in whatever folder the host runs in).
        const bool hasFolder = presetsFolder[0] != '\0';
        // Joined without adding a separator, so one has to be part of the two strings.
        const std::string path = std::string(presetsFolder) + kFileName;
        std::error_code error;
        std::string text;
        if (!hasFolder) {
            text = defaultDefinitionsText();
        } else if (std::filesystem::is_regular_file(path, error)) {
            std::ifstream file;
            openFileStreamUtf8(file, path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        } else {
            text = defaultDefinitionsText();
            if (text.size() > 2)
                if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
                    std::fwrite(text.data(), 1, text.size(), file);
                    std::fclose(file);
                }
        }
        fill(text);
        loaded_ = true;
    });
}

void ScaleTable::fill(const std::string& text)
{
    // With exceptions turned off, broken text gives a discarded value that is not an object.
    // `definitions` then stays null and the slots end up with zero codes and the name "-".
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    const nlohmann::json* definitions = nullptr;
    if (document.is_object()) {
        const auto found = document.find("ScaleDefinitions");
        if (found != document.end() && found->is_array())
            definitions = &*found;
    }
    for (size_t i = 0; i < static_cast<size_t>(kMaxScales); ++i) {
        codes_[i].fill(0);
        names_[i] = "-";
        // A malformed element keeps its slot empty and does not close the gap, so the scales after
        // it stay at their index in the file.
        if (!definitions || i >= definitions->size() || !(*definitions)[i].is_object())
            continue;
        const nlohmann::json& element = (*definitions)[i];
        if (const auto notes = element.find("notes"); notes != element.end() && !readCodes(*notes, codes_[i]))
            codes_[i].fill(0);
        if (const auto name = element.find("name"); name != element.end() && name->is_string())
            names_[i] = name->get<std::string>();
    }
    // Counts malformed elements too, since they take up slots, and ignores what lies beyond
    // kMaxScales.
    count_ = definitions ? static_cast<int32_t>(std::min<size_t>(definitions->size(), kMaxScales)) : 0;
}

// Codes and name must both agree for a slot to be reused, so the same codes under another name get
// a slot of their own.
int32_t ScaleTable::findOrAdd(const Codes& codes, const std::string& name)
{
    for (int32_t i = 0; i < count_; ++i)
        if (codes_[static_cast<size_t>(i)] == codes && names_[static_cast<size_t>(i)] == name)
            return i;
    // A full table answers with slot 0, a usable index and not an error value.
    if (count_ >= kMaxScales)
        return 0;
    const auto at = static_cast<size_t>(count_);
    codes_[at] = codes;
    names_[at] = name.empty() ? "User Scale" : name;
    return count_++;
}

int32_t ScaleTable::findMajorOrMinorScale(bool minor) const
{
    // The natural minor scale has the notes of the major scale started 9 semitones up, as A minor
    // has those of C major.
    const int32_t rotation = minor ? 9 : 0;
    for (int32_t i = 0; i < count_; ++i)
        if (matchesRotation(codes_[static_cast<size_t>(i)], rotation))
            return i;
    return -1;
}

// Tells how many semitones the root of `codes` lies above the root of the major scale with the
// same notes: Dorian gives 2, Minor gives 9. The twelve rotations of the major scale all differ,
// so at most one fits; Whole Tone fits none and gives -1.
int32_t findMajorRotation(const ScaleTable::Codes& codes)
{
    for (int32_t r = 0; r < 12; ++r)
        if (matchesRotation(codes, r))
            return r;
    return -1;
}
