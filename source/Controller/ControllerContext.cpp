#include "source/Controller/ControllerContext.h"

ControllerContext::ControllerContext(bool effect)
    : isFX(effect ? 1 : 0), presetName(vst3::IPtr<vst3::StringObject>::adopt(new vst3::StringObject)),
      presetAuthor(vst3::IPtr<vst3::StringObject>::adopt(new vst3::StringObject)),
      presetDescription(vst3::IPtr<vst3::StringObject>::adopt(new vst3::StringObject))
{}
