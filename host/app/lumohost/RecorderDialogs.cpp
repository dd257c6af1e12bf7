/*
 * Puts the recorder commands' questions and errors to the user in modal boxes over the owner
 * window. The yes/no questions return true only for Yes, so closing a box in another way counts as
 * a refusal. The two file choosers return true only for OK with a non-empty path. Texts come from
 * the string resources, with string 128 as the title of each message box.
 */
#include "host/app/lumohost/RecorderDialogs.h"

#include "host/ui/CommonDialogs.h"
#include "host/ui/Resources.h"

#include <cstdio>
#include <vector>

bool CRecorderDialogs::AskToSaveRecording()
{
    return MessageBox(owner_, loadString(108), loadString(128), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool CRecorderDialogs::ChooseRecordingName(const std::string& initialName, std::string& chosen)
{
    // FALSE makes this a save dialog, which itself asks before an existing file is replaced.
    // OFN_NOCHANGEDIR keeps browsing from changing the working directory, on which relative paths
    // depend.
    CFileDialog dialog(FALSE, "wav", initialName.c_str(),
                       OFN_OVERWRITEPROMPT | OFN_CREATEPROMPT | OFN_NOCHANGEDIR, loadString(106).c_str(),
                       owner_);
    if (dialog.DoModal() != IDOK)
        return false;
    // `chosen` is written only after OK, so a cancel leaves the caller's string as it was.
    chosen = dialog.GetPathName();
    return !chosen.empty();
}

void CRecorderDialogs::ReportMoveFailure(const std::string& temporaryPath, const std::string& chosen)
{
    const std::string format = loadString(109);
    // Room for the format, both paths and the terminator, which is enough when the format inserts
    // each path once; snprintf cuts off anything longer.
    std::vector<char> text(format.size() + temporaryPath.size() + chosen.size() + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), temporaryPath.c_str(), chosen.c_str());
    MessageBox(owner_, text.data(), loadString(128), MB_OK | MB_ICONERROR);
}

bool CRecorderDialogs::ConfirmOverwriteRecording()
{
    return MessageBox(owner_, loadString(107), loadString(128), MB_YESNO | MB_ICONWARNING) == IDYES;
}

bool CRecorderDialogs::ChoosePlayerFile(const std::string& current, const std::string& defaultExtension,
                                        const std::string& filter, std::string& chosen)
{
    CFileDialog dialog(TRUE, defaultExtension.c_str(), current.c_str(),
                       OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, filter.c_str(), owner_);
    if (dialog.DoModal() != IDOK)
        return false;
    chosen = dialog.GetPathName();
    return !chosen.empty();
}

bool CRecorderDialogs::ConfirmUnloadPlayerFile()
{
    return MessageBox(owner_, loadString(98), loadString(128), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CRecorderDialogs::ReportPlayerFileError(const std::string& text)
{
    MessageBox(owner_, text.c_str(), loadString(128), MB_OK | MB_ICONERROR);
}
