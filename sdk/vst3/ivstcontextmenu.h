// Context menus the plug-in asks the host for: the host's menu, the targets that run its items and
// the component handler's face that makes a menu.
#pragma once

#include "sdk/vst3/funknown.h"
#include "sdk/vst3/iplugview.h"
#include "sdk/vst3/vsttypes.h"

#include <cstddef>

namespace vst3 {

struct IContextMenuItem
{
    String128 name;
    int32 tag;
    int32 flags;

    enum Flags : int32
    {
        kIsSeparator = 1 << 0,
        kIsDisabled = 1 << 1,
        kIsChecked = 1 << 2,
        kIsGroupStart = 1 << 3 | kIsDisabled,
        kIsGroupEnd = 1 << 4 | kIsSeparator,
    };
};
static_assert(sizeof(IContextMenuItem) == 264 && offsetof(IContextMenuItem, flags) == 260);

class IContextMenuTarget : public FUnknown
{
public:
    virtual tresult executeMenuItem(int32 tag) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D};
};

class IContextMenu : public FUnknown
{
public:
    using Item = IContextMenuItem;

    virtual int32 getItemCount() = 0;
    virtual tresult getItem(int32 index, Item& item, IContextMenuTarget** target) = 0;
    virtual tresult addItem(const Item& item, IContextMenuTarget* target) = 0;
    virtual tresult removeItem(const Item& item, IContextMenuTarget* target) = 0;
    virtual tresult popup(UCoord x, UCoord y) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D};
};

// The earlier version of the host's menu: the same calls under an id of its own.
class IContextMenu350 : public FUnknown
{
public:
    using Item = IContextMenuItem;

    virtual int32 getItemCount() = 0;
    virtual tresult getItem(int32 index, Item& item, IContextMenuTarget** target) = 0;
    virtual tresult addItem(const Item& item, IContextMenuTarget* target) = 0;
    virtual tresult removeItem(const Item& item, IContextMenuTarget* target) = 0;
    virtual tresult popup(UCoord x, UCoord y) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x04FB748B, 0xD1A74D2F, 0xB8334AB2, 0x08187BB5};
};

// Queried on the host's component handler.
class IComponentHandler3 : public FUnknown
{
public:
    // A new menu with one reference for the caller, or null.
    virtual IContextMenu* createContextMenu(IPlugView* plugView, const ParamID* paramId) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB};
};

}  // namespace vst3
