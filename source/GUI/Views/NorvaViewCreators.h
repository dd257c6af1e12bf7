#pragma once

#include <string>
#include <vector>

class VellViewCreatorBase;

namespace vgui {
class UIDescription;
}

// Enters the creators of the product's own view classes in the toolkit's view factory. Idempotent;
// the module entry, the tools and the tests call it before they build views.
void registerNorvaViewCreators();

// The registered creators, in registration order (registers them first).
const std::vector<const VellViewCreatorBase*>& norvaViewCreators();

// One message per node of a class that needs its listener to be built but stands outside every
// sub-controller of the description's templates; empty when there is none.
std::vector<std::string> lintNorvaViewListeners(const vgui::UIDescription& description);
