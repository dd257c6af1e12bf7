// The controller's file writers: container files of the editor's pages.
#include "source/Controller/NorvaController.h"
#include "source/Core/State/TypedFileWriter.h"

namespace {
constexpr const char* kSaveFailedTitle = "Save Aborted!! An Error Occured While Trying to Save the File:";
}

void NorvaController::alertSaveFailed(const std::string& path)
{
    queueDialogRequest(kSaveFailedTitle, path);
}

// Gives callers a plain yes or no: an exception from the writer counts as a failed write, and both
// kinds of failure queue the same alert with the path.
bool NorvaController::writeTypedFile(nlohmann::json& body, const std::string& path, const char* fileType)
{
    bool written = false;
    try {
        written = writeTypedContainerFile(body, path, fileType, isEffect());
    } catch (...) {
        written = false;
    }
    if (!written)
        alertSaveFailed(path);
    return written;
}

// The result can be dropped because writeTypedFile has already alerted the user. Null arguments
// and documents that are no JSON object are ignored without an alert.
void NorvaController::saveJsonFile(nlohmann::json& document, const char* path, const char* fileType)
{
    if (path == nullptr || fileType == nullptr || !document.is_object())
        return;
    writeTypedFile(document, path, fileType);
}
