// Drives modal dialogs from inside their own loop: a script runs on the user-interface thread once
// the dialog is on screen, and dialogs a script opens (nested loops) are found by their caption.
#pragma once

#include "host/ui/App.h"
#include "host/ui/Controls.h"
#include "host/ui/Dialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace dialogtest {

// The last mapped top-level window that `wanted` accepts, else null.
inline GtkWidget* findTopLevel(const std::function<bool(GtkWidget*)>& wanted)
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
        if (gtk_widget_get_mapped(GTK_WIDGET(item->data)) && wanted(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    g_list_free(windows);
    return found;
}

// The dialog window with this caption that is on screen, else null.
inline CDialog* openDialog(const std::string& caption)
{
    GtkWidget* window = findTopLevel([&](GtkWidget* candidate) {
        const char* title = gtk_window_get_title(GTK_WINDOW(candidate));
        return title != nullptr && caption == title;
    });
    return window == nullptr
               ? nullptr
               : dynamic_cast<CDialog*>(static_cast<CWnd*>(g_object_get_data(G_OBJECT(window), "norva-wnd")));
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

// Chooses a line of a combo box as the user does: the dialog hears CBN_SELCHANGE.
inline void choose(CDialog& dialog, int id, int line)
{
    gtk_combo_box_set_active(GTK_COMBO_BOX(dialog.GetDlgItem(id)->widget()), line);
}

// The lines of a combo box, and the text it shows.
inline std::vector<std::string> comboLines(CDialog& dialog, int id)
{
    auto* list = dialog.control<CComboBox>(id);
    std::vector<std::string> texts;
    for (int index = 0; index < list->GetCount(); ++index) {
        std::string text;
        list->GetLBText(index, text);
        texts.push_back(text);
    }
    return texts;
}

inline std::string comboText(CDialog& dialog, int id)
{
    return dialog.control<CComboBox>(id)->GetWindowText();
}

inline int check(CDialog& dialog, int id)
{
    return dialog.control<CButton>(id)->GetCheck();
}

// Accepts the next message dialog the toolkit shows within a second (the chooser's question
// before it replaces a file).
inline void confirmNextQuestion()
{
    auto* ticks = new int(0);
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* ticks = static_cast<int*>(data);
            GtkWidget* question =
                findTopLevel([](GtkWidget* window) { return GTK_IS_MESSAGE_DIALOG(window); });
            if (question == nullptr && ++*ticks < 50)
                return G_SOURCE_CONTINUE;
            delete ticks;
            if (question != nullptr)
                gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
            return G_SOURCE_REMOVE;
        },
        ticks);
}

// A message dialog as it was on screen: its caption and the text of its shown labels, a line each.
struct ShownMessage
{
    bool shown = false;
    std::string caption;
    std::string text;
};

// Reads the next message dialog the toolkit shows within ten seconds into `message` (kept alive by
// the caller until the dialog that shows it has returned) and closes it with its first answer.
inline void whenMessageShows(ShownMessage& message)
{
    struct Pending
    {
        ShownMessage* message;
        int ticks = 0;
    };
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            GtkWidget* dialog = findTopLevel([](GtkWidget* window) { return GTK_IS_MESSAGE_DIALOG(window); });
            if (dialog == nullptr && ++pending->ticks < 500)
                return G_SOURCE_CONTINUE;
            if (dialog != nullptr) {
                ShownMessage& message = *pending->message;
                message.shown = true;
                const char* caption = gtk_window_get_title(GTK_WINDOW(dialog));
                message.caption = caption ? caption : "";
                GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
                GList* children = gtk_container_get_children(GTK_CONTAINER(area));
                for (GList* item = children; item != nullptr; item = item->next)
                    if (GTK_IS_LABEL(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                        message.text += std::string(gtk_label_get_text(GTK_LABEL(item->data))) + "\n";
                g_list_free(children);
                gtk_dialog_response(GTK_DIALOG(dialog), IDOK);
            }
            delete pending;
            return G_SOURCE_REMOVE;
        },
        new Pending{&message});
}

// Answers the next file chooser with a path (the chooser's own accept, so the dialog reads the
// path as it does from the user). The chooser takes a name given to it while it reads the folder,
// so the answer waits until the chooser reports the path.
inline void whenFileChooserOpens(const std::string& path)
{
    struct Pending
    {
        std::string path;
        bool given = false;
        int ticks = 0;
    };
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            GtkWidget* chooser =
                findTopLevel([](GtkWidget* window) { return GTK_IS_FILE_CHOOSER_DIALOG(window); });
            if (++pending->ticks > 500) {
                ADD_FAILURE() << "no file chooser took " << pending->path;
                if (chooser != nullptr)
                    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
                delete pending;
                return G_SOURCE_REMOVE;
            }
            if (chooser == nullptr)
                return G_SOURCE_CONTINUE;
            GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
            const std::string& path = pending->path;
            const size_t slash = path.rfind('/');
            if (!pending->given) {
                pending->given = true;
                if (gtk_file_chooser_get_action(files) == GTK_FILE_CHOOSER_ACTION_SAVE) {
                    gtk_file_chooser_set_current_folder(files, path.substr(0, slash).c_str());
                    gtk_file_chooser_set_current_name(files, path.substr(slash + 1).c_str());
                } else {
                    gtk_file_chooser_set_filename(files, path.c_str());
                }
            }
            gchar* chosen = gtk_file_chooser_get_filename(files);
            const bool ready = chosen != nullptr && path == chosen;
            g_free(chosen);
            if (!ready)
                return G_SOURCE_CONTINUE;
            delete pending;
            if (gtk_file_chooser_get_action(files) == GTK_FILE_CHOOSER_ACTION_SAVE)
                confirmNextQuestion();  // replacing an existing file
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
            return G_SOURCE_REMOVE;
        },
        new Pending{path});
}

// Runs a shell command (xdotool) on a thread of its own and, once it ended, `then` on the
// user-interface thread.
inline void runThen(const std::string& command, std::function<void(int status)> then)
{
    struct Job
    {
        std::thread worker;
        std::atomic<bool> done{false};
        int status = -1;
        std::function<void(int)> then;
    };
    auto* job = new Job;
    job->then = std::move(then);
    job->worker = std::thread([job, command] {
        job->status = std::system(command.c_str());
        job->done = true;
    });
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            if (!job->done)
                return G_SOURCE_CONTINUE;
            job->worker.join();
            auto then = std::move(job->then);
            const int status = job->status;
            delete job;
            then(status);
            return G_SOURCE_REMOVE;
        },
        job);
}

// "x y" of a point of a child window in its top-level window, for xdotool's --window moves.
inline std::string pointInWindow(const CWnd& child, const CWnd& topLevel, int x, int y)
{
    gint wx = 0, wy = 0;
    gtk_widget_translate_coordinates(child.widget(), topLevel.widget(), x, y, &wx, &wy);
    return std::to_string(wx) + " " + std::to_string(wy);
}

}  // namespace dialogtest
