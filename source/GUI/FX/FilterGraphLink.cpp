/*
 * Couples one graph view to three parameters of a page. Edits flow from the graph through
 * valueChanged into the parameters, while parameterChanged and animate carry values back and
 * redraw only on a difference. The page calls start first, so that bind has the switch state to
 * hand over; until bind succeeds there is no graph.
 */
#include "source/GUI/FX/FilterGraphLink.h"

#include "source/GUI/FX/DelayDisplay.h"
#include "source/GUI/FX/FXModuleSubController.h"
#include "source/GUI/FX/FXScopeSpectrum.h"

using namespace vgui;

FilterGraphLink::FilterGraphLink(int32_t freqTag, int32_t bwTag, int32_t showFFTTag)
    : freqTag_(freqTag), bwTag_(bwTag), showFFTTag_(showFFTTag)
{}

void FilterGraphLink::start(FXModuleSubController& page)
{
    showFFT_ = page.getParamPlainValue(showFFTTag_) != 0.;
    for (const int32_t tag : {freqTag_, bwTag_})
        page.listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
}

bool FilterGraphLink::bind(FXModuleSubController& page, CView* view)
{
    if (!page.registerView(view, graph_))
        return false;
    graph_->showSpectrum = showFFT_;
    // The values go through the page's own handler, so whatever else it does on a change happens
    // too. A tag without a parameter is skipped.
    for (const int32_t tag : {freqTag_, bwTag_})
        if (vst3::Parameter* parameter =
                page.getEditController()->getParameterObject(page.getParamIdForTag(tag)))
            page.onParameterChanged(tag, parameter->getNormalized(), parameter);
    return true;
}

// False while no graph is bound, which makes it the check to pass before valueChanged, where the
// graph is used without a null test.
bool FilterGraphLink::isGraph(const CControl* control) const
{
    return graph_ && control && static_cast<const CView*>(control) == static_cast<const CView*>(graph_);
}

// Both parameters are opened together because one drag of the handle moves both; endEdit must
// follow to close them.
void FilterGraphLink::beginEdit(FXModuleSubController& page)
{
    page.getController()->beginEdit(page.getParamIdForTag(freqTag_));
    page.getController()->beginEdit(page.getParamIdForTag(bwTag_));
}

void FilterGraphLink::endEdit(FXModuleSubController& page)
{
    page.getController()->endEdit(page.getParamIdForTag(freqTag_));
    page.getController()->endEdit(page.getParamIdForTag(bwTag_));
}

void FilterGraphLink::valueChanged(FXModuleSubController& page)
{
    page.setParamNormalized(freqTag_, graph_->frequency);
    page.setParamNormalized(bwTag_, graph_->bandwidth);
}

void FilterGraphLink::parameterChanged(int32_t tag, double normalized)
{
    if (!graph_ || (tag != freqTag_ && tag != bwTag_))
        return;
    float& value = tag == freqTag_ ? graph_->frequency : graph_->bandwidth;
    // Compared after narrowing to float: 0.1 as a double never equals 0.1f, so a plain compare
    // would redraw each time.
    if (value != static_cast<float>(normalized)) {
        value = static_cast<float>(normalized);
        graph_->invalid();
    }
}

void FilterGraphLink::animate(FXModuleSubController& page)
{
    if (!graph_)
        return;
    for (const int32_t tag : {freqTag_, bwTag_}) {
        float& value = tag == freqTag_ ? graph_->frequency : graph_->bandwidth;
        const auto modulated = static_cast<float>(page.getModulatedValue(tag));
        if (value != modulated) {
            value = modulated;
            graph_->invalid();
        }
    }
    // The graph flips its own switch, so the change is noticed here by comparison and written to
    // the parameter once.
    if (graph_->showSpectrum != showFFT_) {
        showFFT_ = graph_->showSpectrum;
        page.setParamPlainValue(showFFTTag_, showFFT_ ? 1. : 0.);
    }
    if (showFFT_ && analyseFXScope(page.getController()->getDSPSharedData(), page.getBus(),
                                   page.getPosition(), spectrumHistory_, graph_->spectra))
        graph_->invalid();
}
