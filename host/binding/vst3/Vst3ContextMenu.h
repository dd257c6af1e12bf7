#pragma once

// The context menu a VST3 plug-in asks its host for: a plain list of items, bound to the host's
// plug-in interface (which may add items of its own and shows the menu), with the plug-in's menu
// interface in its current and its earlier version.

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivstcontextmenu.h"

#include <cstdint>
#include <memory>

class CPlugIF;

// The host's list of menu items. The capacity grows only by SetCapacity.
class CVstContextMenu
{
public:
    struct Item
    {
        vst3::IContextMenuTarget* target = nullptr;  // one reference held by the menus that bind it
        int32_t tag = 0;
        int32_t flags = 0;  // the item flags, unchanged
        char name[128] = {};
    };

    CVstContextMenu() = default;
    virtual ~CVstContextMenu() = default;
    CVstContextMenu(const CVstContextMenu&) = delete;
    CVstContextMenu& operator=(const CVstContextMenu&) = delete;

    // Runs the item's command; the plain list has none.
    virtual bool ExecuteItem(int) { return false; }
    // Removes the items first ... first + count - 1 that exist, the last first.
    virtual bool RemoveItems(int first, int count);
    // Below the capacity: cuts the count (0 frees the storage); above it: new storage of n items.
    bool SetCapacity(int n);

    int GetCount() const { return count_; }
    int GetCapacity() const { return capacity_; }
    const Item* GetItem(int index) const;

protected:
    Item* ItemAt(int index) { return items_.get() + index; }
    bool Append(const Item& item);

private:
    std::unique_ptr<Item[]> items_;
    int count_ = 0;
    int capacity_ = 0;
};

// A list bound to the plug-in interface, the view and the parameter the plug-in named; the host
// items are added when it is made. Removed items give their targets back.
class CVST3ContextMenuBase : public CVstContextMenu
{
public:
    CVST3ContextMenuBase(CPlugIF* plugIF, vst3::IPlugView* view, const vst3::ParamID* paramId);
    ~CVST3ContextMenuBase() override;

    bool RemoveItems(int first, int count) override;
    // The target's command for the item; false outside the list or without a target.
    bool ExecuteItem(int index) override;

    int GetParameterIndex() const { return parameterIndex_; }

protected:
    vst3::tresult GetItemFace(vst3::int32 index, vst3::IContextMenuItem& item,
                              vst3::IContextMenuTarget** target);
    vst3::tresult AddItemFace(const vst3::IContextMenuItem& item, vst3::IContextMenuTarget* target);
    vst3::tresult RemoveItemFace(const vst3::IContextMenuItem& item);
    vst3::tresult PopupFace(vst3::UCoord x, vst3::UCoord y);

private:
    CPlugIF* plugIF_;
    vst3::IPlugView* view_;
    const vst3::ParamID* paramId_;
    int parameterIndex_ = -1;
};

// The menu with one version of the plug-in's menu interface.
template <class Face>
class CVST3ContextMenuOf : public CVST3ContextMenuBase, public vst3::ImplementsInterfaces<Face>
{
public:
    using CVST3ContextMenuBase::CVST3ContextMenuBase;

    vst3::int32 getItemCount() override { return GetCount(); }
    vst3::tresult getItem(vst3::int32 index, vst3::IContextMenuItem& item,
                          vst3::IContextMenuTarget** target) override
    {
        return GetItemFace(index, item, target);
    }
    vst3::tresult addItem(const vst3::IContextMenuItem& item, vst3::IContextMenuTarget* target) override
    {
        return AddItemFace(item, target);
    }
    vst3::tresult removeItem(const vst3::IContextMenuItem& item, vst3::IContextMenuTarget*) override
    {
        return RemoveItemFace(item);
    }
    vst3::tresult popup(vst3::UCoord x, vst3::UCoord y) override { return PopupFace(x, y); }
};

using CVST3ContextMenu = CVST3ContextMenuOf<vst3::IContextMenu>;
using CVST350ContextMenu = CVST3ContextMenuOf<vst3::IContextMenu350>;
