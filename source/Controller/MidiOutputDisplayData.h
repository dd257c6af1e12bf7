#pragma once

#include "sdk/gui/base/CRect.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/runloop/IRunLoopService.h"

#include <array>
#include <cstdint>
#include <vector>

class VstMessage;

namespace vgui {
class CView;
class IRunLoopService;
}  // namespace vgui

// The notes the processor sends to its MIDI output, as a scrolling piano roll: per note the
// stretches of time it was held (x positions in pixels of the layout, newest at the right), and
// the range of notes shown, which follows the notes played. Fed by the processor's
// "MidiOutputDisplayData" messages; any number of displays draw it. User-interface thread only.
class MidiOutputDisplayData
{
public:
    static constexpr int32_t kNumNotes = 128;
    // A note released sooner stays visible this long.
    static constexpr int32_t kMinNoteMs = 17;
    // Animation ticks before a bound of the range moves inwards.
    static constexpr int32_t kRangeHoldTicks = 256;
    // Rows shown when the range is narrower than an octave.
    static constexpr int32_t kNarrowRows = 13;

    struct Event
    {
        double x;
        bool on;
    };

    MidiOutputDisplayData();
    // Cancels the pending release timers.
    ~MidiOutputDisplayData();
    MidiOutputDisplayData(const MidiOutputDisplayData&) = delete;
    MidiOutputDisplayData& operator=(const MidiOutputDisplayData&) = delete;

    // The loop whose timers hold short notes and whose clock times them (none: a short note is
    // released at once).
    void setRunLoop(vgui::IRunLoopService* runLoop);
    // A new drawing area clears the notes and resets the range.
    void setLayout(const vgui::CRect& layout);
    // A "MidiOutputDisplayData" message (int64 "NoteNum" 0..127, "State" 0 off, 1 on, 2 all off);
    // anything else is ignored.
    void notify(const VstMessage& message);
    // One animation tick: scrolls by a pixel, follows the range, keeps the right edge current.
    void animate();

    void addView(vgui::CView* view);
    void removeView(vgui::CView* view);
    // Every display draws again (the arpeggiator's notes changed).
    void invalidateViews();
    // The arpeggiator's step as its last report gave it (-1 before any).
    void setCurrentArpStep(int32_t step) { currentArpStep_ = step; }
    int32_t getCurrentArpStep() const { return currentArpStep_; }

    const vgui::CRect& getLayout() const { return layout_; }
    double getRowHeight() const { return rowHeight_; }
    int32_t getRows() const { return rows_; }
    int32_t getLowNote() const { return lowNote_; }
    int32_t getHighNote() const { return highNote_; }
    const std::vector<Event>& getEvents(int32_t note) const { return notes_[note].events; }
    int32_t getHeldCount(int32_t note) const { return notes_[note].held; }

private:
    struct Note
    {
        std::vector<Event> events;
        int32_t held = 0;
        uint64_t lastOnMs = 0;
        vgui::SharedPointer<vgui::CVSTGUITimer> releaseTimer;
    };

    void noteOn(int32_t note);
    void noteOff(int32_t note);
    void recordState(int32_t note);
    void dropTimer(Note& note);
    void setRows();
    // One tick of a bound's hold: after the hold the bound takes the extreme seen (true when it
    // moved), and the extreme starts over from `unseen`.
    bool settleBound(int32_t& note, int32_t& seen, int32_t& counter, int32_t unseen);
    uint64_t nowMs() const;

    std::vector<vgui::CView*> views_;
    vgui::CRect layout_;
    double rowHeight_ = 0.;
    std::array<Note, kNumNotes> notes_;
    int32_t rows_ = 12;
    int32_t lowNote_ = 48;
    int32_t highNote_ = 60;
    int32_t lowestSeen_ = 127;
    int32_t highestSeen_ = 0;
    int32_t lowCounter_ = 0;
    int32_t highCounter_ = 0;
    int32_t currentArpStep_ = -1;
    vgui::SharedPointer<vgui::IRunLoopService> runLoop_;
};
