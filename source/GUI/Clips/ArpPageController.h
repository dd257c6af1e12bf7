// The page controller of the arpeggiator panel: it always edits the active pattern (its 41
// settings, optionally in all twelve patterns at once, its name, length and file, and the file of
// the whole bank), shows and hides the controls the arp mode and the wrap mode call for, steps the
// arp mode and the transpose shape, converts the rate when beat sync is switched, flashes the two
// retrigger indicators, switches the editor to the pattern editor and back, and shows the Arp
// module's modulations on the pattern controls.
#pragma once

#include "source/GUI/Clips/ClipPlayerPageBase.h"

#include <cstdint>
#include <string>

class ControllerArpClip;
class ControllerArpClipBank;

class ArpController : public ClipPageBase
{
public:
    static constexpr int32_t kNumPatternParams = 41;
    static constexpr int32_t kNumShapes = 20;
    // Pattern settings.
    static constexpr int32_t kShapeTag = 0;
    static constexpr int32_t kNoteRetrigTag = 5;
    static constexpr int32_t kFirstNoteRetrigTag = 6;
    static constexpr int32_t kBeatRetrigTag = 7;
    static constexpr int32_t kRetrigRateTag = 8;
    static constexpr int32_t kTransposeShapeTag = 12;
    static constexpr int32_t kPlaybackModeTag = 17;
    static constexpr int32_t kPlaybackModeTimeTag = 18;
    static constexpr int32_t kRangeWrapModeTag = 20;
    static constexpr int32_t kWrapTransposeTag = 21;
    static constexpr int32_t kWrapRangeTag = 22;
    static constexpr int32_t kWrapPhantomNoteTag = 23;
    static constexpr int32_t kRateTag = 25;
    static constexpr int32_t kBeatSyncTag = 26;
    static constexpr int32_t kDottedTag = 27;
    static constexpr int32_t kTripletsTag = 28;
    static constexpr int32_t kChanceTag = 30;
    static constexpr int32_t kChancePreTag = 31;
    static constexpr int32_t kShapePattern = 0;
    static constexpr int32_t kShapePlayed = 14;
    // The template's own parameters.
    static constexpr vst3::ParamID kUIBase = 400000000;
    static constexpr vst3::ParamID kClipLengthID = kUIBase + 0;
    static constexpr vst3::ParamID kBeatRetrigFlashID = kUIBase + 10;
    static constexpr vst3::ParamID kNoteRetrigFlashID = kUIBase + 11;
    static constexpr vst3::ParamID kShowPianoRollID = kUIBase + 13;
    static constexpr vst3::ParamID kHidePianoRollID = kUIBase + 14;
    static constexpr vst3::ParamID kClipMenuID = kUIBase + 16;
    static constexpr vst3::ParamID kClipRockerID = kUIBase + 17;
    static constexpr vst3::ParamID kBankMenuID = kUIBase + 18;
    static constexpr vst3::ParamID kBankRockerID = kUIBase + 19;
    static constexpr vst3::ParamID kClipNameID = kUIBase + 20;
    static constexpr vst3::ParamID kEditAllClipsID = kUIBase + 21;
    static constexpr vst3::ParamID kShapeRockerID = kUIBase + 22;
    static constexpr vst3::ParamID kTransposeShapeRockerID = kUIBase + 23;
    // Outside parameters.
    static constexpr vst3::ParamID kActiveClipID = 112000015;
    static constexpr vst3::ParamID kEditorPageID = 459000000;
    static constexpr int32_t kPatternEditorPage = 3;
    static constexpr const char* kSlotLabelName = "SelectedClipLabel";
    static constexpr const char* kPlaybackTimeLabelName = "PlaybackModeTimeLabel";
    static constexpr const char* kWrapLabelName = "WrapPitchLabel";
    static constexpr const char* kSavePatternTitle = "Save Pattern...";
    static constexpr const char* kRenamePatternTitle = "Rename Pattern...";
    static constexpr const char* kReloadPatternTitle = "Reload Pattern from File";
    static constexpr const char* kSaveBankTitle = "Save Arp Bank...";
    static constexpr int32_t kFlashTicks = 4;

    ArpController(vgui::IController* parent, INorvaController* controller,
                  const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~ArpController() override;

    static vst3::ParamID slotParamId(int32_t slot, int32_t index)
    {
        return 113000000 + vst3::ParamID(slot) * 1000 + vst3::ParamID(index);
    }
    // The transpose-shape menu's entry of a shape (the shapes but Pattern and Played), and back.
    static int32_t transposeShapeEntry(int32_t shape);
    static int32_t transposeShapeOfEntry(int32_t entry);
    // The transpose shape after a step of the stepper, never Pattern or Played.
    static int32_t steppedTransposeShape(int32_t current, int32_t step);

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void onAnimationTick() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void addOptionMenuEntries(vgui::COptionMenu* menu) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    vst3::ParamID getModulationTargetId(vst3::ParamID id) override;
    vst3::ParamID getBoundIdForModulationTarget(vst3::ParamID id) override;
    void setModuleIndex(int32_t index) override;
    bool acceptsModSourceDrag(vgui::CControl* control, vgui::DragEventData data) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;

    // The rate of slot s follows a change of its beat sync to `syncOn`.
    void convertRate(int32_t slot, bool syncOn);

    int32_t getActiveSlot() const { return slot_; }
    VellAdvancedOptionMenu* getPatternMenu() const { return getClipMenu(); }
    vgui::CControl* getSlotLabel() const { return slotLabel_; }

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

private:
    ControllerArpClipBank* bank() const;
    ControllerArpClip* clip(int32_t slot) const;
    int32_t shapeOf(int32_t slot) const;
    bool editAllOn() const { return normalizedOf(kEditAllClipsID) == 1.0; }
    // The editor's page goes to 0 once the frame has finished the current event.
    void leavePatternEditorLater();
    void onActiveSlotChanged(int32_t slot);
    // Opens (or closes) the host edits a pattern control's gesture carries along: the same
    // parameter of the other slots under edit-all, and the rates of a beat-sync change.
    void linkedEdits(vgui::CControl* control, bool begin);

    void applyRules();
    void updateRateSteps();
    void showTransposeShapeEntry();

    vgui::CControl* slotLabel_ = nullptr;
    vgui::CControl* timeLabel_ = nullptr;
    vgui::CControl* timeControl_ = nullptr;
    vgui::CControl* wrapLabel_ = nullptr;
    vgui::CControl* wrapTranspose_ = nullptr;
    vgui::CControl* wrapRange_ = nullptr;
    vgui::CControl* wrapPhantom_ = nullptr;
    vgui::CControl* firstNoteRetrig_ = nullptr;
    vgui::CControl* retrigRate_ = nullptr;
    vgui::CControl* pianoRollButton_ = nullptr;
    vgui::COptionMenu* transposeShapeMenu_ = nullptr;
    vgui::CControl* rateKnob_ = nullptr;
    vgui::CControl* rateDisplay_ = nullptr;
    int32_t beatFlashTicks_ = 0;
    int32_t noteFlashTicks_ = 0;
};
