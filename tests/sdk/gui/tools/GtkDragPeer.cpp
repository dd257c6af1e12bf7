// Another program on the display for the window tests' drags, written with GTK 3 as file managers
// and hosts are:
//   gtk-drag-peer source <x> <y> <path>   a 120 x 120 window at (x, y) that drags the path out as
//                                          text/uri-list (copy) when pressed and moved
//   gtk-drag-peer target <x> <y>          a 200 x 200 window at (x, y) that takes text/uri-list
//                                          drops (copy)
// It prints one line per event on standard output: "ready" once the window is on screen, then
// for the source "end <action>" (copy, move or none) or "failed <result>" when the drag ends, and
// for the target "motion", "leave", "drop", "uri <uri>" per item received and "received". The
// source quits when its drag ended; the target runs until it is killed.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string gPath;
bool gMoved = false;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

const char* actionName(GdkDragAction action)
{
    return action == GDK_ACTION_COPY ? "copy" : action == GDK_ACTION_MOVE ? "move" : "none";
}

gboolean onMapped(GtkWidget*, GdkEvent*, gpointer)
{
    gdk_display_sync(gdk_display_get_default());
    say("ready");
    return FALSE;
}

void onDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer)
{
    gchar* uri = g_filename_to_uri(gPath.c_str(), nullptr, nullptr);
    gchar* uris[] = {uri, nullptr};
    gtk_selection_data_set_uris(data, uris);
    g_free(uri);
}

gboolean onFailed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer)
{
    say("failed " + std::to_string(int(result)));
    return TRUE;
}

void onEnd(GtkWidget*, GdkDragContext* context, gpointer)
{
    say(std::string("end ") + actionName(gdk_drag_context_get_selected_action(context)));
    gtk_main_quit();
}

gboolean onMotion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer)
{
    if (!gMoved)
        say("motion");
    gMoved = true;
    return FALSE;
}

void onLeave(GtkWidget*, GdkDragContext*, guint, gpointer)
{
    gMoved = false;
    say("leave");
}

gboolean onDrop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer)
{
    say("drop");
    return FALSE;
}

void onReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer)
{
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** uri = uris; *uri; ++uri)
            say(std::string("uri ") + *uri);
        g_strfreev(uris);
    }
    say("received");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (std::strcmp(argv[1], "source") != 0 && std::strcmp(argv[1], "target") != 0) ||
        (std::strcmp(argv[1], "source") == 0 && argc < 5)) {
        std::fprintf(stderr, "usage: gtk-drag-peer source <x> <y> <path> | target <x> <y>\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    const bool source = std::strcmp(argv[1], "source") == 0;
    const int size = source ? 120 : 200;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), size, size);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    GtkWidget* box = gtk_event_box_new();
    gtk_widget_set_size_request(box, size, size);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(onMapped), nullptr);

    GtkTargetEntry uriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
    if (source) {
        gPath = argv[4];
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uriList, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-data-get", G_CALLBACK(onDataGet), nullptr);
        g_signal_connect(box, "drag-failed", G_CALLBACK(onFailed), nullptr);
        g_signal_connect(box, "drag-end", G_CALLBACK(onEnd), nullptr);
    } else {
        gtk_drag_dest_set(box, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-motion", G_CALLBACK(onMotion), nullptr);
        g_signal_connect(box, "drag-leave", G_CALLBACK(onLeave), nullptr);
        g_signal_connect(box, "drag-drop", G_CALLBACK(onDrop), nullptr);
        g_signal_connect(box, "drag-data-received", G_CALLBACK(onReceived), nullptr);
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
