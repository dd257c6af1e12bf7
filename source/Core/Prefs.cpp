/*
 * Holds the settings in three arrays indexed by enum value, with tables giving each slot its JSON
 * key and default. The constructor fills the defaults and loads the file, and save writes the
 * arrays back through a replacing file. Numbers and switches are atomics that can be read without
 * a lock; texts share stringsMutex, which is not recursive, so code that holds it must not call
 * getString, save or setStringPref. resolvePresetsFolder then settles which presets folder is in
 * use and may link an older one into it.
 */
#include "source/Core/Prefs.h"

#include "source/Core/Files/Files.h"
#include "platform/AsideName.h"
#include "platform/ReplacingFile.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/PresetsFolderCheck.h"
#include "source/Core/State/VellJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using nlohmann::json;

namespace {

struct BoolSpec
{
    const char* name;
    bool defaultValue;
};
struct IntSpec
{
    const char* name;
    int32_t defaultValue;
};
struct TextSpec
{
    const char* name;
    const char* defaultValue;
};

// Row i belongs to enum value i, so rows and enum must change together. A missing row would leave
// a null name at the end of the table. The names are also the file's keys: renaming one makes load
// miss the stored value and take the default.
constexpr BoolSpec kBools[Prefs::kNumBools] = {
    {"Default Overview Type Is 3D", false},
    {"Show Help Tips", true},
    {"Show Value Tips", true},
    {"Mod Assignments AutoRange", true},
    {"Clear FX On Stop", true},
    {"DoubleClick for Text Entry", true},
    {"ModWheel Override In WT Editor", true},
    {"Enable Mousewheel To Controls", true},
    {"Safe Preset Changes", false},
    {"Do Not Normalize Single Cycles on Import", false},
    {"MPE Enabled By Default", false},
    {"MPE Pitch Bend (also) maps to Expr X", false},
    {"Expr Y acts BiDirectional", true},
    {"Ask Before Preset Load", false},
    {"Load MIDI Map from Presets", false},
    {"Display Higher Value Precision", false},
    {"Preview Preset on Load", false},
    {"Enable Keyboard Shortcuts", true},
    {"Automatically Check for Updates", true},
    {"Enable Clip/Arp Host Pitch Names", false},
    {"Disable CALayer in FL Studio", true},
    {"Disable DirectComposition", false},
    {"Hide FX Plug-In from FL Studio", true},
    {"Enable CPU Graph", false},
    {"Use Ultra on Render", false},
};

// Same order rule as kBools, against Prefs::Int.
constexpr IntSpec kInts[Prefs::kNumInts] = {
    {"Num Output Pairs", 1},
    {"Smooth Rate Percent", 100},
    {"Default Oversampling Level", 2},
    {"Default Zoom", 100},
    {"Enable CCForRockers", 0},
    {"CCForRocker Preset -", -1},
    {"CCForRocker Preset +", -1},
    {"CCForRocker OSC A -", -1},
    {"CCForRocker OSC A +", -1},
    {"CCForRocker OSC B -", -1},
    {"CCForRocker OSC B +", -1},
    {"CCForRocker OSC C -", -1},
    {"CCForRocker OSC C +", -1},
    {"CCForRocker OSC N -", -1},
    {"CCForRocker OSC N +", -1},
    {"Do Not Load Special Tuning", 0},
    {"Preset Preview Default Clip", 0},
};

// Same order rule again, against Prefs::Text.
constexpr TextSpec kTexts[Prefs::kNumTexts] = {
    {"Norva Presets Path", ""},
    {"Default Skin", "Default"},
    {"Renders Path", ""},
    {"Default Author", ""},
    {"PresetBrowserColumns", ""},
    {"PresetBrowserColumnWidths", ""},
    {"PresetBrowserExpandedFolders", "Factory"},
    {"PresetBrowserSortBy", ""},
    {"MissingFileSearchPaths", ""},
    {"Last Update Check", ""},
    {"Update Service URL", ""},
    {"Update Header 1 Name", ""},
    {"Update Header 1 Value", ""},
    {"Update Header 2 Name", ""},
    {"Update Header 2 Value", ""},
};

constexpr const char* kPrefsFileName = "Norva2Prefs.json";

// The cast to size_t turns a negative value into a huge one, so the single comparison refuses both
// ends. Count itself is refused too.
template <typename Enum>
size_t indexOf(Enum pref, size_t count)
{
    auto index = static_cast<size_t>(pref);
    if (index >= count) {
        throw std::out_of_range("preference index out of range");
    }
    return index;
}

// Searches from the front for an exact match of the key, including case and spaces.
template <typename Spec, size_t N>
size_t indexByName(const Spec (&specs)[N], const std::string& key)
{
    for (size_t i = 0; i < N; ++i) {
        if (key == specs[i].name) {
            return i;
        }
    }
    throw std::out_of_range("unknown preference: " + key);
}

void appendSeparator(std::string& folder)
{
    // An empty folder stays empty; adding '/' would turn "not set" into the root folder.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
}

bool isFolderPref(Prefs::Text pref)
{
    return pref == Prefs::Text::NorvaPresetsPath || pref == Prefs::Text::RendersPath;
}

// Removes what stands at the link path when it is only an empty folder or a dangling link.
void clearLinkPlace(const std::string& link)
{
    // With a trailing '/', lstat would follow the link and describe its target, so the slashes are
    // cut first. A path of just "/" is kept.
    std::string path = link;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    struct stat st
    {};
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        struct stat target
        {};
        // stat follows the link, so a failure here means the target cannot be reached. A link that
        // leads somewhere is left alone, as is a regular file.
        if (stat(path.c_str(), &target) != 0) {
            unlink(path.c_str());
        }
    } else if (S_ISDIR(st.st_mode)) {
        rmdir(path.c_str());  // fails, and keeps the folder, when it is not empty
    }
}

}  // namespace

