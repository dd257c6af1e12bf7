// Whether a clip has data on one of its lanes, as the piano roll's lane tabs and menus ask.
#pragma once

#include "source/Controller/Clips/ControllerClipBase.h"

// An attribute (index held to 0..7) that some note holds off the clip's default (Velocity always
// counts; "Rel Velo" counts off 64/127 by 1e-6 or more), an automation lane with a point, an
// expression some note has a point in.
bool laneHasContent(const ControllerClipBase& clip, const ControllerClipBase::LaneTab& lane);
