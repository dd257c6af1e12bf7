/*
 * Wraps GTK's dialogs, cursors and clipboard in Windows-style calls that answer ID codes, COLORREF
 * values and strings. Calls that need GTK run initializeUi first and give a cancel or failure
 * answer without a display. Dialogs get a top-level parent from topLevelOf, run through runModal
 * so that a posted quit can end them, and are destroyed once their result is read. The wait cursor
 * objects share one nesting counter, so the cursor is cleared only when the last of them ends.
 */
#include "host/ui/CommonDialogs.h"

#include "host/ui/App.h"
#include "host/ui/Wnd.h"
#include "platform/Shell.h"

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Falls back to the main window, then climbs to the outermost parent. The answer is null when that
// window has no widget or its widget is not a GtkWindow; the dialog then opens without a transient
// parent.
GtkWindow* topLevelOf(CWnd* owner)
{
    if (owner == nullptr)
        owner = AfxGetMainWnd();
    while (owner != nullptr && owner->GetParent() != nullptr)
        owner = owner->GetParent();
    if (owner == nullptr || owner->widget() == nullptr || !GTK_IS_WINDOW(owner->widget()))
        return nullptr;
    return GTK_WINDOW(owner->widget());
}

// The answers double as GTK response ids and must be positive, because GTK's own responses are
// negative and MessageBox tells the two apart by sign.
struct ButtonSet
{
    std::vector<std::pair<const char*, int>> buttons;
    int closeAnswer;
};

ButtonSet buttonsOf(UINT type)
{
    // The low four bits hold the button kind and the next four the icon: MB_YESNO | MB_ICONWARNING
    // is 0x34, so 4 selects the buttons here and 0x30 the icon in messageTypeOf. An unknown kind
    // gets a single OK.
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return {{{"OK", IDOK}, {"Cancel", IDCANCEL}}, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {{{"_Abort", IDABORT}, {"_Retry", IDRETRY}, {"_Ignore", IDIGNORE}}, IDABORT};
    case MB_YESNOCANCEL:
        return {{{"_Yes", IDYES}, {"_No", IDNO}, {"Cancel", IDCANCEL}}, IDCANCEL};
    case MB_YESNO:
        return {{{"_Yes", IDYES}, {"_No", IDNO}}, IDNO};
    case MB_RETRYCANCEL:
        return {{{"_Retry", IDRETRY}, {"Cancel", IDCANCEL}}, IDCANCEL};
    default:
        return {{{"OK", IDOK}}, IDOK};
    }
}

GtkMessageType messageTypeOf(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION:
        return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING:
        return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
        return GTK_MESSAGE_INFO;
    default:
        return GTK_MESSAGE_OTHER;
    }
}

// A GTK dialog's own modal loop; a posted quit answers it as closing its window would.
int runModal(GtkDialog* dialog)
{
    if (quitPosted())
        return GTK_RESPONSE_DELETE_EVENT;
    // The callback holds the raw dialog pointer, so callers destroy the dialog only after this
    // function has returned and the registration has ended.
    ModalLoop loop([dialog] { gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT); });
    return gtk_dialog_run(dialog);
}

}  // namespace

int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type)
{
    if (!initializeUi())
        return buttonsOf(type).closeAnswer;
    ButtonSet set = buttonsOf(type);
    // The text goes in as an argument of "%s", so a percent sign in it is shown and not read as a
    // format.
    GtkWidget* dialog = gtk_message_dialog_new(topLevelOf(owner), GTK_DIALOG_MODAL, messageTypeOf(type),
                                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    for (auto [label, answer] : set.buttons)
        gtk_dialog_add_button(GTK_DIALOG(dialog), label, answer);
    size_t defaultButton = (type & MB_DEFBUTTON2) ? 1 : 0;
    // MB_DEFBUTTON2 on a box with one button would index past the end; no default is set then.
    if (defaultButton < set.buttons.size())
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), set.buttons[defaultButton].second);
    int response = runModal(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Escape or closing the window gives a negative response, which becomes the kind's
    // closeAnswer: IDNO for MB_YESNO, IDABORT for MB_ABORTRETRYIGNORE.
    return response > 0 ? response : set.closeAnswer;
}

int AfxMessageBox(const std::string& text, UINT type)
{
    CWinApp* app = AfxGetApp();
    return MessageBox(nullptr, text, app ? app->m_pszAppName : std::string(), type);
}