Prefs& Prefs::instance()
{
    static Prefs prefs;
    return prefs;
}

Prefs::Prefs()
{
    // The values are set before load runs, so each slot is defined whatever becomes of the file.
    for (size_t i = 0; i < kNumBools; ++i) {
        bools[i].store(kBools[i].defaultValue);
    }
    for (size_t i = 0; i < kNumInts; ++i) {
        ints[i].store(kInts[i].defaultValue);
    }
    for (size_t i = 0; i < kNumTexts; ++i) {
        strings[i] = kTexts[i].defaultValue;
    }
    const std::string path = getPrefsFilePath();
    if (!load(path)) {
        // A file that is there but cannot be used is kept for the user before defaults replace it.
        if (isRegularFile(path)) {
            // Has to come before save, which would put the defaults in place of the user's file.
            platform::setAside(path);
        }
        save(path);
    }
}

const char* Prefs::name(Bool pref)
{
    return kBools[indexOf(pref, kNumBools)].name;
}

const char* Prefs::name(Int pref)
{
    return kInts[indexOf(pref, kNumInts)].name;
}

const char* Prefs::name(Text pref)
{
    return kTexts[indexOf(pref, kNumTexts)].name;
}

bool Prefs::getBool(Bool pref) const
{
    // Relaxed order is enough because each switch stands alone: no other data is published through
    // it.
    return bools[indexOf(pref, kNumBools)].load(std::memory_order_relaxed);
}

int Prefs::getInt(Int pref) const
{
    return ints[indexOf(pref, kNumInts)].load(std::memory_order_relaxed);
}

bool Prefs::getBool(const std::string& key) const
{
    return bools[indexByName(kBools, key)].load(std::memory_order_relaxed);
}

int Prefs::getInt(const std::string& key) const
{
    return ints[indexByName(kInts, key)].load(std::memory_order_relaxed);
}

void Prefs::setBool(Bool pref, bool value)
{
    bools[indexOf(pref, kNumBools)].store(value, std::memory_order_relaxed);
}

void Prefs::setInt(Int pref, int value)
{
    ints[indexOf(pref, kNumInts)].store(value, std::memory_order_relaxed);
}

// Returns a copy made under the lock, since another thread may replace the stored text right
// afterwards.
std::string Prefs::getString(Text pref) const
{
    std::lock_guard lock(stringsMutex);
    return strings[indexOf(pref, kNumTexts)];
}

// The caller must already hold stringsMutex; locking it here again would deadlock.
void Prefs::setTextLocked(Text pref, std::string value)
{
    if (isFolderPref(pref)) {
        appendSeparator(value);
    }
    strings[indexOf(pref, kNumTexts)] = std::move(value);
}

// Must be called without stringsMutex held, because save locks it and listeners may read texts.
void Prefs::saveAndNotify()
{
    save(getPrefsFilePath());
    notifyListeners();
}

void Prefs::setStringPref(Text pref, const std::string& value)
{
    {
        // The lock ends with this block, since getString and save below each take it themselves.
        std::lock_guard lock(stringsMutex);
        setTextLocked(pref, value);
    }
    if (pref == Text::NorvaPresetsPath) {
        // Checks the stored text rather than the argument, so the folder is judged with its
        // trailing '/'. An invalid folder is still stored and saved; only the flag tells.
        presetsFolderValid.store(isValidPresetsFolder(getString(Text::NorvaPresetsPath)));
    }
    saveAndNotify();
}

