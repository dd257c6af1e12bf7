#pragma once

// The stop command's questions as the program asks them: whether to keep the recording (a
// yes/no question), a save dialog for its name, and an error box when it could not be moved.

#include "host/binding/engine/SpecPlugInHost.h"

class CWnd;

class CRecordingSaveDialog : public IRecordingSaveDialog
{
public:
    explicit CRecordingSaveDialog(CWnd* owner) : owner_(owner) {}

    bool AskToSaveRecording() override;
    bool ChooseRecordingName(const std::string& initialName, std::string& chosen) override;
    void ReportMoveFailure(const std::string& temporaryPath, const std::string& chosen) override;

private:
    CWnd* owner_;
};
