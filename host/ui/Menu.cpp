/*
 * Keeps menus as a tree of items in the Windows manner and builds GTK widgets from it when they
 * are to be shown. The tree is the truth and the widgets are throwaway: before a submenu or popup
 * opens, its owner gets WM_INITMENUPOPUP, the update handlers set the state of the items, and the
 * widgets are made anew from the result. A chosen item of a menu bar sends WM_COMMAND to the owner
 * at once, while one of a popup stores its id for TrackPopupMenu, which waits in a nested loop.
 * The widgets hold bare pointers into the tree, so the tree must outlive them.
 */
#include "host/ui/Menu.h"

#include "host/ui/App.h"
#include "host/ui/Wnd.h"

#include <gtk/gtk.h>

namespace {

// Names under which fillShell hangs data on each item's widget, so that the GTK callbacks, which
// get only the widget, can find the command, the owner window and the place for the choice.
constexpr const char* commandKey = "norva-command";
constexpr const char* ownerKey = "norva-owner";
constexpr const char* chosenKey = "norva-chosen";

struct PopupState
{
    bool done = false;
};

// The select method of the parent class, saved when GTK first sets up the derived class; the
// override must pass on to it or the submenu would not open.
void (*menuItemSelect)(GtkMenuItem*) = nullptr;

// An item that opens a submenu. Its owner fills and marks the submenu when the item is selected,
// before GTK opens it: a menu bar opens it at once on selection, with the size it has then, and a
// submenu that grew after that shows only its first entries between scroll arrows.
GType submenuItemType()
{
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_MENU_ITEM, "NorvaSubmenuItem", sizeof(GtkMenuItemClass),
        [](gpointer itemClass, gpointer) {
            // GObject has already copied the parent's methods into the new class here, so select
            // still points to the GtkMenuItem version.
            auto* klass = GTK_MENU_ITEM_CLASS(itemClass);
            menuItemSelect = klass->select;
            klass->select = [](GtkMenuItem* opening) {
                CMenu::fillOpeningSubmenu(opening);
                menuItemSelect(opening);
            };
        },
        sizeof(GtkMenuItem), nullptr, GTypeFlags(0));
    return type;
}

}  // namespace

// Turns a Windows caption into a GTK mnemonic label: "Save &As\tF12" becomes "Save _As", and
// "R&&D" becomes "R&D". A literal underscore is doubled, or GTK would take it for a mnemonic mark.
// The part after the tab is left to fillShell.
std::string menuLabel(const std::string& text)
{
    std::string label;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\t')
            break;
        if (c == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            label += '&';
            ++i;
        } else if (c == '&') {
            label += '_';
        } else if (c == '_') {
            label += "__";
        } else {
            label += c;
        }
    }
    return label;
}

BOOL CMenu::CreateMenu()
{
    items_.clear();
    created_ = true;
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    items_.clear();
    created_ = false;
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const std::string& text)
{
    // The largest UINT lies past any index, so InsertMenu clamps it to the end.
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, id, text);
}

BOOL CMenu::AppendMenu(UINT flags, std::unique_ptr<CMenu> submenu, const std::string& text)
{
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, std::move(submenu), text);
}

// Without MF_BYPOSITION the position is a command id: the new item goes before the first item of
// this menu with that id, or to the end if there is none. Submenus are not searched.
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const std::string& text)
{
    // MF_BYPOSITION only says how to read the position, so it is not stored with the item.
    Item item{flags & ~(MF_BYPOSITION | MF_POPUP), id, text, nullptr};
    if (flags & MF_BYPOSITION) {
        size_t at = position >= items_.size() ? items_.size() : position;
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
        return TRUE;
    }
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].submenu && items_[i].id == position) {
            items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(item));
            return TRUE;
        }
    items_.push_back(std::move(item));
    return TRUE;
}

// Takes ownership of the submenu. The position is read as an index here, whatever the flags say.
BOOL CMenu::InsertMenu(UINT position, UINT flags, std::unique_ptr<CMenu> submenu, const std::string& text)
{
    if (!submenu)
        return FALSE;
    size_t at = position >= items_.size() ? items_.size() : position;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at),
                  Item{(flags & ~MF_BYPOSITION) | MF_POPUP, 0, text, std::move(submenu)});
    return TRUE;
}