std::string Prefs::getRendersPath() const
{
    std::lock_guard lock(stringsMutex);
    const std::string& renders = strings[static_cast<size_t>(Text::RendersPath)];
    // A first character of 32 or below, a space or control character, counts as not set. The cast
    // keeps bytes of non-ASCII names, negative where char is signed, from passing as small. With
    // presets in "/a/b/" the fallback is "/a/b/Renders".
    if (renders.empty() || static_cast<unsigned char>(renders[0]) <= 32) {
        return strings[static_cast<size_t>(Text::NorvaPresetsPath)] + "Renders";
    }
    return renders;
}

// Keeps a plain pointer, so the listener must be removed before it is destroyed. The list has no
// lock of its own: adding, removing and notifying must not overlap between threads.
void Prefs::addListener(PrefsListener* listener)
{
    listeners.push_back(listener);
}

void Prefs::removeListener(PrefsListener* listener)
{
    std::erase(listeners, listener);
}

// A listener removed by another one during the walk is still told, so it has to stay alive until
// the walk ends.
void Prefs::notifyListeners()
{
    // A listener may remove itself while being told: walk a copy.
    const std::vector<PrefsListener*> current = listeners;
    for (PrefsListener* listener : current) {
        listener->prefsChanged(*this);
    }
}

// Sets every preference, falling back to its default when the key is missing or has the wrong
// type. A file that is not a JSON object therefore resets everything and returns false. Listeners
// are not told, and presetsFolderValid is not updated.
bool Prefs::load(const std::string& path)
{
    const json file = readJsonFile(path);
    const bool ok = file.is_object();
    for (size_t i = 0; i < kNumBools; ++i) {
        bool value = kBools[i].defaultValue;
        if (ok) {
            auto member = file.find(kBools[i].name);
            if (member != file.end() && member->is_boolean()) {
                value = member->get<bool>();
            }
        }
        bools[i].store(value);
    }
    for (size_t i = 0; i < kNumInts; ++i) {
        int32_t value = kInts[i].defaultValue;
        if (ok) {
            auto member = file.find(kInts[i].name);
            // Unsigned numbers are tested first because is_number_integer is true for them as
            // well, and reading a very large one as int64_t would make it negative. Here
            // 5000000000 becomes 2147483647; below, -5000000000 becomes -2147483648. A number with
            // a fraction keeps the default.
            if (member != file.end() && member->is_number_unsigned()) {
                value = static_cast<int32_t>(std::min<uint64_t>(member->get<uint64_t>(), INT32_MAX));
            } else if (member != file.end() && member->is_number_integer()) {
                value =
                    static_cast<int32_t>(std::clamp<int64_t>(member->get<int64_t>(), INT32_MIN, INT32_MAX));
            }
        }
        ints[i].store(value);
    }
    std::lock_guard lock(stringsMutex);
    for (size_t i = 0; i < kNumTexts; ++i) {
        std::string value = kTexts[i].defaultValue;
        if (ok) {
            auto member = file.find(kTexts[i].name);
            if (member != file.end() && member->is_string()) {
                value = member->get<std::string>();
            }
        }
        strings[i] = std::move(value);
    }
    return ok;
}

// Builds the document from nothing, so keys that the tables do not name are not carried over from
// the old file.
void Prefs::save(const std::string& path) const
{
    json document = json::object();
    for (size_t i = 0; i < kNumBools; ++i) {
        const bool value = bools[i].load();
        // Left out when off; load then finds no key and takes the default, which is also off.
        if (static_cast<Bool>(i) == Bool::EnableCpuGraph && !value) {
            continue;
        }
        document[kBools[i].name] = value;
    }
    for (size_t i = 0; i < kNumInts; ++i) {
        document[kInts[i].name] = ints[i].load();
    }
    {
        std::lock_guard lock(stringsMutex);
        for (size_t i = 0; i < kNumTexts; ++i) {
            document[kTexts[i].name] = strings[i];
        }
    }
    // The replace handler puts a substitute character for invalid UTF-8, where the default handler
    // would throw. Indent 0 gives one member per line without leading spaces.
    const std::string text = document.dump(0, ' ', false, json::error_handler_t::replace);
    // Two characters are just "{}", which is not worth replacing a file for.
    if (text.size() <= 2) {
        return;
    }
    // Written beside the file and renamed over it, so the old file survives a failed write.
    platform::ReplacingFile file(path);
    // Without commit the old file stays as it was. A failed write is not reported to the caller.
    if (file.write(text.data(), text.size())) {
        file.commit();
    }
}

