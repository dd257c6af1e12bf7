// A Pane window's controls as ATK objects: the window's surface is a GtkFixed of its own type
// whose accessible lists the native children first and then one object per control, with the
// control's name, description, value, states, bounds and focus, and answers hit tests.
#include "host/Pane/Button.h"
#include "host/Pane/DropDownMenu.h"
#include "host/Pane/Text.h"
#include "host/Pane/Wnd.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace {

// The surface widget and its accessible.
struct NorvaPaneSurface
{
    // GObject casts between a type and its parent by reinterpreting the pointer, so the parent
    // instance has to be the first member here and in the structs below.
    GtkFixed parent;
};
struct NorvaPaneSurfaceClass
{
    GtkFixedClass parent;
};
struct NorvaPaneSurfaceAccessible
{
    // GTK wants a widget class's accessible type to derive from the one its parent class uses,
    // hence the container accessible as the base for a GtkFixed.
    GtkContainerAccessible parent;
};
struct NorvaPaneSurfaceAccessibleClass
{
    GtkContainerAccessibleClass parent;
};
// One control: its window (by handle, so a closed window answers nothing) and its index.
struct NorvaPaneControlAccessible
{
    AtkObject parent;
    HWND window;
    // Position in the window's control list, counted from 0 without the native children. It is
    // looked up again on each call, so no Control pointer is kept here.
    int index;
};
struct NorvaPaneControlAccessibleClass
{
    AtkObjectClass parent;
};

GType paneSurfaceAccessibleType();
GType paneControlAccessibleType();
// The interface initialisers are named in the type macros below, ahead of their definitions.
void paneSurfaceAccessibleComponentInit(AtkComponentIface* iface);
void paneControlComponentInit(AtkComponentIface* iface);
void paneControlValueInit(AtkValueIface* iface);

// Each macro defines the type's get_type function, which registers the type on first use, and a
// parent_class pointer. The surface's accessible calls GTK's own child functions through that
// pointer.
G_DEFINE_TYPE(NorvaPaneSurface, norva_pane_surface, GTK_TYPE_FIXED)
G_DEFINE_TYPE_WITH_CODE(NorvaPaneSurfaceAccessible, norva_pane_surface_accessible,
                        GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, paneSurfaceAccessibleComponentInit))
G_DEFINE_TYPE_WITH_CODE(NorvaPaneControlAccessible, norva_pane_control_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, paneControlComponentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, paneControlValueInit))

GType paneSurfaceAccessibleType()
{
    return norva_pane_surface_accessible_get_type();
}

GType paneControlAccessibleType()
{
    return norva_pane_control_accessible_get_type();
}

Pane::Wnd* windowOfWidget(GtkWidget* widget)
{
    if (widget == nullptr)
        return nullptr;
    // The stored pointer is untyped, so it must have been stored as a CWnd* for this cast to hold.
    // The dynamic_cast then gives null for a window that is not a Pane one, and for a widget with
    // no window attached.
    return dynamic_cast<Pane::Wnd*>(static_cast<CWnd*>(g_object_get_data(G_OBJECT(widget), "norva-wnd")));
}

Pane::Wnd* windowOfSurface(AtkObject* accessible)
{
    // GTK answers null once the accessible has lost its widget, and windowOfWidget passes that on.
    return windowOfWidget(gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)));
}

NorvaPaneControlAccessible* controlAccessible(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, paneControlAccessibleType(), NorvaPaneControlAccessible);
}

// The control's window and its child id; null when the window or the control is gone.
Pane::Wnd* windowOfControl(gpointer object, int& childId)
{
    NorvaPaneControlAccessible* self = controlAccessible(object);
    auto* window = dynamic_cast<Pane::Wnd*>(CWnd::FromHandle(self->window));
    // The id is worked out on every call because the number of native children can change while
    // the object lives. With 2 native children, index 1 is id 4.
    childId = window != nullptr ? window->GetNativeChildCount() + 1 + self->index : 0;
    // A non-null answer also promises that AccControl(childId) is not null at that moment. The
    // callers below use the control without testing it again.
    return window != nullptr && window->AccControl(childId) != nullptr ? window : nullptr;
}