// Replaces the flags as a whole, so a caller that wants to keep a check mark or a grayed state
// must pass it in again. A submenu held by the item is destroyed.
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, const std::string& text)
{
    Item* item = findItem(position, flags);
    if (item == nullptr)
        return FALSE;
    item->flags = flags & ~(MF_BYPOSITION | MF_POPUP);
    item->id = id;
    item->text = text;
    item->submenu.reset();
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags)
{
    if (flags & MF_BYPOSITION) {
        if (position >= items_.size())
            return FALSE;
        items_.erase(items_.begin() + position);
        return TRUE;
    }
    CMenu* holder = nullptr;
    Item* item = findItem(position, flags, &holder);
    if (item == nullptr)
        return FALSE;
    // A search by id can end in a nested menu, so the item must be erased from the vector that
    // holds it; its index there is its distance from the first element.
    holder->items_.erase(holder->items_.begin() + (item - holder->items_.data()));
    return TRUE;
}

// Gives 0 for a separator and -1 for a submenu or a position out of range; updateMenuItems skips
// both values.
UINT CMenu::GetMenuItemID(int position) const
{
    if (position < 0 || position >= GetMenuItemCount())
        return static_cast<UINT>(-1);
    const Item& item = items_[position];
    if (item.submenu)
        return static_cast<UINT>(-1);
    return (item.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(item.id);
}

CMenu* CMenu::GetSubMenu(int position) const
{
    if (position < 0 || position >= GetMenuItemCount())
        return nullptr;
    return items_[position].submenu.get();
}

// By position only this menu is looked at. By id the search goes depth first in item order, so the
// first of two equal ids wins, and submenu entries and separators never match. The pointer leads
// into a vector and is good only until that menu's items are next inserted or removed.
CMenu::Item* CMenu::findItem(UINT item, UINT flags, CMenu** holder)
{
    if (flags & MF_BYPOSITION) {
        if (item >= items_.size())
            return nullptr;
        if (holder)
            *holder = this;
        return &items_[item];
    }
    for (Item& entry : items_) {
        if (entry.submenu) {
            if (Item* found = entry.submenu->findItem(item, flags, holder))
                return found;
        } else if (!(entry.flags & MF_SEPARATOR) && entry.id == item) {
            if (holder)
                *holder = this;
            return &entry;
        }
    }
    return nullptr;
}

const CMenu::Item* CMenu::findItem(UINT item, UINT flags) const
{
    // The cast selects the non-const overload; without it this function would call itself without
    // end.
    return const_cast<CMenu*>(this)->findItem(item, flags);
}

// A missing item and an item with empty text both give 0. The text comes back raw, with its &
// marks and the part after the tab.
int CMenu::GetMenuString(UINT item, std::string& text, UINT flags) const
{
    const Item* found = findItem(item, flags);
    text = found ? found->text : std::string();
    return static_cast<int>(text.size());
}

// The second argument carries both the new state and the MF_BYPOSITION lookup flag. The result is
// the old check bit, or -1 when no item is found.
UINT CMenu::CheckMenuItem(UINT item, UINT check)
{
    Item* found = findItem(item, check);
    if (found == nullptr)
        return static_cast<UINT>(-1);
    UINT previous = found->flags & MF_CHECKED;
    found->flags = (found->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable)
{
    Item* found = findItem(item, enable);
    if (found == nullptr)
        return static_cast<UINT>(-1);
    UINT previous = found->flags & (MF_GRAYED | MF_DISABLED);
    found->flags = (found->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const
{
    const Item* found = findItem(item, flags);
    // Callers should compare with -1 before testing bits, because -1 has every bit set.
    if (found == nullptr)
        return static_cast<UINT>(-1);
    return found->flags;
}

void CMenu::SetFont(const std::string& description)
{
    font_ = description;
    for (Item& item : items_)
        if (item.submenu)
            item.submenu->SetFont(description);
}

// Each item owns its submenu, so the submenus are copied recursively and the two trees share no
// items.
std::unique_ptr<CMenu> CMenu::copy() const
{
    auto made = std::make_unique<CMenu>();
    made->CreateMenu();
    for (const Item& item : items_)
        made->items_.push_back(
            {item.flags, item.id, item.text, item.submenu ? item.submenu->copy() : nullptr});
    return made;
}

// Handles one level only; deeper menus get their turn when they open. An item whose command no
// handler answers keeps the state it has.
void updateMenuItems(CMenu* menu, CWnd* owner)
{
    if (menu == nullptr || owner == nullptr)
        return;
    for (int position = 0; position < menu->GetMenuItemCount(); ++position) {
        UINT id = menu->GetMenuItemID(position);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        CCmdUI state(id);
        owner->OnCmdMsg(id, 0, &state);
        if (!state.handled)
            continue;
        menu->EnableMenuItem(position, MF_BYPOSITION | (state.enabled ? MF_ENABLED : MF_GRAYED));
        menu->CheckMenuItem(position, MF_BYPOSITION | (state.checked ? MF_CHECKED : MF_UNCHECKED));
        // This must come after the two calls above: ModifyMenu overwrites the flags, so the state
        // they have just set is read back and passed in.
        if (state.textSet)
            menu->ModifyMenu(position,
                             MF_BYPOSITION |
                                 (menu->GetMenuState(position, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED)),
                             id, state.text);
    }
}

// Adds a widget for each item to a menu bar or popup, going down into submenus. A null chosen
// makes items send their command straight to the owner; otherwise the id is written there, and the
// variable must live as long as the widgets.
void CMenu::fillShell(GtkWidget* shell, CWnd* owner, UINT* chosen)
{
    HWND ownerHandle = owner ? owner->GetSafeHwnd() : 0;
    for (size_t position = 0; position < items_.size(); ++position) {
        Item& item = items_[position];
        GtkWidget* widget = nullptr;
        if (item.flags & MF_SEPARATOR) {
            widget = gtk_separator_menu_item_new();
        } else {
            if (item.submenu)
                widget = GTK_WIDGET(g_object_new(submenuItemType(), nullptr));
            else
                widget = (item.flags & MF_CHECKED) ? gtk_check_menu_item_new() : gtk_menu_item_new();
            if ((item.flags & MF_CHECKED) && !item.submenu) {
                // GTK emits "activate" when the active state changes, so this has to happen before
                // the handler below is connected; otherwise building the menu would run the
                // command.
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
                gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget),
                                                      (item.flags & MF_RADIOCHECK) != 0);
            }
            GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
            GtkWidget* label = gtk_label_new_with_mnemonic(menuLabel(item.text).c_str());
            if (!font_.empty()) {
                PangoFontDescription* description = pango_font_description_from_string(font_.c_str());
                PangoAttrList* attributes = pango_attr_list_new();
                // The list takes over the attribute, which has its own copy of the description,
                // and the label takes its own reference to the list, so both locals can be
                // released here.
                pango_attr_list_insert(attributes, pango_attr_font_desc_new(description));
                gtk_label_set_attributes(GTK_LABEL(label), attributes);
                pango_attr_list_unref(attributes);
                pango_font_description_free(description);
            }
            gtk_label_set_xalign(GTK_LABEL(label), 0.f);
            gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
            // The text after the tab is only shown, at the right edge; no key is bound here.
            size_t tab = item.text.find('\t');
            if (tab != std::string::npos) {
                GtkWidget* keys = gtk_label_new(item.text.substr(tab + 1).c_str());
                gtk_style_context_add_class(gtk_widget_get_style_context(keys), "dim-label");
                gtk_box_pack_end(GTK_BOX(row), keys, FALSE, FALSE, 0);
            }
            gtk_container_add(GTK_CONTAINER(widget), row);
            gtk_widget_set_sensitive(widget, (item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
            g_object_set_data(G_OBJECT(widget), ownerKey, reinterpret_cast<gpointer>(ownerHandle));
            if (item.submenu) {
                CMenu* submenu = item.submenu.get();
                GtkWidget* popup = gtk_menu_new();
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), popup);
                if (submenu->font_.empty())
                    submenu->font_ = font_;  // a submenu added after SetFont
                submenu->fillShell(popup, owner, chosen);
                // What fillOpeningSubmenu needs later: the submenu's model and its index in the
                // parent, separators counted.
                g_object_set_data(G_OBJECT(widget), "norva-menu", submenu);
                g_object_set_data(G_OBJECT(widget), "norva-index", GUINT_TO_POINTER(position));
                g_object_set_data(G_OBJECT(widget), chosenKey, chosen);
            } else {
                g_object_set_data(G_OBJECT(widget), commandKey,
                                  GUINT_TO_POINTER(static_cast<guint>(item.id)));
                g_object_set_data(G_OBJECT(widget), chosenKey, chosen);
                g_signal_connect(
                    widget, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer) {
                        UINT id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(activated), commandKey));
                        auto* choice = static_cast<UINT*>(g_object_get_data(G_OBJECT(activated), chosenKey));
                        if (choice != nullptr) {
                            *choice = id;
                            return;
                        }
                        auto handle =
                            reinterpret_cast<HWND>(g_object_get_data(G_OBJECT(activated), ownerKey));
                        // The owner is stored as a handle and looked up at the moment of the
                        // click, so the command is dropped when the lookup finds no window.
                        if (CWnd* target = CWnd::FromHandle(handle))
                            target->WindowProc(WM_COMMAND, id, 0);
                    }),
                    nullptr);
            }
        }
        gtk_widget_show_all(widget);
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
    }
}

