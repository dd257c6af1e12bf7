/*
 * Turns SFZ text into regions and the samples they name, collecting errors and warnings on the
 * way. A parser walks the text once, keeps the values of the current global and group headers, and
 * copies them into each new region, which is handed to the sound when a later known header or the
 * end of the text closes it. An include starts another parser over the same sound, so regions,
 * samples, messages and the include limits are shared while header state is not. Samples are kept
 * in a map by resolved path and are only created here, not loaded.
 */
#include "source/Modules/Samples/SfzSound.h"

#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace libsfz {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool isValueEnd(char c)
{
    return isBlank(c) || isLineEnd(c);
}

// Whether the extension (the text after the last '.') begins with "txt" in any letter case.
bool isTextInclude(std::string_view path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string_view extension = path.substr(dot + 1);
    if (extension.size() < 3)
        return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::tolower((unsigned char)extension[i]) != "txt"[i])
            return false;
    return true;
}

std::string withForwardSlashes(std::string_view text)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// An error line; the limits' own lines are kept beyond the cap on kept lines (each comes once).
std::string errorLine(std::string_view message, int line)
{
    return std::string(message).append(" on line ").append(std::to_string(line));
}

// Why a path that could not be opened as a regular file was not read.
const char* unreadableReason(const std::string& path)
{
    struct stat status
    {};
    if (::stat(path.c_str(), &status) != 0)
        return errno == ELOOP                        ? " (a loop of links)"
               : errno == ENOENT || errno == ENOTDIR ? " (not found)"
                                                     : " (cannot be read)";
    if (S_ISDIR(status.st_mode))
        return " (a folder)";
    return S_ISREG(status.st_mode) ? " (cannot be read)" : " (not a regular file)";
}

}  // namespace

// Finds the end of a value that may hold spaces. A tab, line end or double quote stops it, and so
// does the start of the next opcode: in "a b.wav lokey=36" the '=' sends p back to the blank
// before lokey, leaving "a b.wav". An '=' with no space before it, as in "a=b.wav", belongs to the
// value. Spaces at the end are cut off, and an empty value gives begin itself.
const char* scanOpcodeValue(const char* begin, const char* end)
{
    const char* p = begin;
    const char* lastBlank = nullptr;
    while (p < end) {
        const char c = *p;
        if (c == '\t' || isLineEnd(c) || c == '"')
            break;
        if (c == ' ')
            lastBlank = p;
        else if (c == '=' && lastBlank) {
            p = lastBlank;
            break;
        }
        ++p;
    }
    while (p > begin && p[-1] == ' ')
        --p;
    return p;
}

// The state of one reading of one text; includes read with a parser of their own.
class Sound::Parser
{
public:
    Parser(Sound& sound, const char* text, size_t length, int depth)
        : sound_(sound), p_(text), end_(text + length), depth_(depth)
    {}

    // Picks a reader by the first character of each item; every reader leaves p_ further on, which
    // is what ends the loop. False is returned only for a header without a closing '>'.
    bool run()
    {
        while (p_ < end_) {
            const char c = *p_;
            if (isBlank(c)) {
                ++p_;
            } else if (c == '/') {
                while (p_ < end_ && !isLineEnd(*p_))
                    ++p_;
                consumeLineEnd();
            } else if (isLineEnd(c)) {
                consumeLineEnd();
            } else if (c == '#') {
                readDirective();
            } else if (c == '<') {
                if (!readHeader())
                    return false;
            } else {
                readOpcode();
            }
        }
        // No header follows the last region, so the end of the text closes it.
        if (target_ == Target::kRegion)
            sound_.commitRegion(pending_, line_);
        return true;
    }

private:
    enum class Target
    {
        kNone,
        kGlobal,
        kGroup,
        kRegion,
    };

    Region* target()
    {
        switch (target_) {
        case Target::kGlobal:
            return &*global_;
        case Target::kGroup:
            return &*group_;
        case Target::kRegion:
            return &pending_;
        case Target::kNone:
            break;
        }
        return nullptr;
    }

