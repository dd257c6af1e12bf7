// The plug-in's editor view, the host window that embeds it, the host's display scale and the
// host's question which parameter lies under a point.
#pragma once

#include "sdk/vst3/funknown.h"
#include "sdk/vst3/vsttypes.h"

namespace vst3 {

// The name of the view createView hands out as the plug-in's editor.
namespace ViewType {
inline constexpr FIDString kEditor = "editor";
}

// The platform type of an X11 window id handed to attached().
inline constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// A view rectangle in host pixels.
struct ViewRect
{
    ViewRect() = default;
    ViewRect(int32 l, int32 t, int32 r, int32 b) : left(l), top(t), right(r), bottom(b) {}

    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;

    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};
static_assert(sizeof(ViewRect) == 16);

// The modifier bits of onKeyDown and onKeyUp.
enum KeyModifier : int16
{
    kShiftKey = 1 << 0,
    kAlternateKey = 1 << 1,
    kCommandKey = 1 << 2,  // Control on Linux and Windows
    kControlKey = 1 << 3,
};

class IPlugFrame;

class IPlugView : public FUnknown
{
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29};
};

// The host's side of an embedded view.
class IPlugFrame : public FUnknown
{
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3};
};

class IPlugViewContentScaleSupport : public FUnknown
{
public:
    using ScaleFactor = float;
    virtual tresult setContentScaleFactor(ScaleFactor factor) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F};
};

class IParameterFinder : public FUnknown
{
public:
    // The parameter under the view-relative point.
    virtual tresult findParameter(int32 xPos, int32 yPos, ParamID& resultTag) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x0F618302, 0x215D4587, 0xA512073C, 0x77B9D383};
};

}  // namespace vst3
