#pragma once

#include <string>
#include <vector>

namespace vgui {

class UIDescription;

// Checks a description against the registered view creators, both ways: every class, attribute,
// colour, font, bitmap, control tag and template a template names must be known, and every
// colour, font, bitmap and control tag the description defines must be used, by a template or
// by the code (namesUsedByCode). Answers one message per problem, empty when there is none.
std::vector<std::string> lintUIDescription (const UIDescription& description,
											const std::vector<std::string>& namesUsedByCode = {});

} // namespace vgui
