/*
 * Keeps the curve display and the processor's shared curves in step. Curves come in through
 * refreshDisplay, when the display is created, the selection changes or the processor reports an
 * update; edits go out through snapshot, which turns the display's points into a record, and send.
 * A press stores a snapshot that the release pairs with a second one to form an undo step. The
 * selected index is read anew for each operation, so both directions address the curve chosen at
 * that moment.
 */
#include "source/GUI/Pages/ScalarCurveController.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/ScalarCurveDisplay.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Points past this index have no curvature of their own on the display.
constexpr int32_t kLastCurvedPoint = 15;

}  // namespace

ScalarCurveController::ScalarCurveController(IController* parent, INorvaController* controller,
                                             const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{
    listenForParamChanges(nullptr, kSelectedCurveID, true);
}

ScalarCurveController::~ScalarCurveController()
{
    if (display_)
        display_->unregisterViewEventListener(this);
    before_.reset();
}

// Clamped because callers index the shared curve array with the result unchecked: a plain value of
// 3 gives 1.
int32_t ScalarCurveController::selectedCurve()
{
    const auto plain = static_cast<int32_t>(std::lround(page_params::plainOf(controller_, kSelectedCurveID)));
    return std::clamp(plain, 0, kNumCurves - 1);
}

std::shared_ptr<ScalarCurve> ScalarCurveController::snapshot(bool changed) const
{
    auto curve = std::make_shared<ScalarCurve>();
    if (!display_)
        return curve;
    const double width = display_->horizontalScale();
    const double height = display_->verticalScale();
    const int32_t last = display_->lastPointIndex();
    // numPoints holds the index of the last point, not a count, so the loop includes it: a value
    // of 3 writes four points, up to the record's capacity.
    curve->numPoints = last;
    for (int32_t i = 0; i <= last && i < ScalarCurve::kPointCapacity; ++i) {
        const auto n = static_cast<size_t>(i);
        // Display coordinates are divided by the scale, so x = 50 on a width of 200 becomes 0.25.
        // A display without size gives 0 in place of a division by zero.
        curve->xVals[n] = width > 0. ? display_->point(i).x / width : 0.;
        curve->yVals[n] = height > 0. ? display_->point(i).y / height : 0.;
        curve->curveVals[n] = i <= kLastCurvedPoint ? display_->curvature(i) : 0.5;
    }
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const int32_t index = const_cast<ScalarCurveController*>(this)->selectedCurve();
    // The display doesn't supply the legato setting, so it is carried over from the shared curve;
    // otherwise sending an edited shape would reset it.
    if (shared && shared->scalarCurves[static_cast<size_t>(index)])
        curve->legato = shared->scalarCurves[static_cast<size_t>(index)]->legato;
    curve->render();
    // Taking the flag after rendering leaves the mark dependent on the argument alone.
    curve->takeChanged();
    if (changed)
        curve->markChanged();
    return curve;
}

void ScalarCurveController::send(int32_t curve, const ScalarCurve& record) const
{
    if (!sender_)
        return;
    const auto bytes = record.toBytes();
    sender_->sendScalarCurve(curve, std::as_bytes(std::span<const uint8_t, ScalarCurve::kRecordSize>(bytes)));
}

void ScalarCurveController::refreshDisplay()
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (!display_ || !shared)
        return;
    if (const ScalarCurve* curve = shared->scalarCurves[static_cast<size_t>(selectedCurve())])
        display_->loadCurve(*curve);
}

CView* ScalarCurveController::verifyView(CView* view, const UIAttributes& attributes,
                                         const UIDescription* description)
{
    if (registerView(view, display_)) {
        display_->registerViewEventListener(this);
        // Loads the curve at once, since a new display would otherwise wait for the next selection
        // change or processor update.
        refreshDisplay();
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void ScalarCurveController::valueChanged(CControl* control)
{
    if (control != display_)
        return;
    send(selectedCurve(), *snapshot(false));
}

void ScalarCurveController::viewOnEvent(CView* view, Event& event)
{
    if (view != display_)
        return;
    // A release without a stored press adds no undo step.
    if (event.type == EventType::MouseDown) {
        before_ = snapshot(true);
    } else if (event.type == EventType::MouseUp && before_) {
        auto after = snapshot(true);
        const int32_t index = selectedCurve();
        auto before = std::move(before_);
        before_.reset();
        if (!undo_)
            return;
        // The first function redoes, the second undoes. The index is captured by value, so a later
        // change of selection doesn't redirect the step to the other curve, and the shared
        // pointers keep both records alive as long as the step.
        undo_->addLambdaAction([this, index, after] { send(index, *after); },
                               [this, index, before] { send(index, *before); });
    }
}

void ScalarCurveController::notify(const VstMessage& message)
{
    int64_t update = 0;
    // Only the presence of the attribute counts; its value is not used.
    if (message.isID("ScalarCurve") && message.getInt("UpdateGraph", update))
        refreshDisplay();
    NorvaSubController::notify(message);
}

void ScalarCurveController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    if (parameter && parameter->getInfo().id == kSelectedCurveID)
        refreshDisplay();
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void ScalarCurveController::animate()
{
    if (display_) {
        // The velocity (curve 0) or the key (curve 1) of the note that started last, while any
        // voice sounds.
        const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
        const bool sounding = shared && shared->status && shared->status->activeVoices > 0;
        const int32_t curve = selectedCurve();
        const std::atomic<double>* input = !shared      ? nullptr
                                           : curve == 0 ? shared->lastNoteVelocity
                                           : curve == 1 ? shared->lastNoteKey
                                                        : nullptr;
        // A position of -1 stands for no input to show. Inputs above 1 are capped at the right
        // end, and a relaxed load is enough because the value only places a marker.
        display_->setInputPosition(input && sounding ? std::min(input->load(std::memory_order_relaxed), 1.)
                                                     : -1.);
    }
    NorvaSubController::animate();
}

// Detaches the listener while the display still exists.
void ScalarCurveController::onViewWillDelete(CView* view)
{
    if (view == display_)
        display_->unregisterViewEventListener(this);
    NorvaSubController::onViewWillDelete(view);
}