// Where the window's top-level window begins on the screen (ATK's window coordinates).
CPoint toplevelOrigin(CWnd* window)
{
    CWnd* top = window;
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    // The origin is that of the top-level window's client area, not of its frame.
    CPoint origin(0, 0);
    top->ClientToScreen(&origin);
    return origin;
}

// Makes a new object on each call, so asking twice for the same control gives two objects. The
// reference from g_object_new passes to the caller, as ATK's ref_child requires.
AtkObject* newControlAccessible(AtkObject* surface, Pane::Wnd* window, int index)
{
    auto* made = static_cast<NorvaPaneControlAccessible*>(g_object_new(paneControlAccessibleType(), nullptr));
    made->window = window->GetSafeHwnd();
    made->index = index;
    AtkObject* object = ATK_OBJECT(made);
    atk_object_set_parent(object, surface);
    Pane::Control* control = window->AccControl(window->GetNativeChildCount() + 1 + index);
    // The first matching class decides the role. A control of none of these classes, or a null
    // one, keeps ATK_ROLE_UNKNOWN.
    AtkRole role = ATK_ROLE_UNKNOWN;
    if (dynamic_cast<Pane::Button*>(control) != nullptr)
        role = ATK_ROLE_PUSH_BUTTON;
    else if (dynamic_cast<Pane::DropDownMenu*>(control) != nullptr)
        role = ATK_ROLE_COMBO_BOX;
    else if (dynamic_cast<Pane::Text*>(control) != nullptr)
        role = ATK_ROLE_LABEL;
    atk_object_set_role(object, role);
    return object;
}

// The surface: its own children, then the controls.

void norva_pane_surface_class_init(NorvaPaneSurfaceClass* type)
{
    // From here on GTK creates this accessible for every surface widget, which is how the child
    // functions below come to be called.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(type), paneSurfaceAccessibleType());
}

void norva_pane_surface_init(NorvaPaneSurface*) {}

// Native children are counted by GTK and the controls by the window: 2 widgets and 3 controls make
// 5. When the window is gone, only GTK's count is left.
gint surfaceChildCount(AtkObject* accessible)
{
    const gint native =
        ATK_OBJECT_CLASS(norva_pane_surface_accessible_parent_class)->get_n_children(accessible);
    Pane::Wnd* window = windowOfSurface(accessible);
    return native + (window != nullptr ? window->AccChildCount() - window->GetNativeChildCount() : 0);
}

AtkObject* surfaceChild(AtkObject* accessible, gint index)
{
    const gint native =
        ATK_OBJECT_CLASS(norva_pane_surface_accessible_parent_class)->get_n_children(accessible);
    // Indexes below GTK's own count go to the container accessible. With 2 native children, index
    // 2 is the first control and becomes index 0 in the control list.
    if (index < native)
        return ATK_OBJECT_CLASS(norva_pane_surface_accessible_parent_class)->ref_child(accessible, index);
    Pane::Wnd* window = windowOfSurface(accessible);
    if (window == nullptr || index >= surfaceChildCount(accessible))
        return nullptr;
    return newControlAccessible(accessible, window, index - native);
}

void norva_pane_surface_accessible_class_init(NorvaPaneSurfaceAccessibleClass* type)
{
    AtkObjectClass* object = ATK_OBJECT_CLASS(type);
    object->get_n_children = surfaceChildCount;
    object->ref_child = surfaceChild;
}

void norva_pane_surface_accessible_init(NorvaPaneSurfaceAccessible*) {}

