// The plug-in view of the VST3 adapter, embedded in an X11 window of the host.

#include "host/binding/vst3/Vst3Host.h"
#include "host/binding/vst3/Vst3PlugIn.h"

#include <algorithm>
#include <cstdint>

using namespace vst3;

namespace {

// The host's ERect holds 16-bit fields, so a view size is limited instead of cut: 40000 becomes
// 32767, where a plain cast would wrap to -25536.
int16_t Clamp16(int32 value)
{
    return static_cast<int16_t>(std::clamp<int32>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

// Makes the view on first need and reuses it until EditClose drops it, so EditGetRect and a
// following EditOpen work on the same object.
bool CVST3PlugIn::CreateView()
{
    if (!view_ && controller_) {
        view_ = controller_->createView(ViewType::kEditor);
        // -1 means not yet known. Only the first answer is recorded, so a later failed creation
        // does not overturn it.
        if (hasEditor_ == -1)
            hasEditor_ = view_ ? 1 : 0;
        if (view_)
            view_->setFrame(hostObject_);
    }
    return view_ != nullptr;
}

// Answers from hasEditor_ once that is known. Without a controller nothing is stored, so the
// question stays open for a later call.
bool CVST3PlugIn::HasEditor()
{
    if (hasEditor_ != -1)
        return hasEditor_ == 1;
    if (!controller_)
        return false;
    if (view_) {
        hasEditor_ = 1;
        return true;
    }
    // The only way to find out is to create a view; this one is released at once and never becomes
    // view_.
    IPlugView* probe = controller_->createView(ViewType::kEditor);
    hasEditor_ = probe ? 1 : 0;
    if (probe)
        probe->release();
    return hasEditor_ == 1;
}

// Can be called before the editor is open. The caller gets a pointer to editorRect_, a member that
// the next call overwrites.
int CVST3PlugIn::EditGetRect(ERect** rect)
{
    if (!controller_ || !CreateView() || view_->isPlatformTypeSupported(kPlatformType) != kResultOk)
        return 0;
    ViewRect size;
    if (view_->getSize(&size) != kResultOk)
        return 0;
    editorRect_.top = Clamp16(size.top);
    editorRect_.left = Clamp16(size.left);
    editorRect_.bottom = Clamp16(size.bottom);
    editorRect_.right = Clamp16(size.right);
    if (rect)
        *rect = &editorRect_;
    return 1;
}

// Returns -1 when already open, 0 on failure. A view that could not be attached stays in view_ for
// the next try.
int CVST3PlugIn::EditOpen(void* window)
{
    if (editorOpen_)
        return -1;
    if (!controller_ || !CreateView())
        return 0;
    if (view_->isPlatformTypeSupported(kPlatformType) == kResultOk &&
        view_->attached(window, kPlatformType) == kResultOk)
        editorOpen_ = true;
    return editorOpen_ ? 1 : 0;
}

int CVST3PlugIn::EditClose()
{
    if (!editorOpen_)
        return -1;
    if (!view_)
        return 0;
    // Cleared before removed(), so wheel or key calls arriving during the removal are turned away.
    editorOpen_ = false;
    const tresult result = view_->removed();
    // Views are not attached twice: the next open makes a new one.
    view_->setFrame(nullptr);
    view_->release();
    view_ = nullptr;
    return result == kResultOk ? 1 : -1;
}

int CVST3PlugIn::EditWheel(float distance)
{
    if (!editorOpen_ || !view_)
        return 0;
    return view_->onWheel(distance) == kResultOk ? 1 : -1;
}

int CVST3PlugIn::EditKeyDown(VstKeyCode& key)
{
    if (!editorOpen_ || !view_)
        return 0;
    // Only the low byte is passed on, as a value from 0 to 255: 0xE9 arrives as 0x00E9 and is not
    // sign-extended.
    const auto character = static_cast<char16>(static_cast<unsigned char>(key.character & 0xFF));
    return view_->onKeyDown(character, key.virt, key.modifier) == kResultOk ? 1 : -1;
}

int CVST3PlugIn::EditKeyUp(VstKeyCode& key)
{
    if (!editorOpen_ || !view_)
        return 0;
    const auto character = static_cast<char16>(static_cast<unsigned char>(key.character & 0xFF));
    return view_->onKeyUp(character, key.virt, key.modifier) == kResultOk ? 1 : -1;
}

bool CVST3PlugIn::EditCanResize()
{
    return view_ && view_->canResize() == kResultOk;
}

// The rectangle is rewritten only when the view accepts the call; on -1 the caller's values are
// untouched.
int CVST3PlugIn::EditCheckSizeConstraint(ERect* rect)
{
    if (!view_ || !rect)
        return 0;
    ViewRect size(rect->left, rect->top, rect->right, rect->bottom);
    if (view_->checkSizeConstraint(&size) != kResultOk)
        return -1;
    rect->top = Clamp16(size.top);
    rect->left = Clamp16(size.left);
    rect->bottom = Clamp16(size.bottom);
    rect->right = Clamp16(size.right);
    return 1;
}

// Modes 0 and 1 pass unchanged, 2 to 5 all become 2, and other values return 0 without reaching
// the controller.
int CVST3PlugIn::SetEditKnobMode(int mode)
{
    if (!controller2_)
        return 0;
    KnobMode knob = 0;
    if (mode == 0)
        knob = 0;
    else if (mode == 1)
        knob = 1;
    else if (mode >= 2 && mode <= 5)
        knob = 2;
    else
        return 0;
    return controller2_->setKnobMode(knob) == kResultOk ? 1 : 0;
}