std::vector<FileFilter> parseFileFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= keeps the empty part after a final bar. "Banks|*.fxb||" splits into "Banks", "*.fxb",
    // "" and "", and the pair loop below stops at the empty name with one filter made. A last name
    // without patterns is dropped.
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos)
            bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<FileFilter> filters;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;  // "||" ends the list
        FileFilter entry{parts[i], {}};
        size_t from = 0;
        const std::string& patterns = parts[i + 1];
        while (from <= patterns.size()) {
            size_t semicolon = patterns.find(';', from);
            if (semicolon == std::string::npos)
                semicolon = patterns.size();
            std::string pattern = patterns.substr(from, semicolon - from);
            // Spaces around a pattern are trimmed and blank ones skipped, so "*.wav; *.aif;"
            // yields two patterns.
            size_t first = pattern.find_first_not_of(' ');
            if (first != std::string::npos)
                entry.patterns.push_back(pattern.substr(first, pattern.find_last_not_of(' ') - first + 1));
            from = semicolon + 1;
        }
        filters.push_back(std::move(entry));
    }
    return filters;
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : open_(openFileDialog != 0), defaultExtension_(defaultExtension ? defaultExtension : ""),
      path_(fileName ? fileName : ""), flags_(flags), filters_(parseFileFilter(filter ? filter : "")),
      parent_(parent)
{}

// Shows the chooser again until a choice passes the checks or the user cancels. path_ and paths_
// change only on acceptance, so after a cancel GetPathName still answers the earlier value.
INT_PTR CFileDialog::DoModal()
{
    if (!initializeUi())
        return IDCANCEL;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        m_title.empty() ? (open_ ? "Open" : "Save As") : m_title.c_str(), topLevelOf(parent_),
        open_ ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
        open_ ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, (flags_ & OFN_OVERWRITEPROMPT) != 0);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    for (const FileFilter& entry : filters_) {
        GtkFileFilter* gtkFilter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtkFilter, entry.name.c_str());
        for (const std::string& pattern : entry.patterns) {
            // Patterns match without case, as the file system the filters were written for does.
            std::string folded;
            for (char c : pattern) {
                if (g_ascii_isalpha(c)) {
                    folded += '[';
                    folded += g_ascii_tolower(c);
                    folded += g_ascii_toupper(c);
                    folded += ']';
                } else {
                    folded += c;
                }
            }
            // "*.fxb" is passed as "*.[fF][xX][bB]". "*.*" becomes "*", because GTK's pattern
            // would demand a dot and hide names without an extension.
            gtk_file_filter_add_pattern(gtkFilter, pattern == "*.*" ? "*" : folded.c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtkFilter);
    }
    if (!m_initialDir.empty())
        gtk_file_chooser_set_current_folder(chooser, m_initialDir.c_str());
    // Comes after the initial folder, so a full path can move the chooser to its own folder. A
    // bare name is only a suggestion for saving; GTK accepts gtk_file_chooser_set_current_name
    // only in save mode.
    if (!path_.empty()) {
        if (path_.find('/') != std::string::npos)
            gtk_file_chooser_set_filename(chooser, path_.c_str());
        else if (!open_)
            gtk_file_chooser_set_current_name(chooser, path_.c_str());
    }
    const bool several = open_ && (flags_ & OFN_ALLOWMULTISELECT) != 0;
    gtk_file_chooser_set_select_multiple(chooser, several);
    INT_PTR result = IDCANCEL;
    while (runModal(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        std::vector<std::string> chosen;
        // The list and its strings belong to the caller, so they are copied and then freed.
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = names; item != nullptr; item = item->next)
            chosen.emplace_back(static_cast<const char*>(item->data));
        g_slist_free_full(names, g_free);
        if (chosen.empty())
            continue;
        if (several) {
            const auto missing = std::find_if(chosen.begin(), chosen.end(), [](const std::string& path) {
                struct stat info
                {};
                return ::stat(path.c_str(), &info) != 0;
            });
            // One missing file rejects the whole selection, and the warning names the first such
            // file.
            if ((flags_ & OFN_FILEMUSTEXIST) && missing != chosen.end()) {
                MessageBox(nullptr, *missing + "\nFile not found.\nCheck the file name and try again.",
                           m_title, MB_OK | MB_ICONWARNING);
                continue;
            }
            paths_ = std::move(chosen);
            path_ = paths_.front();
            result = IDOK;
            break;
        }
        std::string path = chosen.front();
        // A name typed without extension gets the default one when saving.
        std::string name = path.substr(path.rfind('/') + 1);
        // Only the last path component is tested for a dot: with "wav" as default, "/v1.2/take"
        // becomes "/v1.2/take.wav", while "take.1" stays as typed.
        if (!open_ && !defaultExtension_.empty() && name.find('.') == std::string::npos)
            path += "." + defaultExtension_;
        struct stat info
        {};
        bool exists = ::stat(path.c_str(), &info) == 0;
        if (open_ && (flags_ & OFN_FILEMUSTEXIST) && !exists) {
            MessageBox(nullptr, path + "\nFile not found.\nCheck the file name and try again.", m_title,
                       MB_OK | MB_ICONWARNING);
            continue;
        }
        path_ = path;
        paths_ = {path};
        result = IDOK;
        break;
    }
    gtk_widget_destroy(dialog);
    return result;
}

