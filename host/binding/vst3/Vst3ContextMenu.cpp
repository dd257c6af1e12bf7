/*
 * Keeps the items of a plug-in's context menu and carries out its commands. The plain list manages
 * storage and order; the bound menu adds the target references and the link to the host interface.
 * Host items go in during construction, the plug-in adds its own through AddItemFace, and
 * PopupFace shows the result.
 */
#include "host/binding/vst3/Vst3ContextMenu.h"

#include "host/binding/PlugIF.h"
#include "host/binding/TextFields.h"

#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <new>

using namespace vst3;

namespace {

constexpr int kGrowth = 10;

}  // namespace

bool CVstContextMenu::SetCapacity(int n)
{
    if (n < 0)
        return false;
    if (n <= capacity_) {
        // Shrinking keeps the storage and the capacity unless n is 0.
        count_ = std::min(count_, n);
        if (n == 0) {
            items_.reset();
            capacity_ = 0;
        }
        return true;
    }
    // The new block is filled before it replaces the old one, so a failed allocation leaves the
    // list as it was.
    std::unique_ptr<Item[]> grown(new (std::nothrow) Item[static_cast<size_t>(n)]);
    if (!grown)
        return false;
    std::copy(items_.get(), items_.get() + count_, grown.get());
    items_ = std::move(grown);
    capacity_ = n;
    return true;
}

bool CVstContextMenu::RemoveItems(int first, int count)
{
    // Going backwards keeps the lower indices valid while items move down: removing 2 from index 1
    // of A B C D gives A B D, then A D.
    for (int index = first + count - 1; index >= first; --index) {
        if (index < 0 || index >= count_)
            continue;
        std::move(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
        --count_;
    }
    return true;
}

const CVstContextMenu::Item* CVstContextMenu::GetItem(int index) const
{
    return index >= 0 && index < count_ ? items_.get() + index : nullptr;
}

bool CVstContextMenu::Append(const Item& item)
{
    // Storage grows one item early: at capacity 10 the tenth item, with count_ 9, already raises
    // it to 20.
    if (count_ + 1 >= capacity_ && !SetCapacity(capacity_ + kGrowth))
        return false;
    items_[static_cast<size_t>(count_++)] = item;
    return true;
}

CVST3ContextMenuBase::CVST3ContextMenuBase(CPlugIF* plugIF, IPlugView* view, const ParamID* paramId)
    : plugIF_(plugIF), view_(view), paramId_(paramId)
{
    SetCapacity(kGrowth);
    // The index must be known before the host items are added, as it is passed along; it stays -1
    // without an interface or a parameter.
    if (plugIF_ && paramId_)
        parameterIndex_ = plugIF_->ParamIdToIndex(static_cast<int>(*paramId_));
    if (plugIF_)
        plugIF_->AddHostMenuItems(this, parameterIndex_);
}

CVST3ContextMenuBase::~CVST3ContextMenuBase()
{
    // Freeing the item array does not release the targets, so the items are removed first.
    CVST3ContextMenuBase::RemoveItems(0, GetCount());
}

bool CVST3ContextMenuBase::RemoveItems(int first, int count)
{
    for (int index = first; index < first + count; ++index)
        if (index >= 0 && index < GetCount() && ItemAt(index)->target) {
            // The release comes before the base call, which overwrites the removed slots.
            ItemAt(index)->target->release();
            ItemAt(index)->target = nullptr;
        }
    return CVstContextMenu::RemoveItems(first, count);
}

bool CVST3ContextMenuBase::ExecuteItem(int index)
{
    const Item* item = GetItem(index);
    return item && item->target && item->target->executeMenuItem(item->tag) == kResultOk;
}

tresult CVST3ContextMenuBase::GetItemFace(int32 index, IContextMenuItem& item, IContextMenuTarget** target)
{
    const Item* stored = GetItem(index);
    if (!stored)
        return kInvalidArgument;
    copyToUtf16Field(stored->name, item.name, 128);
    item.tag = stored->tag;
    item.flags = stored->flags;
    if (target)
        *target = stored->target;
    return kResultOk;
}

tresult CVST3ContextMenuBase::AddItemFace(const IContextMenuItem& item, IContextMenuTarget* target)
{
    Item stored;
    CopyText(stored.name, sizeof(stored.name), utf16ToUtf8(item.name, 128));
    stored.tag = item.tag;
    stored.flags = item.flags;
    stored.target = target;
    if (!Append(stored))
        return kOutOfMemory;
    // The reference is taken only once the item is stored, so a failed Append has nothing to give
    // back.
    if (target)
        target->addRef();
    return kResultOk;
}

tresult CVST3ContextMenuBase::RemoveItemFace(const IContextMenuItem& item)
{
    // Only the tag is compared, from the end: of two items with tag 5 the one added later goes.
    for (int index = GetCount() - 1; index >= 0; --index)
        if (GetItem(index)->tag == item.tag) {
            RemoveItems(index, 1);
            return kResultOk;
        }
    return kInvalidArgument;
}

tresult CVST3ContextMenuBase::PopupFace(UCoord x, UCoord y)
{
    return plugIF_ && plugIF_->PopupMenu(this, x, y) ? kResultOk : kInvalidArgument;
}
