// Drives modal dialogs from inside their own loop: a script runs on the user-interface thread once
// the dialog is on screen, and dialogs a script opens (nested loops) are found by their caption.
#pragma once

#include "host/ui/App.h"
#include "host/ui/Controls.h"
#include "host/ui/Dialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace dialogtest {

// The dialog window with this caption that is on screen, else null.
inline CDialog* openDialog(const std::string& caption)
{
    CDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        const char* title = gtk_window_get_title(GTK_WINDOW(window));
        if (title != nullptr && caption == title && gtk_widget_get_mapped(window))
            found = dynamic_cast<CDialog*>(static_cast<CWnd*>(g_object_get_data(G_OBJECT(window), "norva-wnd")));
    }
    g_list_free(windows);
    return found;
}

// Runs `script` on the dialog with this caption as soon as it is on screen (polled every 20 ms,
// given up after 10 s, which ends the dialog with -2 so a broken path fails instead of hanging).
inline void whenOpen(const std::string& caption, std::function<void(CDialog&)> script)
{
    struct Pending
    {
        std::string caption;
        std::function<void(CDialog&)> script;
        int ticks = 0;
    };
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            CDialog* dialog = openDialog(pending->caption);
            if (dialog == nullptr) {
                if (++pending->ticks < 500)
                    return G_SOURCE_CONTINUE;
                ADD_FAILURE() << "no dialog \"" << pending->caption << "\" opened";
                delete pending;
                return G_SOURCE_REMOVE;
            }
            auto script = std::move(pending->script);
            delete pending;
            script(*dialog);
            return G_SOURCE_REMOVE;
        },
        new Pending{caption, std::move(script)});
}

// Runs a dialog modally with a script.
inline INT_PTR runModal(CDialog& dialog, std::function<void(CDialog&)> script)
{
    whenOpen(dialog.dialogTemplate().caption, std::move(script));
    return dialog.DoModal();
}

// A click as the user makes it: the button's own signal, so automatic boxes change their state and
// the dialog hears BN_CLICKED.
inline void click(CDialog& dialog, int id)
{
    CWnd* control = dialog.GetDlgItem(id);
    ASSERT_NE(control, nullptr) << "no control " << id;
    gtk_button_clicked(GTK_BUTTON(control->widget()));
}

inline int check(CDialog& dialog, int id)
{
    return dialog.control<CButton>(id)->GetCheck();
}

}  // namespace dialogtest
