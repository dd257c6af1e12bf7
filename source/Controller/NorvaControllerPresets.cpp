// The init preset, the default preset, the preset path shown, preset file bodies loaded into
// both sides, and host program changes through the program entries.
#include "source/Controller/ControllerDocumentCheck.h"
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/ProgramEntries.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/StateMigration.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/SoundDocumentCheck.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/NorvaParameter.h"

#include <fstream>
#include <iterator>
#include <sstream>

using namespace vst3;
using nlohmann::json;

namespace {

constexpr const char* kInitPresetName = " - Init - ";
constexpr const char* kPresetFileType = "NorvaPreset";
// The default preset files below the presets folder, tried in order; the effect variant tries
// its own first.
constexpr const char* kDefaultPresetFolder = "System/Default/";
constexpr const char* kEffectDefaultPreset = "Default FX.NorvaPreset";
constexpr const char* kDefaultPresets[] = {"Default.NorvaPreset", "Init.NorvaPreset"};
// Editor pages that the init preset shows from their start, in this order.
constexpr ParamID kInitPageParamIDs[] = {421000004, 441000001, 438000034, 438000008,
                                         459000000, 438000033, 462000000, 462000001};
constexpr ParamID kLFOEditorCloseParamID = 445000049;
constexpr int32_t kNumMacros = 8;

}  // namespace

void NorvaController::setPresetPath(const char* path)
{
    selectedPresetPath_ = path ? path : "";
    context_.presetName->setTextAndNotify(getFileName(selectedPresetPath_, true));
    announcePresetName();
}

bool NorvaController::loadPresetFile(const std::string& path, bool isDefaultPreset)
{
    try {
        json document;
        if (!VellJson::loadFile(document, path, std::string(kPresetFileType)) || !document.is_object() ||
            !isOwnProduct(document) || checkDocumentVersion(document) != DocumentVersion::Accepted)
            return false;
        migrateStateJson(document);
        if (!findSoundDocumentError(document).empty() || !findControllerDocumentError(document).empty() ||
            !findComponentDocumentError(document).empty())
            return false;
        if (isDefaultPreset)
            document["defaultPreset"] = true;
        RestartComponentScope scope(*this);
        if (sender_)
            sender_->sendLoadJson("Global", 0, -1, kPresetFileType, document, true);
        loadComponentStateFromJson(document, false);
        loadFromJson(document, false);
        adoptMacroDefaults();
        for (int32_t rack = 0; rack < kNumRacks; ++rack)
            setFXRackDefaultsFromValues(rack);
        setPresetPath(path.c_str());
        revertAction_ = [this, path] { loadPresetFile(path, false); };
        setPresetEditedFlag(false);
        raiseRestartFlags(kParamValuesChanged | kParamTitlesChanged);
        return true;
    } catch (...) {
        return false;
    }
}

bool NorvaController::loadPresetAndWait(const char* path)
{
    // The file's content is read and handed over within the load, so nothing is left to wait for.
    return path && loadPresetFile(path, false);
}

std::string NorvaController::loadDefaultPreset()
{
    Prefs& prefs = Prefs::instance();
    if (!prefs.isPresetsFolderValid())
        return {};
    const std::string folder = prefs.getString(Prefs::Text::NorvaPresetsPath) + kDefaultPresetFolder;
    std::vector<std::string> candidates;
    if (isEffect())
        candidates.push_back(folder + kEffectDefaultPreset);
    for (const char* name : kDefaultPresets)
        candidates.push_back(folder + name);
    for (const std::string& path : candidates) {
        if (!loadPresetFile(path, true))
            continue;
        context_.presetName->setTextAndNotify(kInitPresetName);
        announcePresetName();
        return path;
    }
    return {};
}

void NorvaController::initPreset()
{
    RestartComponentScope scope(*this);
    restoredControllerState_.reset();
    for (ParamID id : kInitPageParamIDs)
        if (Parameter* parameter = getParameterObject(id))
            setParamAndPerformEdit(id, parameter->toNormalized(0.0));
    if (Parameter* close = getParameterObject(kLFOEditorCloseParamID)) {
        close->setNormalized(1.0);
        close->setNormalized(0.0);
    }
    setModMatrixLock(false, true);
    clearAllLocks(false);
    locks_.pitchQuantizer = false;
    for (int32_t i = 0; i < kNumMacros; ++i)
        setMacroName(i, ("Macro" + std::to_string(i + 1)).c_str(), true);
    context_.fxRackNames = {};
    for (auto& rack : racks_)
        for (auto n = static_cast<int32_t>(rack->slots().size()); n > 0; --n)
            rack->removeModule(n - 1, false);
    if (sender_)
        sender_->sendFXRackMessageKind3(-1);
    for (int32_t i = 0; i < kNumMacros; ++i)
        if (NorvaParameter* macro = getNorvaParameter(makeMacroParamID(i, 0))) {
            macro->getInfo().defaultNormalizedValue = 0.0;
            macro->changed();
        }
    forEachDocumentParameter([](NorvaParameter& parameter) {
        parameter.setNormalized(parameter.getInfo().defaultNormalizedValue);
        parameter.changed();
    });
    rebindOscillatorProxies();
    resetTemplateParameters();
    selectedPresetPath_.clear();
    context_.lfoCurveNames = {};
    context_.lfoPathNames = {};
    clearMidiMap(true);
    rockerStates_ = {};
    context_.clipBankName.clear();
    context_.arpBankName.clear();
    context_.voicePanelName.clear();
    if (sender_)
        sender_->sendInitModule("Global", 0);
    if (loadDefaultPreset().empty()) {
        context_.presetName->setTextAndNotify(kInitPresetName);
        announcePresetName();
        raiseRestartFlags(kParamValuesChanged | kParamTitlesChanged);
    }
    for (LinkedParamTable::Entry& entry : LinkedParamTable::instance().entries())
        if (entry.isLinked() && setParamNormalized(entry.id, entry.load()) == kResultOk)
            if (IComponentHandler* handler = getComponentHandler())
                handler->performEdit(entry.id, EditControllerEx1::getParamNormalized(entry.id));
    context_.presetAuthor->setTextAndNotify(Prefs::instance().getString(Prefs::Text::DefaultAuthor));
    context_.presetAuthorLocked = false;
    context_.presetDescription->setTextAndNotify("");
    setPresetEditedFlag(false);
    revertAction_ = {};
}

void NorvaController::loadProgramEntries()
{
    Prefs& prefs = Prefs::instance();
    if (!prefs.isPresetsFolderValid())
        return;
    std::ifstream file(prefs.getString(Prefs::Text::NorvaPresetsPath) + programentries::kFileName,
                       std::ios::binary);
    if (!file)
        return;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    programEntries_ = programentries::parse(text);
    ProgramList* list = getProgramList(kProgramListId);
    for (size_t p = 0; p < programEntries_.size(); ++p)
        if (list)
            list->setProgramName(static_cast<int32>(p), programentries::displayName(programEntries_[p]));
}

void NorvaController::applyProgramChange(int32_t program)
{
    if (program < 0 || static_cast<size_t>(program) >= programEntries_.size())
        return;
    const std::string& entry = programEntries_[static_cast<size_t>(program)];
    if (entry.empty() || entry == "-")
        return;
    std::string path = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath) + "Presets";
    if (entry.front() != '\\' && entry.front() != '/')
        path += '/';
    path += entry;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    loadPresetFile(path, false);
}
