// The system's small dialogs: message boxes, file, folder and colour choosers, the wait cursor,
// the clipboard and opening links.
#pragma once

#include "host/ui/WinTypes.h"

#include <optional>
#include <string>
#include <vector>

class CWnd;

// A modal message box of an MB_ kind; answers the ID of the button pressed (IDCANCEL or IDNO when
// closed otherwise, as far as the kind has such a button).
int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type);
int AfxMessageBox(const std::string& text, UINT type = MB_OK);

// A file filter in the form "Banks (*.fxb)|*.fxb|All Files (*.*)|*.*||": pairs of a name and
// ';'-separated patterns.
struct FileFilter
{
    std::string name;
    std::vector<std::string> patterns;
};
std::vector<FileFilter> parseFileFilter(const std::string& filter);

enum : DWORD
{
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_NOCHANGEDIR = 0x8,
    OFN_ALLOWMULTISELECT = 0x200,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
    OFN_CREATEPROMPT = 0x2000,
    OFN_NOREADONLYRETURN = 0x8000,
    OFN_ENABLESIZING = 0x800000,
};

class CFileDialog
{
public:
    CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
                DWORD flags = 0, const char* filter = nullptr, CWnd* parent = nullptr);
    INT_PTR DoModal();
    std::string GetPathName() const { return path_; }
    // Every chosen path (with OFN_ALLOWMULTISELECT an open dialog takes several).
    const std::vector<std::string>& GetPathNames() const { return paths_; }
    std::string GetFileName() const;
    std::string GetFileExt() const;
    std::string m_title;       // caption; empty for the standard one
    std::string m_initialDir;  // folder shown first

private:
    bool open_;
    std::string defaultExtension_;
    std::string path_;
    std::vector<std::string> paths_;
    DWORD flags_;
    std::vector<FileFilter> filters_;
    CWnd* parent_;
};

// A folder chooser; the chosen folder or nothing.
std::optional<std::string> chooseFolder(CWnd* owner, const std::string& title, const std::string& start = {});

class CColorDialog
{
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    INT_PTR DoModal();
    COLORREF GetColor() const { return color_; }

private:
    COLORREF color_;
    CWnd* parent_;
};

// Shows the busy cursor on every window of the program while it lives.
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

// Text on the clipboard.
bool setClipboardText(const std::string& text);
std::optional<std::string> clipboardText();

// Opens a web address or a file with the desktop's handler; false when it cannot be started.
bool openLink(const std::string& address);
