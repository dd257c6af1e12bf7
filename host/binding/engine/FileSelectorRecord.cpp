/*
 * Turns a plug-in's file-selector record into a dialog filter and carries the user's choice back
 * into it. StoreFileSelectorAnswer either fills a buffer the plug-in supplied or allocates the
 * texts itself, and sets `reserved` to 1 only when it allocated. FreeFileSelectorAnswer relies on
 * that mark, so it has to run on the same record with its command unchanged.
 */
#include "host/binding/engine/FileSelectorRecord.h"

#include "host/ui/Resources.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace {

constexpr UINT kSelectorAllTypesString = 135;
constexpr UINT kSelectorAllFilesString = 136;
constexpr const char* kSelectorAllocationError = "*AllocationError!*";

// Fixed-size record fields may be filled to the last byte without a NUL, so the length is bounded
// by the field.
std::string_view SelectorFixedText(const char* text, size_t size)
{
    return {text, strnlen(text, size)};
}

// A copy the plug-in may keep until CloseFileSelector; null when memory ran out.
char* SelectorNewText(const std::string& text)
{
    char* copy = new (std::nothrow) char[text.size() + 1];
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Replaces only the first "%s", so a text with two of them needs two calls; a text without one
// comes back unchanged.
std::string ReplaceFirstFormat(std::string text, std::string_view with)
{
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, with);
    return text;
}

}  // namespace

std::string FileSelectorFilter(const FileSelectRecord& record)
{
    if (!record.types || record.typeCount <= 0)
        return {};
    std::string filter;
    std::string extensions;
    // A type named "Wave" with extension "wav" adds "Wave (*.wav)|*.wav|". The patterns are also
    // gathered, as in "*.wav; *.aif", for the combined entry.
    for (int i = 0; i < record.typeCount; ++i) {
        const FileSelectType& type = record.types[i];
        const std::string pattern =
            "*." + std::string(SelectorFixedText(type.extension, sizeof type.extension));
        filter += std::string(SelectorFixedText(type.name, sizeof type.name)) + " (" + pattern + ")|" +
                  pattern + "|";
        extensions += (i == 0 ? "" : "; ") + pattern;
    }
    // The inner call fills the visible label and the outer one the pattern behind it. A single
    // type needs no combined entry, as it would only repeat that type.
    if (record.typeCount > 1)
        filter += ReplaceFirstFormat(ReplaceFirstFormat(loadString(kSelectorAllTypesString), extensions),
                                     extensions);
    return filter + loadString(kSelectorAllFilesString);
}

bool StoreFileSelectorAnswer(FileSelectRecord& record, const std::vector<std::string>& paths)
{
    if (paths.empty())
        return false;
    if (record.command == FileSelectRecord::kLoadSeveral) {
        // A list already in the record is refused, since overwriting the pointer would lose it.
        if (record.returnPaths)
            return false;
        char** list = new (std::nothrow) char*[paths.size()];
        if (!list)
            return false;
        for (size_t i = 0; i < paths.size(); ++i) {
            list[i] = SelectorNewText(paths[i]);
            // A path that cannot be copied is replaced by a short marker text, so the other paths
            // keep their positions.
            if (!list[i])
                list[i] = SelectorNewText(kSelectorAllocationError);
        }
        record.returnPaths = list;
        record.returnPathCount = static_cast<int32_t>(paths.size());
        record.reserved = 1;
        return true;
    }
    // Several paths were handled above; what remains must be a command in the range from kLoad to
    // kFolder.
    if (record.command < FileSelectRecord::kLoad || record.command > FileSelectRecord::kFolder)
        return false;
    const std::string& path = paths.front();
    if (record.returnPath) {
        // The plug-in's own buffer: cut to its size.
        if (record.returnPathSize <= 0)
            return false;
        // One byte is kept for the NUL: a 12-byte path in a buffer of 8 keeps its first 7 bytes.
        // `reserved` is not set on this branch, so the buffer stays the plug-in's.
        const size_t kept = std::min(path.size(), static_cast<size_t>(record.returnPathSize) - 1);
        std::memcpy(record.returnPath, path.data(), kept);
        record.returnPath[kept] = '\0';
    } else {
        record.returnPath = SelectorNewText(path);
        if (!record.returnPath)
            return false;
        // The size counts the NUL as well.
        record.returnPathSize = static_cast<int32_t>(path.size() + 1);
        record.reserved = 1;
    }
    record.returnPathCount = 1;
    return true;
}

void FreeFileSelectorAnswer(FileSelectRecord& record)
{
    if (record.reserved != 1)
        return;
    if (record.returnPaths) {
        for (int i = 0; i < record.returnPathCount; ++i)
            delete[] record.returnPaths[i];
        delete[] record.returnPaths;
        record.returnPaths = nullptr;
        record.returnPathCount = 0;
    }
    // A buffer of the plug-in's own is never freed here: the host only allocated one when the
    // record had none, and then it holds the single answer.
    if (record.returnPath && record.command != FileSelectRecord::kLoadSeveral) {
        delete[] record.returnPath;
        record.returnPath = nullptr;
        record.returnPathSize = 0;
    }
    // With the mark cleared, a second call returns at once instead of freeing again.
    record.reserved = 0;
}