// Runs at each selection of an item with a submenu. If the model, the owner or the popup is not
// found, the widgets built earlier stay as they are.
void CMenu::fillOpeningSubmenu(GtkMenuItem* opening)
{
    auto* model = static_cast<CMenu*>(g_object_get_data(G_OBJECT(opening), "norva-menu"));
    auto handle = reinterpret_cast<HWND>(g_object_get_data(G_OBJECT(opening), ownerKey));
    auto* choice = static_cast<UINT*>(g_object_get_data(G_OBJECT(opening), chosenKey));
    UINT index = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(opening), "norva-index"));
    CWnd* target = CWnd::FromHandle(handle);
    GtkWidget* shown = gtk_menu_item_get_submenu(opening);
    if (model == nullptr || target == nullptr || shown == nullptr)
        return;
    // The order matters: the owner may add or remove items in answer to the message, the update
    // handlers then mark the items that are there, and only after that are the old widgets
    // replaced.
    target->WindowProc(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(model),
                       MAKELPARAM(static_cast<int>(index), 0));
    updateMenuItems(model, target);
    gtk_container_foreach(
        GTK_CONTAINER(shown), [](GtkWidget* child, gpointer) { gtk_widget_destroy(child); }, nullptr);
    model->fillShell(shown, target, choice);
}

