/*
 * Carries the plug-in's settings between the profile and the live objects: the engine holds the
 * input map, the caller the output map, and the plug-in interface the rest. Restoring and saving
 * share keys and encodings, so a change on one side needs its counterpart on the other. Restoring
 * loads the bank before it selects the program. Saving writes the automatic bank first, because
 * the bank name stored near the end may be the one that step has just set.
 */
#include "host/app/lumohost/PlugInState.h"

#include "host/binding/banks/FxImage.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/curves/SplinePointArray.h"
#include "host/midi/filters/MidiFilter.h"
#include "host/midi/mapping/MidiParameter.h"
#include "host/midi/mapping/MidiParameterArray.h"
#include "platform/SettingsStore.h"

#include <cstdio>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kLoad = "Load";
constexpr std::size_t kMaskBytes = 16;

// Key and number without a separator: "FX_MidiParmIn" and 2 give "FX_MidiParmIn2".
std::string numbered(const char* key, int n)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", key, n);
    return name;
}

// Reads rows from number 0 until a key is missing. A text that does not parse is left out without
// ending the list, so later rows move up by one. Rows are added to those the array already holds.
void readMappings(platform::SettingsStore& profile, const char* key, CMidiParameterArray& rows)
{
    for (int n = 0;; ++n) {
        std::optional<std::string> text = profile.findString(kLoad, numbered(key, n));
        if (!text)
            break;
        auto row = std::make_unique<CMidiParameter>();
        if (row->FromString(text->c_str()))
            rows.Add(std::move(row));
    }
}

// Writes the rows under their index, then clears what a longer list left behind: 3 rows over an
// earlier 5 write 0 to 2 and remove 3 and 4. Without the removal readMappings would read the old
// rows again.
void writeMappings(platform::SettingsStore& profile, const char* key, const CMidiParameterArray& rows)
{
    int n = 0;
    for (; n < rows.GetSize(); ++n) {
        std::string text;
        if (rows.GetAt(n)->ToString(text))
            profile.writeString(kLoad, numbered(key, n), text);
    }
    // Rows of an earlier, longer list go, up to the first gap.
    for (;; ++n) {
        std::optional<std::string> stale = profile.findString(kLoad, numbered(key, n));
        if (!stale || stale->empty())
            break;
        profile.remove(kLoad, numbered(key, n));
    }
}

}  // namespace

void RestorePlugInState(platform::SettingsStore& profile, CSpecPlugInHost& engine, CSpecPlugIF& plugIF,
                        std::vector<uint32_t>& outputMap)
{
    // The list starts from the engine's present map and is set back only when the profile yields
    // one. The engine keeps signed entries and the store unsigned ones, hence the copying both
    // ways.
    std::vector<uint32_t> inputMap;
    for (int32_t entry : engine.GetInputMap())
        inputMap.push_back(static_cast<uint32_t>(entry));
    if (profile.getValueList(kLoad, "InputMap", inputMap))
        engine.SetInputMap(std::vector<int32_t>(inputMap.begin(), inputMap.end()));
    profile.getValueList(kLoad, "OutputMap", outputMap);

    CSpecMidiFilter& filter = plugIF.MidiFilter();
    // Flags and system mask fall back to 0 when their key is missing, whereas the three byte masks
    // below then stay as the filter has them.
    filter.SetFlags(static_cast<uint32_t>(profile.getInt(kLoad, "FX_VoiceFilter", 0)));
    filter.SetSystemMask(static_cast<uint32_t>(profile.getInt(kLoad, "FX_SystemFilter", 0)));
    uint8_t mask[kMaskBytes] = {};
    if (profile.getBinary(kLoad, "FX_NoteFilter", mask, kMaskBytes) > 0)
        filter.SetNoteFilter(mask);
    uint8_t controllers[kMaskBytes] = {};
    if (profile.getBinary(kLoad, "FX_CtrlFilter", controllers, kMaskBytes) > 0)
        filter.SetControllerFilter(controllers);
    const int transpose = profile.getInt(kLoad, "FX_Transpose", 0);
    if (transpose >= -48 && transpose <= 48)
        filter.SetTranspose(static_cast<int8_t>(transpose));
    const int channel = profile.getInt(kLoad, "FX_Channel", -1);
    // The -1 that keeps the incoming channel becomes the byte 255 here; SavePlugInState turns it
    // back.
    if (channel >= -1 && channel <= 15)
        filter.SetChannel(static_cast<uint8_t>(channel));
    CSplinePointArray curve;
    // The comma must match the one FormatString gets when saving. The curve is set whether or not
    // the key exists.
    curve.ParseString(profile.getString(kLoad, "FX_Velocity", "").c_str(), 0, ',');
    filter.SetVelocityCurve(curve);
    uint8_t toggles[kMaskBytes] = {};
    if (profile.getBinary(kLoad, "FX_NoteToggle", toggles, kMaskBytes) > 0)
        filter.SetToggleSet(toggles);

    readMappings(profile, "FX_MidiParmIn", plugIF.MidiToParameters());
    readMappings(profile, "FX_MidiParmOut", plugIF.ParametersToMidi());

    // The bank goes first so that the program number selects within the bank just loaded.
    const std::string bank = profile.getString(kLoad, "FX_Bank", "");
    if (!bank.empty())
        plugIF.LoadBank(bank.c_str());
    const int program = profile.getInt(kLoad, "FX_Program", -1);
    // The default of -1 fails the range test, so a profile without a program selects none; nor is
    // a plug-in with a single program asked to switch.
    if (plugIF.GetNumPrograms() > 1 && program >= 0 && program < plugIF.GetNumPrograms())
        plugIF.SetProgram(program);
}

