#pragma once

#include <memory>
#include <string>
#include <vector>

class VellViewCreatorBase;

namespace vgui {
class UIDescription;
}

// The creators of the on-screen keyboards: the playing keyboard and the clip trigger keys.
std::vector<std::unique_ptr<VellViewCreatorBase>> keyboardViewCreators();

// One message per keyboard of the description's templates whose key range breaks the keyboards'
// rule: "baseNote" a multiple of 12 within 0..127 and "numKeys" at least 1 with baseNote +
// numKeys at most 128. Empty when every keyboard keeps it.
std::vector<std::string> lintKeyboardKeyRanges(const vgui::UIDescription& description);
