// The formula lists of the wavetable editor: four files of "[" formula "][" name "]" entries in
// the "System/" folder of the content folder, two read-only factory lists and two user lists
// that "Save Formula..." appends to.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kFormulaFileReadLimit = 128000;
inline constexpr size_t kFormulaFieldLimit = 1023;

struct FormulaList
{
    std::vector<std::string> names;
    std::vector<std::string> formulas;
};

// Appends the file's entries to the list. False when the file does not open or holds fewer than
// eight bytes; only the first 128,000 bytes are read, and the text ends at a NUL byte.
bool readFormulaFile(const std::filesystem::path& file, FormulaList& list);
// Appends one entry line; false when the file cannot be written.
bool appendFormulaEntry(const std::filesystem::path& file, std::string_view formula, std::string_view name);
// A name or formula that an entry line can hold: no '[', ']' or line break.
bool isFormulaFieldWritable(std::string_view text);

class FormulaLists
{
public:
    static constexpr int kCount = 4;
    static constexpr int kUserSingles = 2;
    static constexpr int kUserMultis = 3;
    static constexpr std::array<const char*, kCount> kTitles{"Singles", "Multis", "User Singles",
                                                             "User Multis"};
    static constexpr std::array<const char*, kCount> kFiles{
        "FormulaFactorySingles.txt", "FormulaFactoryMultis.txt", "FormulaUserSingles.txt",
        "FormulaUserMultis.txt"};

    // Reads the four files of contentFolder's "System/" folder, once: later calls keep the lists
    // (with the entries saved since). An empty folder reads nothing and leaves the lists unread.
    void load(const std::string& contentFolder);
    bool isLoaded() const { return loaded_; }
    const FormulaList& list(int index) const { return lists_[index]; }

    enum class SaveResult
    {
        Saved,
        Refused,      // empty name, or a name or formula an entry line cannot hold
        WriteFailed,  // kept in the list, but the file could not be written
    };
    // Adds the formula to "User Multis" when it holds 'z' or 'y', else to "User Singles", and
    // appends it to that list's file.
    // The user list's file that saveUserFormula writes the formula to.
    static std::filesystem::path userFilePath(const std::string& contentFolder, std::string_view formula);
    SaveResult saveUserFormula(const std::string& contentFolder, std::string_view name,
                               std::string_view formula);

private:
    // "User Multis" for a formula that holds 'z' or 'y', else "User Singles".
    static int userListOf(std::string_view formula);

    std::array<FormulaList, kCount> lists_;
    bool loaded_ = false;
};
