#pragma once

// The engine, plug-in interface and module paths shared by the binding tests: an engine that
// makes the host's VST3 wrapper, an interface that records the plug-in's callbacks, and readers of
// a loaded module's test functions and parameter names.

#include "host/audio/dll/AutoDll.h"
#include "host/binding/PlugIF.h"
#include "host/binding/PlugInHost.h"
#include "host/binding/vst3/SpecVst3PlugIn.h"
#include "host/binding/vst3/Vst3ContextMenu.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace bindingtest {

inline std::string ModuleFolder()
{
    const char* folder = std::getenv("BINDING_MODULES");
    return folder ? folder : "";
}

inline std::string ModulePath(const std::string& name)
{
    return ModuleFolder() + "/" + name + ".vst3";
}

// The ids of the test module's classes.
inline const vst3::Uid kSynthClass(0x11111111, 0x22222222, 0x33333333, 0x44444444);
inline const vst3::Uid kEffectClass(0x55555555, 0x66666666, 0x77777777, 0x88888888);
inline const vst3::Uid kControllerClass(0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC);

class RecordingPlugIF : public CPlugIF
{
public:
    using CPlugIF::CPlugIF;

    bool ParameterChanged(int index, double value) override
    {
        calls.push_back("changed " + std::to_string(index) + " " + std::to_string(value));
        return false;
    }
    bool UpdateDisplay() override
    {
        calls.push_back("display");
        return true;
    }
    bool IoChanged() override
    {
        calls.push_back("io");
        return ioAnswer;
    }
    bool SizeWindow(int width, int height) override
    {
        calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
        return true;
    }

    bool AddHostMenuItems(CVstContextMenu*, int index) override
    {
        calls.push_back("host items " + std::to_string(index));
        return true;
    }
    bool PopupMenu(CVstContextMenu* menu, int x, int y) override
    {
        calls.push_back("popup " + std::to_string(x) + "," + std::to_string(y));
        return menu && menu->ExecuteItem(0);
    }

    std::vector<std::string> calls;
    bool ioAnswer = false;
};

class TestEngine : public CPlugInHost
{
public:
    explicit TestEngine(CVSTMADll::EntryRule rule = CVSTMADll::EntryRule::Lenient) : rule_(rule) {}

    CPlugIn* NewPlugIn(const CCheckDll&, const char*) override { return new CSpecVst3PlugIn(this, rule_); }
    CPlugIF* CreateInterface(CPlugIn* plugIn) override
    {
        auto* plugIF = new RecordingPlugIF(this);
        plugIF->Attach(plugIn);
        return plugIF;
    }
    int GetCurrentSampleOffset() override { return sampleOffset; }

    int sampleOffset = 0;

private:
    CVSTMADll::EntryRule rule_;
};

// A function the loaded module exports for the tests.
template <class T>
T ModuleSymbol(CPlugIn* plugIn, const char* name)
{
    CAutoDll view;
    view.Attach(plugIn->GetModuleHandle());
    T symbol = reinterpret_cast<T>(view.Symbol(name));
    view.Detach();
    return symbol;
}

// The index of the parameter with the name, or -1.
inline int ParamIndexByName(CPlugIn* plugIn, const char* name)
{
    for (int i = 0; i < plugIn->GetNumParams(); ++i) {
        char text[129] = {};
        if (plugIn->GetParamName(i, text) && std::string(text) == name)
            return i;
    }
    return -1;
}

// The wrapper inside a loaded interface.
inline CSpecVst3PlugIn* WrapperOf(CPlugIF* plugIF)
{
    return plugIF ? static_cast<CSpecVst3PlugIn*>(plugIF->GetPlugIn()) : nullptr;
}

}  // namespace bindingtest
