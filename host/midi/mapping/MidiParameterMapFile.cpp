#include "host/midi/mapping/MidiParameterArray.h"

#include "platform/ProfileFile.h"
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
// Far more than a row for every parameter of any plug-in.
constexpr uint64_t kLargestMapFile = 16u << 20;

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
// FIFO, a device, a folder) or is larger than any mapping is refused, before anything is read.
bool readText(const std::string& path, std::string& text, bool& exists)
{
    const platform::FileRead read = platform::readRegularFile(path, kLargestMapFile, text);
    exists = read == platform::FileRead::kRead;
    if (exists)
        return true;
    text.clear();
    struct stat status
    {};
    return read == platform::FileRead::kCannotOpen && ::stat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// Writes the whole file under a temporary name beside it and renames it into place, with the mode
// the file had. A file without any write permission (the user made it read-only) is left as it is.
bool writeText(const std::string& path, const std::string& text)
{
    struct stat status
    {};
    const bool existed = ::stat(path.c_str(), &status) == 0;
    if (existed && (status.st_mode & 0222) == 0)
        return false;
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if ((existed && ::chmod(temporary.c_str(), status.st_mode & 07777) != 0) ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool SaveMidiParameterMap(const std::string& path, const CMidiParameterArray& list, bool midiToParameter)
{
    std::string text;
    bool exists = false;
    if (!readText(path, text, exists))
        return false;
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
    return writeText(path, file.text());
}

bool LoadMidiParameterMap(const std::string& path, CMidiParameterArray& list, bool midiToParameter)
{
    std::string text;
    bool exists = false;
    if (!readText(path, text, exists))
        return false;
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
