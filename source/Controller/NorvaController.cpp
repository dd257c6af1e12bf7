#include "source/Controller/NorvaController.h"

NorvaController::NorvaController(bool isEffect) : isEffect_(isEffect) {}

NorvaController::~NorvaController() = default;

std::vector<NorvaController*>& NorvaController::liveControllers()
{
    static std::vector<NorvaController*> controllers;
    return controllers;
}
