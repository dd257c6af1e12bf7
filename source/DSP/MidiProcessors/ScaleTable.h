// The process-wide table of the pitch quantizer's scales: at most 64 named scales of 12 codes,
// filled once from the scale definitions file in the presets folder. A missing file is written
// from the built-in list of 51 scales first.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

class ScaleTable
{
public:
    static constexpr int32_t kMaxScales = 64;
    static constexpr const char* kFileName = "ScaleDefinitions.json";

    using Codes = std::array<int32_t, 12>;

    // The process's table (empty until loaded).
    static ScaleTable& instance();

    // Fills the table from `presetsFolder` + "ScaleDefinitions.json" (folder with its trailing
    // separator); later calls do nothing. Thread-safe.
    void load(const char* presetsFolder);

    bool loaded() const { return loaded_; }
    int32_t count() const { return count_; }
    // Slot 0..63: its codes (zeros for an unfilled slot) and name ("-" for an unfilled slot).
    const Codes& codes(int32_t index) const { return codes_[static_cast<size_t>(index)]; }
    const std::string& name(int32_t index) const { return names_[static_cast<size_t>(index)]; }

    // The first of the `count` entries with the nonzero pattern of the major (or natural minor)
    // scale; -1 when none.
    int32_t findMajorOrMinorScale(bool minor) const;

    // The index of the first entry with these codes and this name; when none has them, they
    // are added as a new entry (named "User Scale" when the name is empty) while the table has
    // room, else 0. Message thread only.
    int32_t findOrAdd(const Codes& codes, const std::string& name);

    // The built-in definitions as the file holds them, serialised with 4-space indentation.
    static std::string defaultDefinitionsText();

private:
    void fill(const std::string& text);

    std::once_flag once_;
    bool loaded_ = false;
    int32_t count_ = 0;
    std::array<Codes, kMaxScales> codes_{};
    std::array<std::string, kMaxScales> names_{};
};

// The rotation r (0..11) of the major scale whose in-scale degrees (code 0) the codes match:
// 0 major, 2 dorian, ..., 9 minor, 11 locrian; -1 when none does.
int32_t findMajorRotation(const ScaleTable::Codes& codes);
