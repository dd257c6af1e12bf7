#pragma once

// The process-wide user preferences, kept in "Norva2Prefs.json" under the user's configuration
// folder, and the presets folder they name.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class Prefs;

class PrefsListener
{
public:
    virtual ~PrefsListener() = default;
    virtual void prefsChanged(Prefs& prefs) = 0;
};

class Prefs
{
public:
    enum class Bool : int
    {
        DefaultOverviewTypeIs3D,
        ShowHelpTips,
        ShowValueTips,
        ModAssignmentsAutoRange,
        ClearFxOnStop,
        DoubleClickForTextEntry,
        ModWheelOverrideInWtEditor,
        EnableMousewheelToControls,
        SafePresetChanges,
        DoNotNormalizeSingleCyclesOnImport,
        MpeEnabledByDefault,
        MpePitchBendMapsToExprX,
        ExprYActsBiDirectional,
        AskBeforePresetLoad,
        LoadMidiMapFromPresets,
        DisplayHigherValuePrecision,
        PreviewPresetOnLoad,
        EnableKeyboardShortcuts,
        AutomaticallyCheckForUpdates,
        EnableClipArpHostPitchNames,
        DisableCALayerInFLStudio,
        DisableDirectComposition,
        HideFxPlugInFromFLStudio,
        EnableCpuGraph,
        UseUltraOnRender,
        Count
    };
    enum class Int : int
    {
        NumOutputPairs,
        SmoothRatePercent,
        DefaultOversamplingLevel,
        DefaultZoom,
        EnableCCForRockers,
        CCForRockerPresetMinus,
        CCForRockerPresetPlus,
        CCForRockerOscAMinus,
        CCForRockerOscAPlus,
        CCForRockerOscBMinus,
        CCForRockerOscBPlus,
        CCForRockerOscCMinus,
        CCForRockerOscCPlus,
        CCForRockerOscNMinus,
        CCForRockerOscNPlus,
        DoNotLoadSpecialTuning,
        PresetPreviewDefaultClip,
        Count
    };
    enum class Text : int
    {
        NorvaPresetsPath,
        DefaultSkin,
        RendersPath,
        DefaultAuthor,
        PresetBrowserColumns,
        PresetBrowserColumnWidths,
        PresetBrowserExpandedFolders,
        PresetBrowserSortBy,
        MissingFileSearchPaths,
        LastUpdateCheck,
        // The update service's address and its two request header lines (empty: not set).
        UpdateServiceUrl,
        UpdateHeader1Name,
        UpdateHeader1Value,
        UpdateHeader2Name,
        UpdateHeader2Value,
        Count
    };

    static constexpr size_t kNumBools = static_cast<size_t>(Bool::Count);
    static constexpr size_t kNumInts = static_cast<size_t>(Int::Count);
    static constexpr size_t kNumTexts = static_cast<size_t>(Text::Count);

    // The one object of the process, read from its file (or written with defaults) on first use.
    static Prefs& instance();

    // Takes the defaults, then the values of the file at getPrefsFilePath; writes the file anew
    // when it is missing or not a JSON object.
    Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    static const char* name(Bool pref);
    static const char* name(Int pref);
    static const char* name(Text pref);

    bool getBool(Bool pref) const;
    int getInt(Int pref) const;
    // By the preference's name; std::out_of_range for a name that is not a preference.
    bool getBool(const std::string& key) const;
    int getInt(const std::string& key) const;
    // Writes the value only: callers then save and notify.
    void setBool(Bool pref, bool value);
    void setInt(Int pref, int value);

    std::string getString(Text pref) const;
    // Stores the value (folders with a trailing '/'), saves the file and tells the listeners.
    void setStringPref(Text pref, const std::string& value);
    // The renders folder, or the presets folder followed by "Renders".
    std::string getRendersPath() const;
    bool isPresetsFolderValid() const { return presetsFolderValid.load(); }

    void addListener(PrefsListener* listener);
    void removeListener(PrefsListener* listener);  // every occurrence
    void notifyListeners();
    // Writes the preferences file and tells the listeners, after setBool or setInt.
    void saveAndNotify();

    bool load(const std::string& path);
    void save(const std::string& path) const;

    static std::string getPrefsFilePath();
    static std::string getDefaultPresetsPath();
    static bool isValidPresetsFolder(const std::string& folder);
    // Settles the presets folder and links the older product's presets into it.
    void resolvePresetsFolder();
    // The older product's presets folder ending in '/', or empty; computed once.
    std::string getLegacyPresetsPath();

private:
    void setTextLocked(Text pref, std::string value);

    std::array<std::atomic<bool>, kNumBools> bools;
    std::array<std::atomic<int32_t>, kNumInts> ints;
    std::array<std::string, kNumTexts> strings;
    mutable std::mutex stringsMutex;
    std::vector<PrefsListener*> listeners;
    std::atomic<bool> presetsFolderValid{false};

    std::once_flag legacyOnce;
    std::string legacyPresetsPath;
};
