/*
 * Captures a clip as a JSON document with its name, file path and modified mark, and writes them
 * back.
 */
#include "source/GUI/PianoRoll/ClipSnapshot.h"

#include "source/Controller/Clips/ControllerClipBase.h"

#include <nlohmann/json.hpp>

ClipSnapshot ClipSnapshot::of(const ControllerClipBase& clip)
{
    auto document = std::make_shared<nlohmann::json>(nlohmann::json::object());
    clip.parametersToJson(*document, false);
    ClipSnapshot snapshot;
    // Copies of a snapshot share this document, which is read-only from here on.
    snapshot.document_ = std::move(document);
    snapshot.name_ = clip.name();
    snapshot.filePath_ = clip.filePath();
    snapshot.modified_ = clip.isModified();
    return snapshot;
}

void ClipSnapshot::restoreInto(ControllerClipBase& clip) const
{
    // An empty snapshot or a refused document leaves name, file state and processor untouched.
    if (!document_ || !clip.clipFromJson(*document_))
        return;
    clip.viewSettingsFromJson(*document_);
    if (!filePath_.empty())
        clip.tookFile(filePath_);
    clip.setName(name_, false);
    if (modified_)
        clip.markModified();
    clip.sendClipLoadData(false, true);
}