    // At a CR, LF or CR LF: consumes it and counts the line.
    void consumeLineEnd()
    {
        if (p_ >= end_)
            return;
        if (*p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n')
            ++p_;
        ++p_;
        ++line_;
    }

    const char* findValueEnd(const char* from) const
    {
        while (from < end_ && !isValueEnd(*from))
            ++from;
        return from;
    }

    void readDirective()
    {
        const char* word = p_ + 1;
        const char* delimiter = findValueEnd(word);
        const std::string_view name(word, (size_t)(delimiter - word));
        p_ = delimiter;
        if (p_ < end_) {
            // A directive that ends its line still counts the line.
            if (isLineEnd(*p_))
                consumeLineEnd();
            else
                ++p_;
        }
        // The delimiter is tested rather than p_, which has already stepped past it: an include
        // with nothing after it on its line is ignored.
        if (name == "include" && delimiter < end_ && !isLineEnd(*delimiter))
            readInclude();
    }

    void readInclude()
    {
        const bool quoted = p_ < end_ && *p_ == '"';
        if (quoted)
            ++p_;
        const char* valueEnd = scanOpcodeValue(p_, end_);
        std::string path = withForwardSlashes(std::string_view(p_, (size_t)(valueEnd - p_)));
        p_ = valueEnd;
        if (quoted && p_ < end_ && *p_ == '"')
            ++p_;
        // Stepping the count one past the limit makes the equality test true just once, so one
        // message stands for all later includes. It bypasses addError and so is kept even when the
        // list is full.
        if (sound_.includeFiles_ >= kMaxIncludeFiles) {
            if (sound_.includeFiles_ == kMaxIncludeFiles) {
                ++sound_.includeFiles_;
                sound_.errors_.push_back(errorLine("Too many included files", line_));
            }
            return;
        }
        if (depth_ + 1 > kMaxIncludeDepth) {
            sound_.addError("Include nested too deep", line_);
            return;
        }
        ++sound_.includeFiles_;
        const std::string& sfzPath = sound_.sfzPath_;
        if (sfzPath.find('/') != std::string::npos && !path.empty() && path[0] != '/')
            path = resolveRelativePath(getFolderWithSeparator(sfzPath), path);
        // Only regular files are read (a device or a pipe would never end), and only as much as
        // the instrument's budget still holds.
        std::string text;
        const FileRead read = readRegularFile(path, kMaxIncludeBytes - sound_.includeBytes_, text);
        if (read == FileRead::kTooLarge) {
            sound_.errors_.push_back(errorLine("Included files too large", line_));
            sound_.includeBytes_ = kMaxIncludeBytes;
            return;
        }
        if (read != FileRead::kRead) {
            sound_.addWarning(std::string("include skipped: \"")
                                  .append(path)
                                  .append("\"")
                                  .append(unreadableReason(path))
                                  .append(" on line ")
                                  .append(std::to_string(line_)));
            return;
        }
        // Charged before the nested parse, so includes inside this text draw on what is left.
        sound_.includeBytes_ += text.size();
        // sfzPath is a reference to the member that changes below, hence the copy. A non-text
        // include becomes the base for relative paths while it is parsed; one with a txt extension
        // leaves the includer's folder in force.
        const std::string savedPath = sfzPath;
        const bool ownFolder = !isTextInclude(path);
        if (ownFolder)
            sound_.sfzPath_ = path;
        // The result is dropped: an unterminated header ends only the included text, and the outer
        // text reads on.
        sound_.parseNested(text.data(), text.size(), depth_ + 1);
        if (ownFolder)
            sound_.sfzPath_ = savedPath;
    }

    // False when the header has no closing '>'.
    bool readHeader()
    {
        const char* nameBegin = p_ + 1;
        const char* q = nameBegin;
        while (q < end_ && *q != '>' && !isLineEnd(*q))
            ++q;
        const std::string_view name(nameBegin, (size_t)(q - nameBegin));
        if (q >= end_ || *q != '>') {
            sound_.addError("Unterminated header", line_);
            // run returns at once on false and skips its own closing commit, so the open region is
            // committed here.
            if (target_ == Target::kRegion)
                sound_.commitRegion(pending_, line_);
            p_ = end_;
            return false;
        }
        p_ = q + 1;
        const bool known = name == "control" || name == "global" || name == "group" || name == "region";
        if (!known) {
            sound_.addError(std::string("Illegal header: ").append(name), line_);
            return true;
        }
        // Must come before target_ and pending_ change, or the finished region would be lost.
        if (target_ == Target::kRegion)
            sound_.commitRegion(pending_, line_);
        if (name == "control") {
            target_ = Target::kNone;
            control_ = true;
            return true;
        }
        control_ = false;
        if (name == "global") {
            global_ = Region::createDefault();
            target_ = Target::kGlobal;
        } else if (name == "group") {
            group_ = global_ ? *global_ : Region::createDefault();
            group_->groupNumber = groupCounter_;
            groupCounter_ = groupCounter_ < INT32_MAX ? groupCounter_ + 1 : groupCounter_;
            target_ = Target::kGroup;
        } else {
            // The group already holds the global values, so copying the group alone gives both
            // levels; the region's own opcodes then override them. A sample set on a group or
            // global is inherited the same way.
            pending_ = group_ ? *group_ : global_ ? *global_ : Region::createDefault();
            target_ = Target::kRegion;
        }
        return true;
    }

    void readOpcode()
    {
        const char* nameBegin = p_;
        const char* q = nameBegin;
        while (q < end_ && *q != '=' && !isValueEnd(*q))
            ++q;
        const std::string_view name(nameBegin, (size_t)(q - nameBegin));
        if (q >= end_ || *q != '=') {
            sound_.addError(std::string("Malformed opcode: ").append(name), line_);
            // The rest of the line is not read: it cannot be told apart from the broken opcode.
            p_ = q;
            while (p_ < end_ && !isLineEnd(*p_))
                ++p_;
            return;
        }
        const char* value = q + 1;
        if (control_) {
            if (name == "default_path") {
                p_ = scanOpcodeValue(value, end_);
                defaultPath_ = withForwardSlashes(std::string_view(value, (size_t)(p_ - value)));
            } else {
                sound_.addUnsupportedOpcode(std::string(name).append(" (in <control>)"));
                p_ = findValueEnd(value);
            }
            return;
        }
        if (name == "sample") {
            readSample(value);
            return;
        }
        p_ = findValueEnd(value);
        const std::string_view text(value, (size_t)(p_ - value));
        Region* region = target();
        if (!region) {
            sound_.addError("Setting a parameter outside a region or group", line_);
            return;
        }
        if (name == "default_path") {
            sound_.addError("\"default_path\" outside of <control> tag", line_);
            return;
        }
        switch (setOpcode(*region, name, text)) {
        case OpcodeResult::kSet:
            break;
        case OpcodeResult::kUnknownValue:
            sound_.addUnsupportedOpcode(std::string(name).append("=").append(text));
            break;
        case OpcodeResult::kUnknownName: {
            // The value of an unknown opcode may be free text, so with "xyz=Left Hand" both words
            // are passed over and Hand is not taken for an opcode. The scan stops at a quote,
            // though, and finds nothing in xyz="x"; taking the larger position keeps p_ from going
            // back.
            p_ = std::max(p_, scanOpcodeValue(value, end_));
            const std::string_view freeText(value, (size_t)(scanOpcodeValue(value, end_) - value));
            sound_.addUnsupportedOpcode(std::string(name).append("=").append(freeText));
            break;
        }
        }
    }

    void readSample(const char* value)
    {
        const bool quoted = value < end_ && *value == '"';
        if (quoted)
            ++value;
        p_ = scanOpcodeValue(value, end_);
        const std::string_view path(value, (size_t)(p_ - value));
        if (quoted && p_ < end_ && *p_ == '"')
            ++p_;
        if (path.empty()) {
            sound_.addError("Empty sample path", line_);
            return;
        }
        Region* region = target();
        if (!region) {
            sound_.addError("Adding sample outside a group or region", line_);
            return;
        }
        region->sample = sound_.findOrAddSample(path, defaultPath_);
    }

    Sound& sound_;
    const char* p_;
    const char* const end_;
    const int depth_;
    // Each parser counts from 1, so messages from an include give the line within that file.
    int line_ = 1;
    Target target_ = Target::kNone;
    bool control_ = false;
    std::optional<Region> global_;
    std::optional<Region> group_;
    Region pending_;
    std::string defaultPath_;
    // Starts at 1 because 0 marks a region before any group.
    int32_t groupCounter_ = 1;
};

namespace {

// The counter gives each Sound its own serial. Relaxed order is enough because only the value
// matters, and no other data is published with it.
std::atomic<uint64_t> nextSoundSerial{1};

}  // namespace

Sound::Sound() : serial_(nextSoundSerial.fetch_add(1, std::memory_order_relaxed)) {}

Sound::~Sound()
{
    clear();
}

// Resets each region's turn and counts the distinct group numbers: 0, 1, 1, 2 sort and shrink to 3
// sets. touchedSets_ gets room for that many, and for at least one. roundRobin is mutable, so it
// can be reset through a const Region.
void Sound::prepareRoundRobin()
{
    std::vector<int32_t> sets;
    sets.reserve(regions_.size());
    for (const Region& region : regions_) {
        region.roundRobin = 0;
        sets.push_back(region.groupNumber);
    }
    std::sort(sets.begin(), sets.end());
    const auto distinct = size_t(std::unique(sets.begin(), sets.end()) - sets.begin());
    touchedSets_.clear();
    touchedSets_.reserve(std::max<size_t>(distinct, 1));
}

// Adds to what the sound already holds and does not call clear. False means that this text had an
// unterminated header; other errors are only listed in errors_.
bool Sound::parse(const char* text, size_t length)
{
    return parseNested(text, length, 0);
}

bool Sound::parseNested(const char* text, size_t length, int depth)
{
    if (!text)
        length = 0;
    reserveRegionsFor(std::string_view(text ? text : "", length));
    Parser parser(*this, text ? text : "", length, depth);
    return parser.run();
}

void Sound::reserveRegionsFor(std::string_view text)
{
    // Growing one region at a time copies a large instrument's regions about twice and touches
    // fresh pages for each copy; the headers in the text tell how many regions will come.
    size_t headers = 0;
    for (size_t at = text.find("<region>"); at != std::string_view::npos; at = text.find("<region>", at + 8))
        ++headers;
    const size_t needed = std::min(kMaxRegions, regions_.size() + headers);
    // At least doubling keeps many small texts from each causing a new copy: with capacity 100 and
    // 101 needed, 200 are reserved, if kMaxRegions allows.
    if (needed > regions_.capacity())
        regions_.reserve(std::min(kMaxRegions, std::max(needed, regions_.capacity() * 2)));
}

// Drops regions and samples together, because each region holds a plain pointer to a Sample that
// samples_ owns; pointers handed out earlier end here too.
void Sound::clear()
{
    regions_.clear();
    samples_.clear();
    errors_.clear();
    warnings_.clear();
    unsupportedOpcodes_.clear();
    sfzPath_.clear();
    includeFiles_ = 0;
    includeBytes_ = 0;
    regionsRefused_ = false;
}

void Sound::addError(std::string_view message, int line)
{
    if (errors_.size() < kMaxMessages)
        errors_.push_back(errorLine(message, line));
}

void Sound::addWarning(std::string text)
{
    if (warnings_.size() < kMaxMessages)
        warnings_.push_back(std::move(text));
}

void Sound::addUnsupportedOpcode(std::string_view text)
{
    if (warnings_.size() < kMaxMessages)
        warnings_.push_back(std::string("unsupported opcode: ").append(text));
    if (unsupportedOpcodes_.size() < kMaxMessages)
        unsupportedOpcodes_.emplace(text);
}

// Only a region with a sample is kept. The line is the parser's position when the region was
// closed, so messages name that line and not its header's. The flag limits the refusal to one
// message until clear, and that message ignores the cap on errors.
void Sound::commitRegion(const Region& pending, int line)
{
    if (!pending.sample) {
        addError("Region has no sample", line);
    } else if (regions_.size() < kMaxRegions) {
        regions_.push_back(pending);
    } else if (!regionsRefused_) {
        regionsRefused_ = true;
        errors_.push_back(errorLine("Too many regions", line));
    }
}

// Looks for a folder named Samples beside the sfz file and then in each parent: "/a/b/c.sfz" tries
// /a/b/Samples, /a/Samples and /Samples. A hit is kept in sampleFolder_ and answers later calls;
// after a miss the next call searches again.
bool Sound::findSampleFolder()
{
    if (!sampleFolder_.empty())
        return true;
    const size_t last = sfzPath_.rfind('/');
    if (last == std::string::npos)
        return false;
    std::string folder = last == 0 ? std::string("/") : sfzPath_.substr(0, last);
    for (;;) {
        const std::string candidate = (folder == "/" ? std::string() : folder) + "/Samples";
        if (isDirectory(candidate)) {
            sampleFolder_ = candidate;
            return true;
        }
        if (folder == "/")
            break;
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos)
            break;
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
    }
    return false;
}

