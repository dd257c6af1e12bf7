#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the piano roll's frame: the ruler, the marker bar, the scrollbar, the buttons,
// the info box and the bar-beat number box.
std::vector<std::unique_ptr<VellViewCreatorBase>> pianoRollFrameCreators();

// The creators of the lane area: the automation, attribute and expression lanes and their ruler.
std::vector<std::unique_ptr<VellViewCreatorBase>> pianoRollLaneCreators();
