#pragma once

#include <cstdint>
#include <string>

class FXModuleSubController;
class INorvaController;
namespace vgui {
class IController;
class IRunLoopService;
class UIDescription;
}  // namespace vgui

// What the rack knows of each effect type: the name its rows show, the module type name of its
// page, the template of its page and the parameter indices the page needs (-1 for none).
struct FXModuleKind
{
    const char* displayName;
    const char* typeName;
    const char* templateName;
    int32_t level;
    int32_t wet;
    int32_t rate;
    int32_t sync;
    int32_t swing;
};

// The kind of an effect type 0..15; null for any other number.
const FXModuleKind* fxModuleKind(int32_t fxType);
// The name a row shows for the type: its display name upper-cased (ASCII); empty for none.
std::string fxRowName(int32_t fxType);
// The effect type of a module type name, -1 for none.
int32_t fxModuleTypeOf(const char* typeName);
// Whether the type is one of the three band splitters.
bool isFXSplitterType(int32_t fxType);
// The module's parameter count (0 outside 0..15).
int32_t fxModuleParamCount(int32_t fxType);

// Makes the page of the module `moduleId` (bus x 100 + position) of a type 0..15 (null for any
// other): the type's own page class where there is one, else the module page base with the type's
// constants. The caller holds the one reference.
FXModuleSubController* makeFXModulePage(int32_t fxType, vgui::IController* parent,
                                        INorvaController* controller, int32_t moduleId,
                                        const vgui::UIDescription* description,
                                        vgui::IRunLoopService* runLoop);
