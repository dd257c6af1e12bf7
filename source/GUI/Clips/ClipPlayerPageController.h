// The page controller of the clip player panel: it edits the selected slot's thirteen playback
// settings (in all twelve slots at once while "edit all" is on or Alt is held), converts the rate
// when beat sync is switched, shows and edits the selected clip's length, name and file, loads and
// saves clips and clip banks through its file menus, and drives the recording into the selected
// slot: the record switch and buttons, the hand-over to another slot and the processor's record
// events, whose takes it merges into the slot as one undo step each.
#pragma once

#include "sdk/gui/base/CColor.h"
#include "source/GUI/Clips/ClipPlayerPageBase.h"

#include <cstdint>
#include <string>

class BitmapTextParamDisp;
class ControllerMidiClip;
class ControllerMidiClipBank;

class ClipPlayerController : public ClipPageBase
{
public:
    static constexpr int32_t kNumSlotParams = 13;
    // Slot parameters.
    static constexpr int32_t kPlaybackModeTag = 0;
    static constexpr int32_t kPlaybackModeTimeTag = 1;
    static constexpr int32_t kSpanKeyboardModeTag = 6;
    static constexpr int32_t kRateTag = 8;
    static constexpr int32_t kBeatSyncTag = 9;
    static constexpr int32_t kDottedTag = 10;
    static constexpr int32_t kTripletsTag = 11;
    static constexpr int32_t kNumPlaybackModes = 9;
    static constexpr int32_t kNumRateDivisions = 43;
    // The template's own parameters.
    static constexpr vst3::ParamID kUIBase = 408000000;
    static constexpr vst3::ParamID kSelectedClipID = kUIBase + 0;
    static constexpr vst3::ParamID kClipNameID = kUIBase + 1;
    static constexpr vst3::ParamID kClipLengthID = kUIBase + 2;
    static constexpr vst3::ParamID kCloseClipPlayerID = kUIBase + 4;
    static constexpr vst3::ParamID kRecordID = kUIBase + 15;
    static constexpr vst3::ParamID kRecordStartID = kUIBase + 16;
    static constexpr vst3::ParamID kRecordDoneID = kUIBase + 17;
    static constexpr vst3::ParamID kRecordCommitID = kUIBase + 18;
    static constexpr vst3::ParamID kRecordUndoID = kUIBase + 19;
    static constexpr vst3::ParamID kClipMenuID = kUIBase + 23;
    static constexpr vst3::ParamID kClipRockerID = kUIBase + 24;
    static constexpr vst3::ParamID kBankMenuID = kUIBase + 25;
    static constexpr vst3::ParamID kBankRockerID = kUIBase + 26;
    static constexpr vst3::ParamID kEditAllClipsID = kUIBase + 27;
    // Outside parameters.
    static constexpr vst3::ParamID kEditorPageID = 459000000;
    static constexpr vst3::ParamID kClipPlayerEnabledID = 10000000;
    static constexpr vst3::ParamID kSpanKeyboardClipID = 110000006;
    static constexpr const char* kPlaybackTimeLabelName = "PlaybackModeTimeLabel";
    // The file menus' own entries, after the files.
    static constexpr const char* kLoadClipTitle = "Load Clip...";
    static constexpr const char* kSaveClipTitle = "Save Clip...";
    static constexpr const char* kRenameClipTitle = "Rename Clip...";
    static constexpr const char* kReloadClipTitle = "Reload Clip from File";
    static constexpr const char* kSaveBankTitle = "Save Clip Bank...";

    ClipPlayerController(vgui::IController* parent, INorvaController* controller,
                         const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~ClipPlayerController() override;

    // The id of a slot parameter.
    static vst3::ParamID slotParamId(int32_t slot, int32_t index)
    {
        return 111000000 + vst3::ParamID(slot) * 1000 + vst3::ParamID(index);
    }

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void setModuleIndex(int32_t index) override;

    // The rate of slot s follows a change of its beat sync (Dotted and Triplets as they are).
    void convertRate(int32_t slot, bool syncOn);

    int32_t getSelectedSlot() const { return slot_; }
    bool isRecording() const { return recordOn_; }
    bool isRecordDonePending() const { return recordDonePending_; }
    bool isRearmPending() const { return rearm_; }
    VellAdvancedOptionMenu* getPlaybackModeMenu() const { return modeMenu_; }
    vgui::CControl* getPlaybackTimeControl() const { return modeTimeControl_; }
    BitmapTextParamDisp* getRateDisplay() const { return rateDisplay_; }

protected:
    ControllerClipBase* slotClip(int32_t slot) const override;
    vst3::FObject* bankObject() const override;
    std::string bankName() const override;
    std::string bankPath() const override;
    bool bankModified() const override;
    void markBankModified() override;
    MenuData* clipFiles(int32_t slot) const override;
    MenuData* bankFiles() const override;
    void loadClipFile(const std::string& path) override;
    void loadBankFile(const std::string& path) override;
    std::function<void(const std::string&, int32_t)> clipWriter() const override;
    std::function<void(const std::string&)> bankWriter() const override;
    std::function<void()> stepPreamble() const override;
    void addClipMenuEntries(vgui::COptionMenu* menu) override;
    void onSlotClipChanged(int32_t slot, vst3::int32 message) override;

private:
    ControllerMidiClipBank* bank() const;
    ControllerMidiClip* clip(int32_t slot) const;
    ControllerMidiClip* selectedClip() const { return clip(slot_); }
    bool editAllActive(vgui::CControl* control) const;
    void setSpanKeyboardClip(int32_t slot);
    void runLoadSelector(vgui::CFrame* frame);

    // Dependent controls.
    void applyPlaybackModeRule();
    void updateRateSteps();

    // Recording.
    void recordSwitchChanged(bool on);
    void startRecording();
    void stopRecording();
    void onRecordButton(vst3::ParamID id, float value);
    void handOverRecording(int32_t newSlot);
    void onRecordEvent(int32_t kind, int32_t slot);
    // The take in the recording clip merged into the slot's clip as one undo step; `final` for
    // the end of a take (else it was committed and recording goes on).
    void mergeTake(ControllerMidiClip& target, bool final);
    void settleRecordedNotes();
    bool recordingClipEmpty() const;
    void sendClipEvent(int32_t slot, bool start) const;
    void setRecordParam(double value);
    void setPlaybackMode(int32_t mode);

    VellAdvancedOptionMenu* modeMenu_ = nullptr;
    vgui::CControl* modeTimeControl_ = nullptr;
    vgui::CControl* modeTimeLabel_ = nullptr;
    BitmapTextParamDisp* rateDisplay_ = nullptr;
    vgui::CColor savedModeColor_;
    bool editAll_ = false;

    bool recordOn_ = false;
    bool rearm_ = false;
    bool stopClip_ = true;
    bool recordDonePending_ = false;
    int32_t savedPlaybackMode_ = 0;
};
