#pragma once

#include "sdk/gui/views/IViewListener.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/WTEditor/FormulaEvaluator.h"
#include "source/GUI/WTEditor/FormulaFiles.h"
#include "source/GUI/WTEditor/SpectrumCommands.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BitmapTextParamDisp;
class CScrollThumbContainer;
class DraggableParamDisplay;
class NorvaScrollView;
class QMEQMulti;
class VellAdvancedOptionMenu;
class VellRockerSwitch;
class VellTextLabel;
class WaveformThumb;
class WavetableDropTarget;
class WTDisplay2D;
class WTOscState;

namespace vgui {
class CTextEdit;
}

// The wavetable editor page: the focused main oscillator's current table as a
// drawable waveform and as magnitude and phase bars, a strip of the table set's
// thumbnails with marks, reordering and keys, the process menus and spectrum
// commands, nudges, copy and paste, input capture, the import split length and
// file drops. The page never changes table data itself: every edit is a message
// to the processor, and each tick reads the tables back from the processor's
// shared data.
class WTEditorController : public NorvaSubController, public vgui::IViewEventListener
{
public:
    // The UI parameters of the "WTEditor" block.
    static constexpr vst3::ParamID kFirstParamId = 465000000;
    enum Param : int32_t
    {
        kUIParamWaveformEdit = 0,
        kUIParamWaveformFFTEdit,
        kUIParamWaveformFFTPhasesEdit,
        kUIParamFFTZoomWidth,
        kUIParamTableSelect,
        kUIParamShapeDrawSel,
        kUIParamGridSizeX,
        kUIParamGridSizeY,
        kUIParamNudgeBothZooms,
        kUIParamNudgeTime,
        kUIParamNudgeAmp,
        kUIParamCloseWTEditor,
        kUIParamWTThumbs,
        kUIParamRecalcWTThumbs,
        kUIParamCaptureInput,
        kUIParamCaptureCurrentTable,
        kUIParamCopy,
        kUIParamPaste,
        kUIParamUndo,
        kUIParamRedo,
        kUIParamIncOrDecTables,
        kUIParamMirror,
        kUIParamWaveToFFT,
        kUIParamRepeatFFTMenuFunction,
        kUIParamTitleBar,
        kUIParamActionMenu,
        kUIParamActionMenuB,
        kUIParamActionMenuC,
        kUIParamActionMenuD,
        kUIParamActionMenuE,
        kUIParamActionMenuF,
        kUIParamActionMenuG,
        kUIParamActionMenuLast,
        kUIParamFormulaMenu,
        kUIParamFormulaParse,
        kUIParamFocusOsc,
        kUIParamFFTContextMenu,
        kUIParamFFTPhaseContextMenu,
        kUIParamTotalNumTables,
        kNumParams
    };
    static constexpr int32_t idOf(Param param) { return int32_t(kFirstParamId) + param; }
    static constexpr vst3::ParamID kEditorPageId = 459000000;
    static constexpr int32_t kMaxTables = 256;
    static constexpr int32_t kFrameSize = 2048;
    static constexpr int32_t kThumbWidth = 50;
    static constexpr int32_t kThumbHeight = 64;
    static constexpr int32_t kThumbPoints = 88;
    // The table-position and type parameters of a main oscillator.
    static constexpr int32_t kTablePosIndex = 6;
    static constexpr int32_t kOscTypeIndex = 33;