// "/vst/Synth.dll" gives "/vst/Synth.LumoHost.fxb". Other extensions stay in the name:
// "Synth.vst3" gives "Synth.vst3.LumoHost.fxb".
std::string autoSavedBankPath(const std::string& plugInPath, const std::string& settingsFolder)
{
    std::string base = plugInPath;
    if (base.size() >= 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0)
        base.resize(base.size() - 4);
    const std::filesystem::path beside = base + ".LumoHost.fxb";
    // A bare file name has no parent path, so the current folder is tested instead.
    const std::filesystem::path folder = beside.has_parent_path() ? beside.parent_path() : ".";
    // A folder that does not exist fails this test as well and leads to the settings folder.
    if (::access(folder.c_str(), W_OK) == 0)
        return beside.string();
    return (std::filesystem::path(settingsFolder) / beside.filename()).string();
}

void SavePlugInState(platform::SettingsStore& profile, CSpecPlugInHost& engine, CSpecPlugIF& plugIF,
                     const std::vector<uint32_t>& outputMap)
{
    if (profile.getInt("Settings", "AutoSaveFXB", 0) != 0) {
        const std::string bank = autoSavedBankPath(plugIF.GetFileName(), profile.folder());
        // The settings folder may not be there yet when nothing has been stored.
        std::error_code ignored;
        // An error here needs no handling of its own, as the bank write that follows decides
        // between success and failure.
        std::filesystem::create_directories(std::filesystem::path(bank).parent_path(), ignored);
        // Saved while the session ends: a failed write is told on stderr, not in a message box
        // that would hold the ending session.
        CFxBank image;
        // The file is written only when the plug-in delivered an image, and the bank name changes
        // only after the write succeeded, so FX_Bank below does not point to a file that failed.
        if (plugIF.GetBankImage(image, profile.getInt("Settings", "BankSaveFormat", 2)) &&
            image.WriteBank(bank.c_str(), false)) {
            plugIF.SetBankFileName(bank);
        } else {
            // Switched off in the profile, so later sessions skip this block until the setting is
            // turned on again.
            profile.writeInt("Settings", "AutoSaveFXB", 0);
            std::fprintf(stderr,
                         "LumoHost: the plug-in bank could not be saved as %s; "
                         "\"Autosave PlugIn Bank\" is now off.\n",
                         bank.c_str());
        }
    }
    std::vector<uint32_t> inputMap;
    for (int32_t entry : engine.GetInputMap())
        inputMap.push_back(static_cast<uint32_t>(entry));
    profile.writeValueList(kLoad, "InputMap", inputMap);
    profile.writeValueList(kLoad, "OutputMap", outputMap);

    const CSpecMidiFilter& filter = plugIF.MidiFilter();
    profile.writeInt(kLoad, "FX_VoiceFilter", static_cast<int>(filter.GetFlags()));
    profile.writeInt(kLoad, "FX_SystemFilter", static_cast<int>(filter.GetSystemMask()));
    profile.writeBinary(kLoad, "FX_NoteFilter", filter.GetNoteFilter(), kMaskBytes);
    profile.writeBinary(kLoad, "FX_CtrlFilter", filter.GetControllerFilter(), kMaskBytes);
    profile.writeInt(kLoad, "FX_Transpose", filter.Transpose());
    // Channel() hands out an unsigned byte; the cast to int8_t makes 255 into -1, which the range
    // test in RestorePlugInState accepts.
    profile.writeInt(kLoad, "FX_Channel", static_cast<int8_t>(filter.Channel()));
    profile.writeString(kLoad, "FX_Velocity", filter.VelocityCurve().FormatString(','));
    profile.writeBinary(kLoad, "FX_NoteToggle", filter.ToggleSet(), kMaskBytes);

    writeMappings(profile, "FX_MidiParmIn", plugIF.MidiToParameters());
    writeMappings(profile, "FX_MidiParmOut", plugIF.ParametersToMidi());

    profile.writeString(kLoad, "FX_Bank", plugIF.GetBankFileName());
    profile.writeInt(kLoad, "FX_Program", plugIF.GetProgram());
}
