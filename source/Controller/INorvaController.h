// What the editor's pages, views and dialogs ask of the edit controller. The operations are
// listed in a fixed order (the editor is built against it); new ones join at their place.
// All of them run on the user-interface thread.
//
// Module types are the type names of the parameter-id scheme; names returned are the scheme's
// own constants. An effect module is addressed by rack (0 main, 1 and 2 the buses) and position,
// or as rack * 100 + position where one number is needed. -1 means none for ids, indices and
// slots; null for names.
#pragma once

#include "sdk/vst3/editcontroller.h"
#include "source/Parameters/ParamIds.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

struct ControllerContext;
struct NorvaDSPSharedData;

class INorvaController : public vst3::EditControllerEx1
{
public:
    // Whether the current preset was edited since it was loaded.
    virtual bool isPresetEdited() const = 0;
    // Whether the parameter is between beginEdit and endEdit.
    virtual bool isParamBeingEdited(ParamID id) const = 0;

    // Locks keep modules and parameters out of preset changes; `send` tells the processor.
    virtual void setParamLock(ParamID id, bool locked, bool send, bool rateGroup) = 0;
    virtual void setModuleLock(const char* moduleType, int32_t index, bool locked, bool allParams,
                               bool send) = 0;
    virtual bool isModuleLocked(const char* moduleType, int32_t index) const = 0;
    virtual void setModMatrixLock(bool locked, bool send) = 0;
    virtual void setMacroName(int32_t macro, const char* name, bool notifyHost) = 0;
    virtual bool isModMatrixLocked() const = 0;

    // Ids and modules.
    virtual ParamID resolveProxyParamID(ParamID id) = 0;
    virtual const char* getModuleTypeName(ParamID id) = 0;
    virtual int32_t getModuleIndex(ParamID id) = 0;
    virtual int32_t getModuleParamIndex(ParamID id) = 0;
    virtual ParamID getParamIDFor(const char* moduleType, int32_t index, int32_t paramIndex) = 0;
    virtual ParamID getTemplateParamIDFor(const char* moduleType, int32_t index, int32_t tag) = 0;

    // FX rack edits; each answers whether it was done.
    virtual bool insertFXModule(int32_t rack, int32_t position, int32_t fxType, bool updateLatency,
                                const nlohmann::json* moduleState) = 0;
    virtual bool removeFXModule(int32_t rack, int32_t position, bool updateLatency) = 0;
    virtual bool moveFXModule(int32_t fromRack, int32_t fromPosition, int32_t toRack, int32_t toPosition,
                              bool updateLatency) = 0;
    virtual bool isFXRackLocked(int32_t rack) const = 0;

    // Live values the processor publishes (null before the connection).
    virtual const NorvaDSPSharedData* getDSPSharedData() const = 0;
    // How many "ModMatrixChanged" messages arrived.
    virtual int32_t getModMatrixChangeCount() const = 0;
    virtual bool isClipPlayerLocked() const = 0;
    // The context record handed to the editor.
    virtual ControllerContext& getControllerContext() = 0;

protected:
    ~INorvaController() override = default;
};
