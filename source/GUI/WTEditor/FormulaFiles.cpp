/*
 * Reads, extends and saves the lists of named formulas kept as bracketed text. Loading scans each
 * file for pairs of fields and fills two parallel vectors per list; saving checks the text, adds
 * it to the list in memory and then appends one line to the matching file. The same letter test
 * picks both the list and the file, so the two stay in step.
 */
#include "source/GUI/WTEditor/FormulaFiles.h"

#include <cstring>
#include <fstream>

namespace {
// The text of the bracketed field opening at text[open] ('['), cut to the field limit; npos in
// end when the field is not closed.
std::string_view readFormulaField(std::string_view text, size_t open, size_t& end)
{
    end = text.find(']', open + 1);
    if (end == std::string_view::npos)
        return {};
    // Only the returned text is cut; end still marks the real ']', so scanning resumes after the
    // whole field however long it is.
    const std::string_view field = text.substr(open + 1, end - open - 1);
    return field.substr(0, kFormulaFieldLimit);
}

// Text outside brackets is ignored, and an unclosed field ends the scan while the entries found
// before it stay in the list.
void parseFormulaText(std::string_view text, FormulaList& list)
{
    size_t open = text.find('[');
    while (open != std::string_view::npos) {
        size_t end = 0;
        const std::string_view formula = readFormulaField(text, open, end);
        if (end == std::string_view::npos)
            return;
        if (formula.empty()) {
            open = text.find('[', open + 1);
            continue;
        }
        const size_t nameOpen = text.find('[', end + 1);
        if (nameOpen == std::string_view::npos)
            return;
        const std::string_view name = readFormulaField(text, nameOpen, end);
        if (end == std::string_view::npos)
            return;
        // An entry with an empty name or the literal name "name" is skipped: "[x][name]" adds
        // nothing. Both vectors grow together because callers pair them by index.
        if (!name.empty() && name != "name") {
            list.formulas.emplace_back(formula);
            list.names.emplace_back(name);
        }
        open = text.find('[', end + 1);
    }
}
}  // namespace

bool readFormulaFile(const std::filesystem::path& file, FormulaList& list)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string buffer(kFormulaFileReadLimit, '\0');
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A file shorter than the buffer puts the stream in a failed state, so the byte count, not the
    // stream, tells what was read.
    const size_t size = static_cast<size_t>(in.gcount());
    if (size < 8)
        return false;
    buffer.resize(size);
    parseFormulaText(std::string_view(buffer.c_str(), std::strlen(buffer.c_str())), list);
    return true;
}

bool isFormulaFieldWritable(std::string_view text)
{
    // NUL needs its own search, as the character list is a C string that ends at its first NUL.
    return text.find_first_of("[]\r\n") == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
}

bool appendFormulaEntry(const std::filesystem::path& file, std::string_view formula, std::string_view name)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out)
        return false;
    out << '[' << formula << "][" << name << "]\n";
    // Flushing first lets a failed write show in the stream state that is returned.
    out.flush();
    return static_cast<bool>(out);
}

void FormulaLists::load(const std::string& contentFolder)
{
    if (loaded_ || contentFolder.empty())
        return;
    // Set before reading, so a missing file leaves its list empty and is not tried again on later
    // calls.
    loaded_ = true;
    const std::filesystem::path system = std::filesystem::path(contentFolder) / "System";
    for (int i = 0; i < kCount; ++i)
        readFormulaFile(system / kFiles[i], lists_[i]);
}

FormulaLists::SaveResult FormulaLists::saveUserFormula(const std::string& contentFolder,
                                                       std::string_view name, std::string_view formula)
{
    if (name.empty() || formula.empty() || !isFormulaFieldWritable(name) || !isFormulaFieldWritable(formula))
        return SaveResult::Refused;
    const int index = userListOf(formula);
    // The entry joins the list before the file is touched, so it stays available in memory when
    // the write fails.
    lists_[index].names.emplace_back(name);
    lists_[index].formulas.emplace_back(formula);
    if (contentFolder.empty())
        return SaveResult::WriteFailed;
    const std::filesystem::path file = userFilePath(contentFolder, formula);
    // A folder that cannot be created shows up as a failed open in appendFormulaEntry.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return appendFormulaEntry(file, formula, name) ? SaveResult::Saved : SaveResult::WriteFailed;
}

int FormulaLists::userListOf(std::string_view formula)
{
    return formula.find_first_of("zy") != std::string_view::npos ? kUserMultis : kUserSingles;
}

std::filesystem::path FormulaLists::userFilePath(const std::string& contentFolder, std::string_view formula)
{
    return std::filesystem::path(contentFolder) / "System" / kFiles[userListOf(formula)];
}