GtkWidget* CMenu::buildMenuBar(CWnd* owner)
{
    GtkWidget* bar = gtk_menu_bar_new();
    fillShell(bar, owner, nullptr);
    return bar;
}

GtkWidget* CMenu::buildPopup(CWnd* owner, UINT* chosen)
{
    GtkWidget* popup = gtk_menu_new();
    fillShell(popup, owner, chosen);
    return popup;
}

// Shows the menu at a screen position and returns only once it has closed. With TPM_RETURNCMD the
// result is the chosen id, or 0 if nothing was chosen.
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* window, const CRect*)
{
    if (window == nullptr || window->widget() == nullptr)
        return FALSE;
    window->WindowProc(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(this), 0);
    updateMenuItems(this, window);
    UINT chosen = 0;
    GtkWidget* popup = buildPopup(window, &chosen);
    GtkWidget* top = gtk_widget_get_toplevel(window->widget());
    GdkWindow* anchor = gtk_widget_get_window(top);
    // The top-level window has no GDK window before it is realized, so there is nothing to place
    // the popup against.
    if (anchor == nullptr) {
        gtk_widget_destroy(popup);
        return FALSE;
    }
    // An own reference keeps the popup alive through the detach and destroy calls at the end.
    g_object_ref_sink(popup);
    gtk_menu_attach_to_widget(GTK_MENU(popup), top, nullptr);
    gint originX = 0, originY = 0;
    gdk_window_get_origin(anchor, &originX, &originY);
    // GTK wants the place relative to the anchor window: screen point 250, 140 with the window's
    // origin at 200, 100 gives 50, 40.
    GdkRectangle at{x - originX, y - originY, 1, 1};
    // The gravity names the corner of the menu that is put on the point, so right alignment uses
    // its top right corner and the menu extends to the left.
    GdkGravity gravity = (flags & TPM_RIGHTALIGN) ? GDK_GRAVITY_NORTH_EAST : GDK_GRAVITY_NORTH_WEST;
    if (flags & TPM_BOTTOMALIGN)
        gravity = (flags & TPM_RIGHTALIGN) ? GDK_GRAVITY_SOUTH_EAST : GDK_GRAVITY_SOUTH_WEST;
    PopupState state;
    gulong handler = g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                                          static_cast<PopupState*>(data)->done = true;
                                      }),
                                      &state);
    gtk_menu_popup_at_rect(GTK_MENU(popup), anchor, &at, GDK_GRAVITY_NORTH_WEST, gravity, nullptr);
    // A popup that did not appear will send no "deactivate", and the loop below would wait
    // forever.
    if (!gtk_widget_get_visible(popup) || quitPosted())
        state.done = true;
    {
        ModalLoop loop([popup] { gtk_menu_shell_deactivate(GTK_MENU_SHELL(popup)); });
        // The handler only sets a flag, so the dispatch that closes the menu can finish, and the
        // chosen item can store its id, before the loop ends.
        while (!state.done)
            g_main_context_iteration(nullptr, TRUE);
    }
    // The handler points to state on this stack frame, so it goes before the popup is torn down.
    g_signal_handler_disconnect(popup, handler);
    gtk_menu_detach(GTK_MENU(popup));
    gtk_widget_destroy(popup);
    g_object_unref(popup);
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen != 0 && !(flags & TPM_NONOTIFY))
        window->PostMessage(WM_COMMAND, chosen, 0);
    return TRUE;
}