AtkObject* surfaceChildAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coords)
{
    AtkObject* accessible = ATK_OBJECT(component);
    Pane::Wnd* window = windowOfSurface(accessible);
    if (window == nullptr)
        return nullptr;
    CPoint screen(x, y);
    // AccHitTest wants screen coordinates, so other points are shifted by the top-level origin.
    // With the origin at (100, 50), point (10, 20) becomes (110, 70).
    if (coords != ATK_XY_SCREEN) {
        const CPoint origin = toplevelOrigin(window);
        screen = CPoint(x + origin.x, y + origin.y);
    }
    int childId = 0;
    // Child id 0 is the window itself, for which there is no child object to return.
    if (window->AccHitTest(screen, childId) != Pane::Wnd::kAccOk || childId == 0)
        return nullptr;
    const gint native =
        ATK_OBJECT_CLASS(norva_pane_surface_accessible_parent_class)->get_n_children(accessible);
    // The id follows the window's count of native children while the object comes from GTK's list,
    // so the index is checked against GTK's count too. Child ids start at 1 and ATK indexes at 0.
    if (childId <= window->GetNativeChildCount())
        return childId - 1 < native ? atk_object_ref_accessible_child(accessible, childId - 1) : nullptr;
    return newControlAccessible(accessible, window, childId - window->GetNativeChildCount() - 1);
}

void paneSurfaceAccessibleComponentInit(AtkComponentIface* iface)
{
    // Copying the inherited table keeps the container's other component functions. The copy has to
    // come before the assignment, or it would overwrite the new hit test.
    auto* inherited = static_cast<AtkComponentIface*>(g_type_interface_peek_parent(iface));
    *iface = *inherited;
    iface->ref_accessible_at_point = surfaceChildAtPoint;
}

// A control.

const gchar* controlText(AtkObject* object, Pane::Wnd::AccText what, const char* key)
{
    int childId = 0;
    Pane::Wnd* window = windowOfControl(object, childId);
    // Stays empty when the window or control is gone, so the caller gets an empty string and not
    // null.
    std::string text;
    if (window != nullptr)
        window->AccGetText(childId, what, text);
    // The text lives with the object until it is asked again.
    g_object_set_data_full(G_OBJECT(object), key, g_strdup(text.c_str()), g_free);
    // The object owns the returned string. Asking again under the same key frees the earlier one,
    // so each kind of text needs its own key, or reading the description would free a name still
    // in use.
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(object), key));
}

const gchar* controlName(AtkObject* object)
{
    return controlText(object, Pane::Wnd::AccText::Name, "norva-name");
}

const gchar* controlDescription(AtkObject* object)
{
    return controlText(object, Pane::Wnd::AccText::Description, "norva-description");
}

// The inverse of surfaceChild: with 2 native children, control index 1 answers 3, and surfaceChild
// turns 3 back into 1. Both must use GTK's count for this to hold.
gint controlIndexInParent(AtkObject* object)
{
    AtkObject* parent = atk_object_get_parent(object);
    const gint native =
        parent != nullptr
            ? ATK_OBJECT_CLASS(norva_pane_surface_accessible_parent_class)->get_n_children(parent)
            : 0;
    return native + controlAccessible(object)->index;
}

