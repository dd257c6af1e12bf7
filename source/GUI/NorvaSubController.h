#pragma once

#include "source/Controller/INorvaController.h"
#include "source/GUI/VellSubController.h"

#include <cstdint>

// The base of the product's page controllers: control tags are parameter indices of the "Global"
// module (full ids pass through unchanged), and a user edit is set on the controller and reported
// to the host at once.
class NorvaSubController : public VellSubController
{
public:
    NorvaSubController(vgui::IController* parent, INorvaController* controller,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    vst3::ParamID getParamIdForTag(int32_t tag) override;
    double getModulatedValue(int32_t tag) override;
    int32_t getTagForParamId(vst3::ParamID id) override;
    // An edit the controller does not take (it holds no such value) still reaches the page's
    // controls.
    void setParamNormalized(int32_t tag, double normalized) override;

    INorvaController* getController() const { return controller_; }

protected:
    INorvaController* controller_;
};

// A page bound to one module instance: tags are the module's parameter indices, 1000 to 1999 its
// type's editor parameters, anything else a full id.
class NorvaModuleSubController : public NorvaSubController
{
public:
    NorvaModuleSubController(vgui::IController* parent, INorvaController* controller, const char* moduleType,
                             int32_t moduleIndex, const vgui::UIDescription* description,
                             vgui::IRunLoopService* runLoop);

    vst3::ParamID getParamIdForTag(int32_t tag) override;
    // -1 for the editor's own parameters (ids from 400,000,000).
    int32_t getTagForParamId(vst3::ParamID id) override;

    // Shows another instance of the module: every bound control follows its parameter there.
    void setModuleIndex(int32_t index);
    int32_t getModuleIndex() const { return moduleIndex_; }
    const char* getModuleType() const { return moduleType_; }

private:
    const char* moduleType_;
    int32_t moduleIndex_;
};
