#include "host/midi/mapping/MidiParameterArray.h"

#include "platform/ProfileFile.h"
#include "platform/ReplacingFile.h"
#include "platform/RegularFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr const char* kSection = "Mapping";
constexpr size_t kLongestValue = 2047;

std::string keyName(bool midiToParameter, size_t index)
{
    return (midiToParameter ? "Midi2Parm" : "Parm2Midi") + std::to_string(index);
}

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The file's text; a missing file reads as none (`exists` false). What is not a regular file (a
// FIFO, a device, a folder) or is larger than kLargestMidiParameterMap is refused, before anything is read;
// `failure` tells why.
bool readText(const std::string& path, std::string& text, bool& exists, std::string& failure)
{
    const platform::FileRead read = platform::readRegularFile(path, kLargestMidiParameterMap, text);
    exists = read == platform::FileRead::kRead;
    if (exists)
        return true;
    text.clear();
    struct stat status
    {};
    if (read == platform::FileRead::kTooLarge) {
        failure = "larger than 2 MB, the most a mapping file may hold";
        return false;
    }
    if (::stat(path.c_str(), &status) == 0) {
        failure = S_ISREG(status.st_mode) ? "the file cannot be read" : "not a regular file";
        return false;
    }
    if (errno == ENOENT)
        return true;
    failure = platform::writeFailureReason(errno);
    return false;
}

// Writes the whole file under a temporary name beside it (beside a link's target) and renames it
// into place, with the mode the file had. A file the user made read-only is left as it is.
bool writeText(const std::string& path, const std::string& text, std::string& failure)
{
    platform::ReplacingFile file(path);
    if (file.write(text.data(), text.size()) && file.commit())
        return true;
    failure = file.failureReason().empty() ? "the file could not be written" : file.failureReason();
    return false;
}

}  // namespace

bool SaveMidiParameterMap(const std::string& path, const CMidiParameterArray& list, bool midiToParameter,
                          std::string* failure)
{
    std::string text;
    bool exists = false;
    std::string why;
    if (!readText(path, text, exists, why)) {
        if (failure != nullptr)
            *failure = why;
        return false;
    }
    platform::ProfileFile file;
    file.parse(text);

    CMidiParameterArray valid;
    valid.AssignValid(list);
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(static_cast<size_t>(valid.GetSize()));
    for (int i = 0; i < valid.GetSize(); ++i) {
        std::string row;
        valid.GetAt(i)->ToString(row);
        rows.emplace_back(keyName(midiToParameter, static_cast<size_t>(i)), std::move(row));
    }
    file.setValues(kSection, rows);
    // The keys after the last row, for as long as they follow one another.
    std::unordered_set<std::string> present;
    for (const auto& entry : file.entries(kSection))
        present.insert(lowered(entry.first));
    std::vector<std::string> stale;
    for (size_t index = rows.size(); present.count(lowered(keyName(midiToParameter, index))) != 0; ++index)
        stale.push_back(keyName(midiToParameter, index));
    file.removeValues(kSection, stale);
    if (writeText(path, file.text(), why))
        return true;
    if (failure != nullptr)
        *failure = why;
    return false;
}

bool LoadMidiParameterMap(const std::string& path, CMidiParameterArray& list, bool midiToParameter,
                          std::string* failure)
{
    std::string text;
    bool exists = false;
    std::string why;
    if (!readText(path, text, exists, why)) {
        if (failure != nullptr)
            *failure = why;
        return false;
    }
    list.RemoveAll();
    if (!exists)
        return true;
    platform::ProfileFile file;
    file.parse(text);
    std::unordered_map<std::string, std::string> values;
    for (auto& [key, value] : file.entries(kSection))
        values.emplace(lowered(key), std::move(value));  // the first of a repeated key counts
    for (size_t index = 0;; ++index) {
        auto found = values.find(lowered(keyName(midiToParameter, index)));
        if (found == values.end() || found->second.empty())
            break;
        std::string value = found->second.substr(0, kLongestValue);
        list.Add(std::make_unique<CMidiParameter>(value.c_str()));
    }
    return true;
}
