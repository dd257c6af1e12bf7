// An IPianoRollController that answers from its fields and records what the views ask of it.
#pragma once

#include "source/GUI/PianoRoll/IPianoRollController.h"

#include <string>
#include <vector>

namespace piano_roll_test {

// Stands in for the real controller so that a piano roll view can be tested without a clip or a
// processor. Queries return fixed values or the public fields, which a test sets beforehand; some
// requests are appended to `calls` in the order they arrive, and others are ignored. A test drives
// the view and then compares `calls` and `selection`.
struct FakePianoRollController : IPianoRollController
{
    double getPlayPosition() override { return playPosition; }
    int32_t getMinRow() override { return 0; }
    int32_t getMaxRow() override { return 127; }
    bool isNoteSounding(const MidiNote&) override { return false; }
    bool isRecording() override { return recording; }
    LassoSelection* getLassoSelection() override { return nullptr; }
    void setNoteLassoSelected(int64_t, bool, ControllerClipBase*) override {}
    void setExpressionPointLassoSelected(int64_t, int32_t, int64_t, bool, ControllerClipBase*) override {}
    void setAutomationPointLassoSelected(int64_t, bool) override {}
    void commitLassoSelection() override { calls.push_back("commit"); }
    void lassoNoteGrid(double x, double width, double, double) override
    {
        // std::to_string writes six decimals, so x 1.5 and width 2 are recorded as "grid 1.500000
        // 2.000000".
        calls.push_back("grid " + std::to_string(x) + " " + std::to_string(width));
    }
    void lassoLanes(double x, double width, double, double) override
    {
        calls.push_back("lanes " + std::to_string(x) + " " + std::to_string(width));
    }
    void clearSelection() override {}
    void setTimeSelection(double a, double b) override
    {
        // Holds only the latest range, while `calls` gains a "time" entry for each request.
        selection = {a, b};
        calls.push_back("time");
    }
    void setRegionToSelection() override { calls.push_back("region"); }
    ControllerClipBase::LaneTab* getSelectedLane() override { return nullptr; }
    bool isMacroAutomationShown() override { return locked; }
    bool isPitchExpressionEditOn() override { return false; }
    void processEntireClipAction(ControllerClipBase::EntireClipAction) override {}
    void gridCommand(int32_t command) override { calls.push_back("grid command " + std::to_string(command)); }

    double playPosition = -1.0;
    bool recording = false;
    bool locked = false;
    // Empty until setTimeSelection() is first called, then exactly two values: start and end.
    std::vector<double> selection;
    std::vector<std::string> calls;
};

}  // namespace piano_roll_test
