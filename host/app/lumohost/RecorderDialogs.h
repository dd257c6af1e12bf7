#pragma once

// The recorder commands' questions as the program asks them: whether to keep a recording (a
// yes/no question), a save dialog for its name, an error box when it could not be moved, the
// overwrite question before a new recording, and the player's file selector.

#include "host/app/lumohost/RecorderCommands.h"

class CWnd;

class CRecorderDialogs : public IRecorderCommandDialogs
{
public:
    explicit CRecorderDialogs(CWnd* owner) : owner_(owner) {}

    bool AskToSaveRecording() override;
    bool ChooseRecordingName(const std::string& initialName, std::string& chosen) override;
    void ReportMoveFailure(const std::string& temporaryPath, const std::string& chosen) override;
    bool ConfirmOverwriteRecording() override;
    bool ChoosePlayerFile(const std::string& current, const std::string& defaultExtension,
                          const std::string& filter, std::string& chosen) override;
    bool ConfirmUnloadPlayerFile() override;
    void ReportPlayerFileError(const std::string& text) override;

private:
    CWnd* owner_;
};
