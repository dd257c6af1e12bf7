/*
 * Holds the fixed table of effect types and turns a type number into its names, its parameter
 * indices or a new page controller. Lookups go through fxModuleKind, whose range check also guards
 * the row name and the page creation. Questions about type names, splitters and parameter counts
 * are passed on to the DSP side's functions, so both sides share one answer.
 */
#include "source/GUI/FX/FXModuleFactory.h"

#include "source/DSP/Effects/FXType.h"
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/FX/FXFilterController.h"
#include "source/GUI/FX/FXDelayController.h"
#include "source/GUI/FX/FXDistortionController.h"
#include "source/GUI/FX/FXCompressorController.h"
#include "source/GUI/FX/FXConvController.h"
#include "source/GUI/FX/FXEQController.h"
#include "source/GUI/FX/FXHyperController.h"
#include "source/GUI/FX/FXReverbController.h"

#include <array>
#include <cctype>

namespace {

// The row's place in the table is the effect type number, so rows must stay in the order of the
// kFX constants. The module type name and the template name are not interchangeable: the
// compressor is "FXComp" but its template is "FXCompressor". The numbers are level, wet, rate,
// sync and swing: the flanger has them at 7, 1, 3, 2 and 8.
constexpr std::array<FXModuleKind, kNumFXTypes> kFXModuleKinds{{
    {"Distortion", "FXDistortion", "FXDistortion", 8, 1, -1, -1, -1},
    {"Flanger", "FXFlanger", "FXFlanger", 7, 1, 3, 2, 8},
    {"Phaser", "FXPhaser", "FXPhaser", 9, 1, 3, 2, 11},
    {"Chorus", "FXChorus", "FXChorus", 9, 1, 3, 2, 11},
    {"Delay", "FXDelay", "FXDelay", 12, 1, -1, -1, -1},
    {"Compressor", "FXComp", "FXCompressor", 11, 1, -1, -1, -1},
    {"Reverb", "FXReverb", "FXReverb", 10, 1, -1, -1, -1},
    {"Equalizer", "FXEQ", "FXEQ", -1, -1, -1, -1, -1},
    {"Filter", "FXFilter", "FXFilter", 8, 1, -1, -1, -1},
    {"Hyper/Dimension", "FXHyperD", "FXHyper", 6, 1, -1, -1, -1},
    {"Bode", "FXBode", "FXBode", 5, 1, -1, -1, -1},
    {"Convolve", "FXConv", "FXConv", 3, 1, -1, -1, -1},
    {"Utility", "FXUtils", "FXUtils", 2, 1, -1, -1, -1},
    {"Splitter L/H", "FXSplit", "FXSplit", -1, -1, -1, -1, -1},
    {"Splitter L/M/H", "FXSplit3", "FXSplit3", -1, -1, -1, -1, -1},
    {"Splitter M/S", "FXSplitMS", "FXSplitMS", -1, -1, -1, -1, -1},
}};

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const FXModuleKind* fxModuleKind(int32_t fxType)
{
    return fxType >= 0 && fxType < kNumFXTypes ? &kFXModuleKinds[static_cast<size_t>(fxType)] : nullptr;
}

std::string fxRowName(int32_t fxType)
{
    const FXModuleKind* kind = fxModuleKind(fxType);
    std::string name = kind ? kind->displayName : "";
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    // "Splitter L/H" becomes "SPLITTER L/H", and an unknown type leaves the string empty.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

int32_t fxModuleTypeOf(const char* typeName)
{
    return fxTypeFromName(typeName);
}

bool isFXSplitterType(int32_t fxType)
{
    return isFXSplitter(fxType);
}

int32_t fxModuleParamCount(int32_t fxType)
{
    return fxParamCount(fxType);
}

// Returns a raw new object, so a caller that drops the result without releasing it leaks the page.
FXModuleSubController* makeFXModulePage(int32_t fxType, vgui::IController* parent,
                                        INorvaController* controller, int32_t moduleId,
                                        const vgui::UIDescription* description,
                                        vgui::IRunLoopService* runLoop)
{
    const FXModuleKind* kind = fxModuleKind(fxType);
    // Past this check the type has a table row, so the default case can read kind without testing
    // it again.
    if (!kind)
        return nullptr;
    // A type with a table row but no case here gets the base page with its row's indices. Adding a
    // page class therefore means adding a case as well.
    switch (fxType) {
    case kFXFlanger:
        return new FXFlangerController(parent, controller, moduleId, description, runLoop);
    case kFXPhaser:
        return new FXPhaserController(parent, controller, moduleId, description, runLoop);
    case kFXChorus:
        return new FXChorusController(parent, controller, moduleId, description, runLoop);
    case kFXUtils:
        return new FXUtilsController(parent, controller, moduleId, description, runLoop);
    case kFXSplit:
        return new FXSplitController(parent, controller, moduleId, description, runLoop);
    case kFXSplit3:
        return new FXSplit3Controller(parent, controller, moduleId, description, runLoop);
    case kFXSplitMS:
        return new FXSplitMSController(parent, controller, moduleId, description, runLoop);
    case kFXFilter:
        return new FXFilterController(parent, controller, moduleId, description, runLoop);
    case kFXDelay:
        return new FXDelayController(parent, controller, moduleId, description, runLoop);
    case kFXDistortion:
        return new FXDistortionController(parent, controller, moduleId, description, runLoop);
    case kFXConv:
        return new FXConvController(parent, controller, moduleId, description, runLoop);
    case kFXComp:
        return new FXCompressorController(parent, controller, moduleId, description, runLoop);
    case kFXReverb:
        return new FXReverbController(parent, controller, moduleId, description, runLoop);
    case kFXEQ:
        return new FXEQController(parent, controller, moduleId, description, runLoop);
    case kFXHyperD:
        return new FXHyperController(parent, controller, moduleId, description, runLoop);
    case kFXBode:
        return new FXBodeController(parent, controller, moduleId, description, runLoop);
    default:
        // The pages with displays and menus of their own extend the base; until then the base
        // binds their knobs, meters and preset menu.
        return new FXModuleSubController(parent, controller, kind->typeName, moduleId, kind->level, kind->wet,
                                         kind->rate, kind->sync, kind->swing, description, runLoop);
    }
}
