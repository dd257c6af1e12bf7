/*
 * Turns note messages into on and off edges per note and scrolls them to the left as a piano roll.
 * notify counts presses and releases, and recordState adds an edge when a note changes between
 * silent and held. Each animate tick moves the edges, lets the shown range follow the held notes
 * and brings the edges in line with the held counts. Changes to edges or range end in
 * invalidateViews, which makes the registered views draw again.
 */
#include "source/Controller/MidiOutputDisplayData.h"

#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/views/CView.h"
#include "source/Core/Messages/VstMessage.h"

#include <algorithm>
#include <chrono>

using namespace vgui;

MidiOutputDisplayData::MidiOutputDisplayData() = default;

MidiOutputDisplayData::~MidiOutputDisplayData()
{
    for (Note& note : notes_)
        dropTimer(note);
}

void MidiOutputDisplayData::setRunLoop(IRunLoopService* runLoop)
{
    if (runLoop == runLoop_)
        return;
    // The timers run on the old loop, so they are stopped while runLoop_ still holds it.
    for (Note& note : notes_)
        dropTimer(note);
    runLoop_ = shared(runLoop);
}

void MidiOutputDisplayData::setLayout(const CRect& layout)
{
    if (layout == layout_)
        return;
    // Held counts are kept: the next animate tick gives a note that is still held a new on edge at
    // the right border.
    for (Note& note : notes_)
        note.events.clear();
    rows_ = 12;
    lowNote_ = 48;
    highNote_ = 60;
    lowestSeen_ = 127;
    highestSeen_ = 0;
    lowCounter_ = 0;
    highCounter_ = 0;
    layout_ = layout;
    rowHeight_ = layout_.getHeight() / 12.;
    invalidateViews();
}

uint64_t MidiOutputDisplayData::nowMs() const
{
    if (runLoop_)
        return runLoop_->nowMs();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void MidiOutputDisplayData::notify(const VstMessage& message)
{
    int64_t note = -1;
    int64_t state = -1;
    if (!message.isID("MidiOutputDisplayData") || !message.getInt("NoteNum", note) ||
        !message.getInt("State", state))
        return;
    if (note < 0 || note >= kNumNotes)
        return;
    const auto n = static_cast<int32_t>(note);
    switch (state) {
    case 0:
        noteOff(n);
        break;
    case 1:
        noteOn(n);
        break;
    case 2:
        notes_[n].held = 0;
        recordState(n);
        break;
    default:
        break;
    }
}

void MidiOutputDisplayData::noteOn(int32_t n)
{
    Note& note = notes_[n];
    // Only the first press stamps the time. A timer still pending here was left by a State 2
    // message, which zeroes the count but not the timer; it would release the new press too early.
    if (note.held++ == 0) {
        note.lastOnMs = nowMs();
        dropTimer(note);
    }
    recordState(n);
}

void MidiOutputDisplayData::noteOff(int32_t n)
{
    Note& note = notes_[n];
    const uint64_t elapsed = nowMs() - note.lastOnMs;
    // A release 5 ms after the press waits 12 ms more on a timer. If the note is pressed again
    // meanwhile, held goes to 2 and the timer takes it back to 1, so the new press stays on.
    if (elapsed < static_cast<uint64_t>(kMinNoteMs) && note.held == 1 && runLoop_) {
        dropTimer(note);
        note.releaseTimer = makeOwned<CVSTGUITimer>(
            runLoop_,
            [this, n](CVSTGUITimer*) {
                Note& held = notes_[n];
                held.held = std::max(0, held.held - 1);
                dropTimer(held);
                recordState(n);
            },
            static_cast<uint32_t>(kMinNoteMs - elapsed));
        return;
    }
    note.held = std::max(0, note.held - 1);
    recordState(n);
}

void MidiOutputDisplayData::dropTimer(Note& note)
{
    if (note.releaseTimer) {
        note.releaseTimer->stop();
        note.releaseTimer = nullptr;
    }
}

void MidiOutputDisplayData::recordState(int32_t n)
{
    auto& events = notes_[n].events;
    const bool on = notes_[n].held > 0;
    // An edge equal to the last one is not recorded, and an empty list counts as off.
    if (events.empty() ? on : events.back().on != on)
        events.push_back({layout_.right - 3., on});
    invalidateViews();
}

void MidiOutputDisplayData::setRows()
{
    rows_ = highNote_ - lowNote_ < 12 ? kNarrowRows : highNote_ - lowNote_ + 1;
    rowHeight_ = layout_.getHeight() / rows_;
}

void MidiOutputDisplayData::animate()
{
    bool changed = false;
    for (Note& note : notes_) {
        if (note.events.empty())
            continue;
        changed = true;
        std::erase_if(note.events, [this](const Event& e) { return e.x <= layout_.left; });
        for (Event& e : note.events)
            e.x -= 1.;
    }
    for (int32_t n = 0; n < kNumNotes; ++n) {
        if (notes_[n].held <= 0)
            continue;
        if (n < lowestSeen_) {
            lowestSeen_ = n;
            // A held note outside the range sets the counter to 255, so settleBound widens the
            // range in this same tick.
            if (n < lowNote_)
                lowCounter_ = kRangeHoldTicks - 1;
        } else if (n == lowNote_ && lowCounter_ < kRangeHoldTicks - 1) {
            lowCounter_ = 0;
        }
        if (n > highestSeen_) {
            highestSeen_ = n;
            if (n > highNote_)
                highCounter_ = kRangeHoldTicks - 1;
        } else if (n == highNote_ && highCounter_ < kRangeHoldTicks - 1) {
            highCounter_ = 0;
        }
    }
    // settleBound stands left of the ||, so its counter advances even when something has already
    // changed.
    changed = settleBound(lowNote_, lowestSeen_, lowCounter_, 127) || changed;
    changed = settleBound(highNote_, highestSeen_, highCounter_, 0) || changed;
    for (Note& note : notes_) {
        const bool lastOn = !note.events.empty() && note.events.back().on;
        if (note.held < 1 && lastOn) {
            note.events.push_back({layout_.right, false});
            changed = true;
        } else if (note.held >= 1 && !lastOn) {
            note.events.push_back({layout_.right, true});
            changed = true;
        }
    }
    if (changed)
        invalidateViews();
}

bool MidiOutputDisplayData::settleBound(int32_t& note, int32_t& seen, int32_t& counter, int32_t unseen)
{
    if (++counter <= kRangeHoldTicks - 1)
        return false;
    counter = 0;
    const bool moved = seen != note;
    if (moved) {
        note = seen;
        setRows();
    }
    seen = unseen;
    return moved;
}

void MidiOutputDisplayData::addView(CView* view)
{
    // The pointer is not owned, so a view has to be removed before it is destroyed.
    views_.push_back(view);
}

void MidiOutputDisplayData::removeView(CView* view)
{
    std::erase(views_, view);
}

void MidiOutputDisplayData::invalidateViews()
{
    for (CView* view : views_)
        view->invalid();
}