std::string CFileDialog::GetFileName() const
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    return path_.substr(path_.rfind('/') + 1);
}

std::string CFileDialog::GetFileExt() const
{
    std::string name = GetFileName();
    size_t dot = name.rfind('.');
    // The part after the last dot, without the dot: "a.tar.gz" gives "gz".
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::optional<std::string> chooseFolder(CWnd* owner, const std::string& title, const std::string& start)
{
    if (!initializeUi())
        return std::nullopt;
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title.c_str(), topLevelOf(owner), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    if (!start.empty())
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
    std::optional<std::string> chosen;
    if (runModal(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        // GTK gives null for a folder that has no local path; the result then stays empty, as
        // after a cancel.
        if (folder != nullptr)
            chosen = folder;
        g_free(folder);
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

CColorDialog::CColorDialog(COLORREF initial, DWORD, CWnd* parent) : color_(initial), parent_(parent) {}

INT_PTR CColorDialog::DoModal()
{
    if (!initializeUi())
        return IDCANCEL;
    GtkWidget* dialog = gtk_color_chooser_dialog_new("Color", topLevelOf(parent_));
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(dialog), FALSE);
    GdkRGBA rgba{GetRValue(color_) / 255., GetGValue(color_) / 255., GetBValue(color_) / 255., 1.};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
    INT_PTR result = IDCANCEL;
    if (runModal(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
        // Adding 0.5 rounds to the nearest step, so a channel that went in as 128 / 255 comes back
        // as 128 even if the product falls just below it. color_ is written only on OK.
        color_ = RGB(static_cast<int>(rgba.red * 255 + 0.5), static_cast<int>(rgba.green * 255 + 0.5),
                     static_cast<int>(rgba.blue * 255 + 0.5));
        result = IDOK;
    }
    gtk_widget_destroy(dialog);
    return result;
}

namespace {

// Number of live CWaitCursor objects. It is a plain int without a lock, so they belong on the
// interface thread.
int waitDepth = 0;

void setCursorOnAll(const char* name)
{
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        // A window that is not realized has no GdkWindow yet and is skipped.
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(item->data));
        if (window == nullptr)
            continue;
        GdkCursor* cursor = name ? gdk_cursor_new_from_name(gdk_window_get_display(window), name) : nullptr;
        gdk_window_set_cursor(window, cursor);
        if (cursor != nullptr)
            g_object_unref(cursor);
    }
    g_list_free(windows);
    // The caller is about to be busy and may not return to the main loop soon, so the cursor
    // requests are sent to the display now.
    gdk_display_flush(gdk_display_get_default());
}

}  // namespace

CWaitCursor::CWaitCursor()
{
    if (waitDepth++ == 0 && initializeUi())
        setCursorOnAll("wait");
}

CWaitCursor::~CWaitCursor()
{
    if (--waitDepth == 0 && initializeUi())
        setCursorOnAll(nullptr);
}

void CWaitCursor::Restore()
{
    // Sets the cursor again, which also covers windows opened since the wait began.
    if (waitDepth > 0 && initializeUi())
        setCursorOnAll("wait");
}

bool setClipboardText(const std::string& text)
{
    if (!initializeUi())
        return false;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    // Asks the desktop's clipboard manager to keep the text after the program ends.
    gtk_clipboard_store(clipboard);
    return true;
}

std::optional<std::string> clipboardText()
{
    if (!initializeUi())
        return std::nullopt;
    // GTK runs the main loop while it waits for the clipboard's owner, so other events can be
    // handled inside this call.
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (text == nullptr)
        return std::nullopt;
    std::string out = text;
    g_free(text);
    return out;
}

bool openLink(const std::string& address)
{
    if (address.empty())
        return false;
    platform::openWithDesktop(address);
    return true;
}
