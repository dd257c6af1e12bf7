#pragma once

#include "source/GUI/NorvaSubController.h"

#include <ctime>
#include <string>
#include <vector>

// The drag-export button: dragged out of the editor it renders the notes played last into a WAV
// file in the renders folder and drags that file (with Shift: the current preset file); an
// Alt-click opens the renders folder.
class DragExportController : public NorvaSubController
{
public:
    static constexpr int32_t kDragExportTag = 438000005;
    // The longest render path the processor takes.
    static constexpr size_t kMaxRenderPathBytes = 1023;
    // The longest name taken into a file name (file names stop at 255 bytes).
    static constexpr size_t kMaxNameBytes = 160;
    static constexpr const char* kRenderPattern = "Nrv_*.wav";

    DragExportController(vgui::IController* parent, INorvaController* controller,
                         const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    void beginControlDrag(vgui::CView* view, vgui::CPoint& where, const vgui::CButtonState& buttons) override;

    // The name as it goes into a file name: the characters * . " / \ [ ] : ; | , and control
    // characters become underscores, cut to kMaxNameBytes on a whole character.
    static std::string fileNamePart(const std::string& name);
    // "C3 E3 G3": note names with octaves (note 60 is C3), at most five.
    static std::string noteNames(const std::vector<int32_t>& notes);
    // "Nrv_<name>_<yymmddHHMMSS>_<notes>.wav".
    static std::string renderFileName(const std::string& presetName, const std::tm& time,
                                      const std::vector<int32_t>& notes);
    // The renders folder ending in '/', made when missing; empty (after the controller's alert)
    // when it cannot be.
    static std::string rendersFolder(INorvaController& controller);

private:
    std::string exportPresetFile(const std::string& folder);
    std::string renderToFile(const std::string& folder);
    // The first notes of the processor's released-note log.
    std::vector<int32_t> renderNotes() const;
};
