#pragma once

#include <cstdint>
#include <span>

class NorvaController;

namespace vst3 {
class IPlugView;
}

// The controller's editor view: the UI description of the compressed frame shown from its "Empty"
// template, with the controller's timer on the host's run loop while the view is open. Null
// (with a message on stderr) when the frame does not hold a readable description. The caller
// owns the returned reference.
vst3::IPlugView* createNorvaEditorView(NorvaController& controller,
                                       std::span<const uint8_t> descriptionFrame);
