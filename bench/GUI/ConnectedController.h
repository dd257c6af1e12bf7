// A processor and its controller joined as a host joins them, in a temporary home, for the
// benchmarks of page controllers.
#pragma once

#include "tests/support/TempHome.h"

#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "source/Controller/NorvaController.h"
#include "source/DSP/NorvaDSP.h"

#include <memory>

struct ConnectedController
{
    ConnectedController()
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
    // Pages must be gone first.
    ~ConnectedController()
    {
        link.reset();
        controller->terminate();
        dsp->terminate();
    }

    testsupport::TempHome home;
    vst3::IPtr<vst3::hosting::HostApplication> host;
    vst3::IPtr<NorvaDSP> dsp;
    vst3::IPtr<NorvaController> controller;
    std::unique_ptr<vst3::hosting::ProxyConnection> link;
};
