#pragma once

#include "sdk/gui/uidesc/IViewCreator.h"

#include <vector>

namespace vgui {

// The creators of the toolkit's own view classes, made once for the process.
const std::vector<const IViewCreator*>& standardViewCreators ();

} // namespace vgui
