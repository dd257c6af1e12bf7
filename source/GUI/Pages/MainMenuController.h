#pragma once

#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Pages/LayoutParams.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace vgui {
class CMultiLineTextLabel;
class CScrollView;
}  // namespace vgui

// The editor's main menu (built anew each time it opens): the about page and the manual, the
// init commands, preset files, preset packs, the wavetable renders and resampling, the content
// folder, MIDI maps, tuning and MPE. It also owns the text of the update-available dialog.
class MainMenuController : public NorvaSubController
{
public:
    static constexpr int32_t kMenuTag = 438000002;
    static constexpr int32_t kRenderWarpAction = 1010;
    static constexpr int32_t kDefaultBendRange = 48;
    static constexpr int32_t kMaxBendRange = 96;
    // Pixels one wheel step scrolls the update notes.
    static constexpr double kWheelScrollPixels = 60.;
    static constexpr const char* kManualAddress = "https://norva.example/manual/";
    static constexpr const char* kDownloadAddress = "https://norva.example/download/";

    MainMenuController(vgui::IController* parent, INorvaController* controller,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~MainMenuController() override;

    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;

    // The undoable commands of the menu.
    void initLfosAndLfoMods();
    void initModMatrix();
    void renderWarp(int32_t osc);
    void resampleToOsc(int32_t osc, bool stereo);
    // Asks for the MPE pitch-bend range in semitones.
    void askMPEBendRange();
    // The bend range a typed text sends: its leading decimal number, 97 and above read as 48;
    // -1 (nothing sent) for a text that does not begin with a digit.
    static int32_t bendRangeFromText(const std::string& text);
    // The title of the MPE configuration items ("MPE: " or "Note Exp.: " before the routing).
    static std::string mpeItemPrefix(bool mpeEnabled, int32_t pluginFormat);

    // Shows the release notes of a newer version; OK opens the download page.
    void showUpdateAvailableDialog(const char* title, const char* notes);
    // With "Automatically Check for Updates" on, asks the update service at most once a day (the
    // day of the last question is kept in "Last Update Check"); a newer version shows its notes,
    // anything else stays silent.
    void checkForUpdatesOnceADay();
    // The day kept in "Last Update Check" for a time (UTC, "YYYY-MM-DD").
    static std::string updateCheckDay(std::time_t when);
    // The plug-in format the update service is told of (0 AAX, 1 AU, other VST).
    static const char* updateCheckFormat(int32_t pluginFormat);

    vgui::CScrollView* getUpdateScrollView() const { return updateScroll_; }
    vgui::CMultiLineTextLabel* getUpdateLabel() const { return updateLabel_; }

private:
    // A command that replaces the whole sound's part as one undo step, undone by restoring the
    // sound as it was.
    void performWithPresetRestore(std::function<void()> perform);

    vgui::CScrollView* updateScroll_ = nullptr;
    vgui::CMultiLineTextLabel* updateLabel_ = nullptr;
    // Answers that come later (the update service's, the update dialog's) reach the page through
    // this token, which the page clears when it dies: they do not keep it past its editor.
    std::shared_ptr<MainMenuController*> lifeToken_ = std::make_shared<MainMenuController*>(this);
};