Sample* Sound::findSample(const std::string& key) const
{
    const auto it = samples_.find(key);
    return it == samples_.end() ? nullptr : it->second.get();
}

// Moves the map node to a new key without touching the Sample, so region pointers to it stay
// valid. A key already in use by another sample is refused; equal keys succeed if the sample
// exists.
bool Sound::renameSample(const std::string& oldKey, const std::string& newKey)
{
    if (oldKey == newKey)
        return samples_.count(oldKey) != 0;
    if (samples_.count(newKey) != 0)
        return false;
    auto node = samples_.extract(oldKey);
    if (node.empty())
        return false;
    node.key() = newKey;
    samples_.insert(std::move(node));
    return true;
}

// Resolves the written path, then returns the one Sample for it, so regions that name the same
// file share it. The map owns the Sample, which is created without loading its audio.
Sample* Sound::findOrAddSample(std::string_view value, const std::string& defaultPath)
{
    std::string path = withForwardSlashes(resolveRelativePath(defaultPath, value));
    if (path.empty())
        path = withForwardSlashes(value);  // climbed above the default path: kept as written
    static constexpr std::string_view kSampleDir = "$sample_dir/";
    if (path.starts_with(kSampleDir)) {
        if (findSampleFolder()) {
            // Dropping one character less than the prefix keeps its slash: with folder /a/Samples,
            // "$sample_dir/kick$GEXT1" gives /a/Samples/kick$GEXT1, and the loop turns that into
            // /a/Samples/kick.flac. When no sample folder is found, the path keeps its prefix.
            path = sampleFolder_ + path.substr(kSampleDir.size() - 1);
            for (std::string_view placeholder : {"$GEXT1", "$GEXT2"})
                if (path.ends_with(placeholder))
                    path.replace(path.size() - placeholder.size(), placeholder.size(), ".flac");
        }
    } else if (!sfzPath_.empty()) {
        std::string resolved = resolveRelativePath(getFolderWithSeparator(sfzPath_), path);
        if (!resolved.empty())
            path = std::move(resolved);
    }
    auto found = samples_.find(path);
    if (found == samples_.end())
        found = samples_.emplace(path, std::make_unique<Sample>(path)).first;
    return found->second.get();
}

}  // namespace libsfz
