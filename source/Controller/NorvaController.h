// The edit controller: the synthesizer's parameters, presets and editor as the host sees them.
#pragma once

#include "sdk/vst3/editcontroller.h"

#include <vector>

class NorvaController : public vst3::EditController
{
public:
    explicit NorvaController(bool isEffect);
    ~NorvaController() override;

    bool isEffect() const { return isEffect_; }

    // The edit controllers alive in this process, used to link parameters across instances.
    static std::vector<NorvaController*>& liveControllers();

private:
    const bool isEffect_;
};
