/*
 * Connects one oscillator slot's published sample to its page: binds the sample view and the
 * content menu as they are created, pushes frames, slices and root note into the view, and moves
 * the playhead on each animation tick. Positions come from the slot's SampleFollower, looked up
 * afresh in the shared DSP data on each call, so the page can exist before that data does. Menus
 * it doesn't fill, and the rest of the view and animation work, go on to the base class.
 */
#include "source/GUI/Osc/SampleOscController.h"

#include "source/Controller/NorvaController.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Osc/SoundingVoices.h"
#include "source/GUI/Views/TextControls.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/SampleOscState.h"

using namespace vgui;

SampleOscController::SampleOscController(IController* parent, INorvaController* controller, int32_t slot,
                                         const UIDescription* description, IRunLoopService* runLoop)
    : SampleBasedOscController(parent, controller, kOsc_Sample, "SampleOsc", slot, description, runLoop)
{}

const SampleFollower* SampleOscController::follower() const
{
    // A missing link gives null: no shared data yet, a slot outside oscStates, or an empty entry.
    // Callers then fall back to -1.0, the value for no position.
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const int32_t slot = getModuleIndex();
    if (!shared || slot < 0 || slot >= static_cast<int32_t>(shared->oscStates.size()))
        return nullptr;
    const OscState* osc = shared->oscStates[static_cast<size_t>(slot)];
    return osc ? osc->sampleState() : nullptr;
}

double SampleOscController::getLiveStartPosition() const
{
    const SampleFollower* state = follower();
    return state ? state->startPosition.load(std::memory_order_relaxed) : -1.0;
}

CView* SampleOscController::verifyView(CView* view, const UIAttributes& attributes,
                                       const UIDescription* description)
{
    if (auto* display = dynamic_cast<SampleDisplay*>(view))
        bindDisplay(display);
    if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view); menu && menu->getTag() == kContentMenuTag) {
        bindContentMenu(menu);
        createContentLabel();
    }
    return SampleBasedOscController::verifyView(view, attributes, description);
}

void SampleOscController::animate()
{
    if (SampleDisplay* display = getSampleDisplay()) {
        const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
        const bool sounding = voicesSounding(shared);
        const SampleFollower* state = follower();
        // Without a sounding voice the last playPosition would stay on screen, so -1.0 replaces
        // it.
        display->setPlayhead(sounding && state ? state->playPosition.load(std::memory_order_relaxed) : -1.0);
    }
    SampleBasedOscController::animate();
}

void SampleOscController::createContentLabel()
{
    createPublishedContentLabel();
}

void SampleOscController::refreshDisplayFromSample()
{
    SampleDisplay* display = getSampleDisplay();
    if (!display || !norva_)
        return;
    showPublishedSample();
    const PublishedSample published = norva_->getOscSampleData(getModuleIndex());
    // The slot's own list: "SetSliceMarkers" changes it, not the published record's copy of the
    // file's markers. Both are written on this thread (the processor's message handling).
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const int32_t slot = getModuleIndex();
    if (const OscState* osc =
            shared && slot >= 0 && slot < 3 ? shared->oscStates[static_cast<size_t>(slot)] : nullptr) {
        // A negative marker count is taken as 0, so that the cast to size_t can't turn it into a
        // huge length.
        std::vector<double> slices(static_cast<size_t>(std::max(osc->sliceMarkerCount(), 0)));
        for (size_t i = 0; i < slices.size(); ++i)
            slices[i] = osc->sliceMarker(static_cast<int32_t>(i));
        display->setSlices(slices);
    } else {
        display->setSlices(published.sliceMarkers);
    }
    // The parameter's plain value counts steps of 12 notes from 24: a plain value of 3 gives 3 *
    // 12 + 24 = 60.
    if (vst3::Parameter* root = controller_->getParameterObject(ids().rootNote))
        display->setRootNote(static_cast<int32_t>(std::lround(root->toPlain(root->getNormalized()))) * 12 +
                             24);
}

void SampleOscController::onOptionMenuPrePopup(COptionMenu* menu)
{
    // prepareContentMenu() answers false for a menu other than the content menu, which the base
    // then handles.
    if (!prepareContentMenu(menu))
        SampleBasedOscController::onOptionMenuPrePopup(menu);
}
