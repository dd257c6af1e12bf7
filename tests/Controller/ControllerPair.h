// A processor and its controller joined as a host joins them, and a presets folder set in the
// preferences while a test runs: the fixtures of the controller's document tests.
#pragma once

#include "tests/support/ManualRunLoop.h"
#include "tests/support/RecordingHandler.h"
#include "tests/support/ScratchDir.h"

#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/memorystream.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/NorvaDSP.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline nlohmann::json payloadOf(const Bytes& bytes)
{
    nlohmann::json payload;
    if (!VellJson::decompress(payload, bytes.data(), bytes.size()))
        return nullptr;
    return payload;
}

inline vst3::IPtr<vst3::MemoryStream> streamOf(const Bytes& bytes)
{
    return vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(bytes.data(), bytes.size()));
}

// A container as the host keeps one, around any payload.
inline Bytes containerOf(const nlohmann::json& payload)
{
    nlohmann::json header;
    writeFileHeader(header, false);
    return VellJson::compress(payload, header);
}

// A processor and its controller joined through the host's connection proxies; the controller's
// timer waits on a run loop that never fires.
struct Pair
{
    explicit Pair(bool effect = false, bool connect = true)
        : host(vst3::IPtr<vst3::hosting::HostApplication>::adopt(
              new vst3::hosting::HostApplication("Norva Test Host"))),
          dsp(vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(effect))),
          controller(vst3::IPtr<NorvaController>::adopt(new NorvaController(effect))),
          handler(vst3::IPtr<testsupport::RecordingHandler>::adopt(new testsupport::RecordingHandler)),
          idle(vst3::IPtr<testsupport::ManualRunLoop<>>::adopt(new testsupport::ManualRunLoop<>))
    {
        dsp->initialize(host->unknown());
        controller->initialize(host->unknown());
        controller->setComponentHandler(handler.get());
        controller->attachEditorRunLoop(idle.get());
        if (connect)
            link = std::make_unique<vst3::hosting::ProxyConnection>(
                static_cast<vst3::IConnectionPoint*>(controller.get()),
                static_cast<vst3::IConnectionPoint*>(dsp.get()));
    }
    ~Pair()
    {
        link.reset();
        controller->terminate();
        dsp->terminate();
    }

    Bytes processorState()
    {
        auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
        EXPECT_EQ(dsp->getState(stream.get()), vst3::kResultOk);
        return Bytes(stream->bytes().begin(), stream->bytes().end());
    }
    Bytes controllerState()
    {
        auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
        EXPECT_EQ(controller->getState(stream.get()), vst3::kResultOk);
        return Bytes(stream->bytes().begin(), stream->bytes().end());
    }
    vst3::tresult setState(const Bytes& bytes) { return controller->setState(streamOf(bytes).get()); }
    vst3::tresult setComponentState(const Bytes& bytes)
    {
        return controller->setComponentState(streamOf(bytes).get());
    }
    vst3::tresult setProcessorState(const Bytes& bytes) { return dsp->setState(streamOf(bytes).get()); }
    vst3::tresult setState(const nlohmann::json& payload) { return setState(containerOf(payload)); }
    vst3::tresult setComponentState(const nlohmann::json& payload)
    {
        return setComponentState(containerOf(payload));
    }

    vst3::Parameter* parameter(vst3::ParamID id) { return controller->getParameterObject(id); }
    double value(vst3::ParamID id) { return parameter(id)->getNormalized(); }

    vst3::IPtr<vst3::hosting::HostApplication> host;
    vst3::IPtr<NorvaDSP> dsp;
    vst3::IPtr<NorvaController> controller;
    vst3::IPtr<testsupport::RecordingHandler> handler;
    vst3::IPtr<testsupport::ManualRunLoop<>> idle;
    std::unique_ptr<vst3::hosting::ProxyConnection> link;
};

inline Bytes fileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Writes a preset file of a sound whose master volume is `volume`; `edit` may change more of the
// processor's sound first, `editBody` the preset body once both sides wrote their parts.
inline void writePresetFile(const std::string& path, double volume,
                            const std::function<void(NorvaDSP&)>& edit = {},
                            const std::function<void(nlohmann::json&)>& editBody = {})
{
    Pair source(false, false);
    source.dsp->setParamNormalized(NorvaDSP::kParamMasterVolume, volume, 0);
    if (edit)
        edit(*source.dsp);
    nlohmann::json body = payloadOf(source.processorState());
    body["component"] = "preset";
    source.controller->writeControllerJson(body, false);
    body["fileType"] = "NorvaPreset";
    if (editBody)
        editBody(body);
    nlohmann::json header;
    writeFileHeader(header, false);
    header["fileType"] = "NorvaPreset";
    const Bytes bytes = VellJson::compress(body, header);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A presets folder for the test program, set in the preferences while a test runs.
struct PresetsFolder
{
    PresetsFolder()
    {
        for (const char* sub :
             {"Multisamples", "Presets/User", "Samples", "Skins/Default", "System", "Tables"})
            std::filesystem::create_directories(root / sub);
        saved = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, root.string() + "/");
    }
    ~PresetsFolder()
    {
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, saved);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // A preset file of a sound whose master volume is `volume`; `edit` may change more of the
    // processor's sound first, `editBody` the preset body.
    std::string writePreset(const std::string& relative, double volume,
                            const std::function<void(NorvaDSP&)>& edit = {},
                            const std::function<void(nlohmann::json&)>& editBody = {})
    {
        const std::string path = (root / relative).string();
        writePresetFile(path, volume, edit, editBody);
        return path;
    }

    std::filesystem::path root = testsupport::scratchDir("norva_presets_") / "Content";
    std::string saved;
};
