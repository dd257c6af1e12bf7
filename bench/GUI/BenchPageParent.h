// The controller above a benchmark's page: it makes the page when the template names one.
#pragma once

#include "sdk/gui/uidesc/IController.h"

#include <functional>
#include <string_view>

class BenchPageParent : public vgui::IController
{
public:
    explicit BenchPageParent(std::function<vgui::IController*(vgui::IController*)> make)
        : make_(std::move(make))
    {}
    void valueChanged(vgui::CControl*) override {}
    vgui::IController* createSubController(std::string_view, const vgui::UIDescription*) override
    {
        return make_(this);
    }

private:
    std::function<vgui::IController*(vgui::IController*)> make_;
};