AtkStateSet* controlStates(AtkObject* object)
{
    // The caller receives this new set and its reference on both return paths.
    AtkStateSet* states = atk_state_set_new();
    int childId = 0;
    Pane::Wnd* window = windowOfControl(object, childId);
    std::uint32_t state = 0;
    if (window == nullptr || window->AccGetState(childId, state) != Pane::Wnd::kAccOk) {
        // An object can outlive its window or control, and this state tells the client to stop
        // using it.
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    const Pane::Control* control = window->AccControl(childId);
    // AccGetState has no flag for being enabled, so the control itself is asked.
    if (control->IsEnabled()) {
        atk_state_set_add_state(states, ATK_STATE_ENABLED);
        atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
    }
    // The window reports invisibility while ATK wants visibility, so this flag is inverted here
    // and left out of the table below.
    if (!(state & Pane::Wnd::kStateInvisible)) {
        atk_state_set_add_state(states, ATK_STATE_VISIBLE);
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    }
    const std::pair<std::uint32_t, AtkStateType> kinds[] = {
        {Pane::Wnd::kStateFocusable, ATK_STATE_FOCUSABLE},
        {Pane::Wnd::kStateFocused, ATK_STATE_FOCUSED},
        {Pane::Wnd::kStateChecked, ATK_STATE_CHECKED},
        {Pane::Wnd::kStateSelectable, ATK_STATE_SELECTABLE},
        {Pane::Wnd::kStateSelected, ATK_STATE_SELECTED},
        {Pane::Wnd::kStateAnimated, ATK_STATE_ANIMATED},
    };
    for (const auto& [flag, kind] : kinds)
        if (state & flag)
            atk_state_set_add_state(states, kind);
    return states;
}

void norva_pane_control_accessible_class_init(NorvaPaneControlAccessibleClass* type)
{
    AtkObjectClass* object = ATK_OBJECT_CLASS(type);
    object->get_name = controlName;
    object->get_description = controlDescription;
    object->get_index_in_parent = controlIndexInParent;
    object->ref_state_set = controlStates;
}

void norva_pane_control_accessible_init(NorvaPaneControlAccessible* self)
{
    self->window = 0;
    // Until newControlAccessible fills it in, the object names no control: index -1 gives the id
    // of the last native child, or 0 without any, and AccControl answers null for both.
    self->index = -1;
}

void controlExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords)
{
    *x = *y = *width = *height = 0;
    int childId = 0;
    Pane::Wnd* window = windowOfControl(component, childId);
    CRect screen;
    if (window == nullptr || window->AccLocation(childId, screen) != Pane::Wnd::kAccOk)
        return;
    // The reverse of the shift in surfaceChildAtPoint: with the origin at (100, 50), screen corner
    // (110, 70) is reported as (10, 20). If the control is gone, the zeros set at the start
    // remain.
    if (coords != ATK_XY_SCREEN) {
        const CPoint origin = toplevelOrigin(window);
        screen.OffsetRect(-origin.x, -origin.y);
    }
    *x = screen.left;
    *y = screen.top;
    *width = screen.Width();
    *height = screen.Height();
}

gboolean controlGrabFocus(AtkComponent* component)
{
    int childId = 0;
    Pane::Wnd* window = windowOfControl(component, childId);
    // AccSelect gives kAccOk in any case, so it is windowOfControl that makes this false for a
    // missing control. TRUE means the request was passed on, not that the control holds the focus.
    return window != nullptr && window->AccSelect(1, childId) == Pane::Wnd::kAccOk;
}

void paneControlComponentInit(AtkComponentIface* iface)
{
    iface->get_extents = controlExtents;
    iface->grab_focus = controlGrabFocus;
}

// Either output pointer may be null and is then skipped. The text is a copy the caller must
// release with g_free. A missing control gives 0.0 and an empty string.
void controlValueAndText(AtkValue* value, gdouble* number, gchar** text)
{
    int childId = 0;
    Pane::Wnd* window = windowOfControl(value, childId);
    std::string shown;
    if (window != nullptr)
        window->AccGetText(childId, Pane::Wnd::AccText::Value, shown);
    if (number != nullptr)
        *number = window != nullptr ? window->AccControl(childId)->GetValue() : 0.0;
    if (text != nullptr)
        *text = g_strdup(shown.c_str());
}

void paneControlValueInit(AtkValueIface* iface)
{
    iface->get_value_and_text = controlValueAndText;
}

}  // namespace

namespace Pane {

GtkWidget* Wnd::newContainer()
{
    // Creating the surface by its own type, not as a plain GtkFixed, is what attaches the
    // accessible above and so exposes the controls.
    return GTK_WIDGET(g_object_new(norva_pane_surface_get_type(), nullptr));
}

}  // namespace Pane
