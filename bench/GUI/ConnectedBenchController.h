// A processor and its controller in a temporary home, joined as a host joins them, for the
// benchmarks of page controllers.
#pragma once

#include "tests/support/TempHome.h"

#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "source/Controller/NorvaController.h"
#include "source/DSP/NorvaDSP.h"

#include <memory>

struct ConnectedBenchController
{
    ConnectedBenchController()
        : host(vst3::IPtr<vst3::hosting::HostApplication>::adopt(
              new vst3::hosting::HostApplication("Norva Bench Host"))),
          dsp(vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false))),
          controller(vst3::IPtr<NorvaController>::adopt(new NorvaController(false)))
    {
        dsp->initialize(host->unknown());
        controller->initialize(host->unknown());
        link = std::make_unique<vst3::hosting::ProxyConnection>(
            static_cast<vst3::IConnectionPoint*>(controller.get()),
            static_cast<vst3::IConnectionPoint*>(dsp.get()));
    }
    // The owner releases its pages and views first.
    ~ConnectedBenchController()
    {
        link.reset();
        controller->terminate();
        dsp->terminate();
    }
    ConnectedBenchController(const ConnectedBenchController&) = delete;
    ConnectedBenchController& operator=(const ConnectedBenchController&) = delete;

    testsupport::TempHome home;
    vst3::IPtr<vst3::hosting::HostApplication> host;
    vst3::IPtr<NorvaDSP> dsp;
    vst3::IPtr<NorvaController> controller;
    std::unique_ptr<vst3::hosting::ProxyConnection> link;
};