    WTEditorController(vgui::IController* parent, INorvaController* controller,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~WTEditorController() override;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void onViewWillDelete(vgui::CView* view) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    vgui::DragOperation onDragEnter(vgui::CView* view, vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::CView* view, vgui::DragEventData data) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    // IViewEventListener: mouse-downs and keys on the thumbnail strip.
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;

    // The commands of the process menus (tags as in ProcessMenus.h) and the
    // spectrum.
    void processActionMenuSelect(int32_t action, vgui::CFrame* frame);
    void runSpectrumCommand(int32_t index, bool onPhases, bool record);
    void analyseSpectrum(const float* frame);
    void sendSpectrumEdit();
    // The split-length entry of the text box; false when the text is not one.
    bool applySplitLengthText(const std::string& text);
    // The text box's text: a split length, else a formula evaluated into the
    // focused table set.
    void evaluateTextBox();
    // The formula menu: the four lists' submenus and "Save Formula...", rebuilt before each popup.
    void fillFormulaMenu(vgui::COptionMenu& menu);
    // Asks for a name and appends the last good formula to its user list.
    void askFormulaName();
    // Empties the formula text box (a preset was loaded), also while its view is rebuilt.
    void clearFormulaText();

    int32_t getFocusOsc() const { return focusOsc_; }
    int32_t getCurrentTable() const { return currentTable_; }
    int32_t getSplitLength() const { return splitLength_; }
    int32_t getShownTableCount() const { return shownTableCount_; }
    int32_t getLastSpectrumCommand() const { return lastSpectrumCommand_; }
    int32_t getSpectrumCursorBin() const { return spectrumCursorBin_; }
    void setSpectrumCursorBin(int32_t bin) { spectrumCursorBin_ = bin; }
    // The strip's marks by thumbnail position as the 256-byte selection the
    // actions send.
    std::array<uint8_t, kMaxTables> selection() const;
    CScrollThumbContainer* getThumbStrip() const { return thumbStrip_; }
    WTDisplay2D* getWaveView() const { return waveView_; }
    QMEQMulti* getMagnitudeView() const { return fftMagnitudeView_; }
    QMEQMulti* getPhaseView() const { return fftPhaseView_; }
    vgui::CTextEdit* getFormulaEdit() const { return formulaEdit_; }
    VellTextLabel* getCaptureLabel() const { return captureLabel_; }
    WavetableDropTarget* getDropZone() const { return dropZone_; }
    std::vector<WaveformThumb*> thumbnails() const;

private:
    // The focused oscillator's table as the processor publishes it, or null.
    const WTOscState* focusedTable() const;
    bool isWavetableOsc(int32_t osc);
    vst3::ParamID tablePosId(int32_t osc) const;
    int32_t tableIndexFor(int32_t tableCount);
    double gridPlain(Param param);
    void sendEdit(int32_t action, float value, bool withSelection) const;
    void setFocus(int32_t osc);
    void recordLastSpectrumCommand(int32_t index, bool onPhases);
    // The thumbnail strip's part of the page's work.
    bool verifyStripView(vgui::CView* view);
    void stripViewWillDelete(vgui::CView* view);
    void stripTick(const WTOscState& table, int32_t tableCount, int32_t current);
    // The focused table's name in the table menu's box.
    void showTableName(const WTOscState& table);
    int32_t currentThumbnailPosition() const;
    void rebuildThumbnails(const WTOscState& table, int32_t tableCount);
    void refreshCurrentThumbnail(const WTOscState& table);
    void fillThumbnail(WaveformThumb& thumb, const float* frame) const;
    void thumbnailGesture(WaveformThumb& thumb);
    void markRange(int32_t table);
    void clearMarks();
    void setCurrentThumbnail(int32_t table);
    void reorder(int32_t source, int32_t destination);
    void retargetModWheel(int32_t osc);
    void showSpectrumBars(const SpectrumBars& magnitudes, const SpectrumBars& phases);
    SpectrumBars barsOf(const QMEQMulti& view) const;
    void buildSpectrumMenu(vgui::COptionMenu& menu, bool phases);
    void dropFiles(vgui::CView* view, vgui::DragEventData data);
    void setZoom(int32_t zoom);
    void capture(float value);
    // Runs a function right after the event being handled (at once without a
    // frame).
    void afterEvent(std::function<void()> function);
    bool altHeld() const;
    bool shiftClick() const;

    QMEQMulti* fftMagnitudeView_ = nullptr;
    QMEQMulti* fftPhaseView_ = nullptr;
    WTDisplay2D* waveView_ = nullptr;
    NorvaScrollView* fftScrollView_ = nullptr;
    CScrollThumbContainer* thumbStrip_ = nullptr;
    BitmapTextParamDisp* tableNumberDisplay_ = nullptr;
    BitmapTextParamDisp* zoomDisplay_ = nullptr;
    vgui::CControl* brushSwitch_ = nullptr;
    DraggableParamDisplay* tableCountDisplay_ = nullptr;
    vgui::CTextEdit* formulaEdit_ = nullptr;
    VellTextLabel* captureLabel_ = nullptr;
    vgui::CControl* repeatButton_ = nullptr;
    VellAdvancedOptionMenu* tableMenu_ = nullptr;
    std::string shownTableName_;
    VellRockerSwitch* tableRocker_ = nullptr;
    WavetableDropTarget* dropZone_ = nullptr;

    int32_t focusOsc_ = -1;
    int32_t lastTableSetVersion_ = -1;
    int32_t lastSpectrumCommand_ = -1;
    bool lastSpectrumCommandOnPhases_ = false;
    bool hasLastSpectrumCommand_ = false;
    int32_t spectrumCursorBin_ = -1;
    bool sendingSpectrumEdit_ = false;
    // Shared with the name dialog, which may answer after the page is gone.
    std::shared_ptr<FormulaLists> formulas_ = std::make_shared<FormulaLists>();
    std::unique_ptr<FormulaEvaluator> evaluator_;
    std::string pendingFormulaText_;
    int32_t splitLength_ = 2048;
    int32_t shownTableCount_ = -1;
    int32_t currentTable_ = -1;
    std::string lastFormula_;
};
