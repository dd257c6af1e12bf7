// A GTK module for the program tests: every label a program shows is appended to the file named
// by $NORVA_LABEL_LOG, so a test can read the texts of message boxes it cannot select. With
// $NORVA_LABEL_CHANGES set, the later texts of shown labels are appended too (status panes). With
// $NORVA_DRAW_LOG set, each drawing of a top-level window appends a line to that file.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

void logLabel(GtkLabel* label)
{
    const char* path = std::getenv("NORVA_LABEL_LOG");
    if (path == nullptr)
        return;
    if (std::FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%s\n", gtk_label_get_text(label));
        std::fclose(log);
    }
}

void onLabelChanged(GObject* object, GParamSpec*, gpointer)
{
    logLabel(GTK_LABEL(object));
}

// GTK emits a widget's "draw" only when a handler is connected: the module connects one to each
// top-level window it sees mapped.
gboolean onWindowDraw(GtkWidget* window, cairo_t*, gpointer)
{
    if (const char* path = std::getenv("NORVA_DRAW_LOG"))
        if (std::FILE* log = std::fopen(path, "a")) {
            const char* title = gtk_window_get_title(GTK_WINDOW(window));
            std::fprintf(log, "%s\n", title != nullptr ? title : "");
            std::fclose(log);
        }
    return FALSE;
}

gboolean onMap(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_WINDOW(object) && std::getenv("NORVA_DRAW_LOG") != nullptr &&
        g_object_get_data(object, "norva-draw-log") == nullptr) {
        g_object_set_data(object, "norva-draw-log", object);
        g_signal_connect(object, "draw", G_CALLBACK(onWindowDraw), nullptr);
    }
    if (!GTK_IS_LABEL(object))
        return TRUE;
    logLabel(GTK_LABEL(object));
    if (std::getenv("NORVA_LABEL_CHANGES") != nullptr &&
        g_object_get_data(object, "norva-label-log") == nullptr) {
        g_object_set_data(object, "norva-label-log", object);
        g_signal_connect(object, "notify::label", G_CALLBACK(onLabelChanged), nullptr);
    }
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***)
{
    // The widget class makes its signals when it is first used.
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, onMap, nullptr, nullptr);
}