// Creates the two folders on the way if they are missing, so a plain query can touch the disk.
// With no configuration folder, the bare file name is returned, relative to the working directory.
std::string Prefs::getPrefsFilePath()
{
    std::string folder;
    if (!getKnownFolderPath(platform::KnownFolder::RoamingAppData, folder)) {
        return kPrefsFileName;
    }
    for (const char* part : {"/Vell", "/Norva 2"}) {
        folder += part;
        if (!isDirectory(folder)) {
            createDirectories(folder);
        }
    }
    return folder + "/" + kPrefsFileName;
}

// Only composes the path and does not check that it exists; empty when there is no documents
// folder.
std::string Prefs::getDefaultPresetsPath()
{
    std::string documents;
    if (!getKnownFolderPath(platform::KnownFolder::Documents, documents)) {
        return {};
    }
    return documents + "/Vell/Norva 2 Presets/";
}

bool Prefs::isValidPresetsFolder(const std::string& folder)
{
    // An empty folder would make the parts relative to the working directory, so it is refused
    // first.
    if (folder.empty()) {
        return false;
    }
    std::string base = folder;
    appendSeparator(base);
    return std::all_of(kPresetsFolderParts.begin(), kPresetsFolderParts.end(),
                       [&](const char* sub) { return isDirectory(base + sub); });
}

// Tries the stored path, then the installer's, then the default folder. Takes stringsMutex only in
// short blocks, because getString and save lock it too.
void Prefs::resolvePresetsFolder()
{
    std::string path = getString(Text::NorvaPresetsPath);
    // Stored paths may use backslashes; they are turned before the directory test.
    std::replace(path.begin(), path.end(), '\\', '/');
    trimNonPrinting(path);
    if (path.empty() || !isDirectory(path)) {
        std::string installer;
        // If the installer names no folder either, the unusable path is kept and fails the
        // validity check below.
        if (readInstallerPresetsDir(installer)) {
            path = installer;
        }
    }
    appendSeparator(path);
    bool valid = isValidPresetsFolder(path);
    {
        std::lock_guard lock(stringsMutex);
        strings[static_cast<size_t>(Text::NorvaPresetsPath)] = path;
    }
    presetsFolderValid.store(valid);
    if (!valid) {
        const std::string fallback = getDefaultPresetsPath();
        // The default replaces the path only when it differs and is itself valid, and only this
        // change is saved here. Otherwise the path stays stored with the flag false.
        if (fallback != path && isValidPresetsFolder(fallback)) {
            path = fallback;
            {
                std::lock_guard lock(stringsMutex);
                strings[static_cast<size_t>(Text::NorvaPresetsPath)] = path;
            }
            presetsFolderValid.store(true);
            save(getPrefsFilePath());
        }
        return;
    }
    // If this place can already be listed, the older presets are reachable and nothing is changed.
    const std::string link = path + "Presets/N1 Presets";
    if (canListDirectory(link)) {
        return;
    }
    std::string old = getLegacyPresetsPath();
    // An older folder inside the new one is not linked, since the tree would then contain itself
    // twice. Both paths end in '/', so "/d/Norva 2/" does not count as a prefix of "/d/Norva 2b/".
    if (old.empty() || old.starts_with(path)) {
        return;
    }
    old += "Presets";
    if (canListDirectory(old)) {
        // Makes room first, as the link cannot be created where something still stands.
        clearLinkPlace(link);
        createJunction(link, old);
    }
}

std::string Prefs::getLegacyPresetsPath()
{
    // Concurrent callers wait until the first has finished. The member is written only in here, so
    // reading it afterwards needs no lock.
    std::call_once(legacyOnce, [this] {
        std::string folder;
        std::string found;
        if (getKnownFolderPath(platform::KnownFolder::RoamingAppData, folder)) {
            const json older = readJsonFile(folder + "/Vell/Norva/NorvaPrefs.json");
            if (older.is_object()) {
                auto member = older.find("Norva Presets Path");
                if (member != older.end() && member->is_string()) {
                    found = member->get<std::string>();
                }
            }
        }
        trimNonPrinting(found);
        // The documents folder is tried only when the older file names no path; a named folder
        // that does not exist leads to an empty result.
        if (found.empty()) {
            std::string documents;
            if (getKnownFolderPath(platform::KnownFolder::Documents, documents)) {
                found = documents + "/Vell/Norva Presets/";
            }
        }
        if (!isDirectory(found)) {
            found.clear();
        }
        appendSeparator(found);
        legacyPresetsPath = found;
    });
    return legacyPresetsPath;
}
