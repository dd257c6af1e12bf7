// The stops of a walk through every page and panel of the editor, as data a window test follows:
// each stop is reached from the editor's resting state by setting the parameters it lists in
// their order (plain values, set on the controller as the pages set them) and then, where it
// names one, clicking the shown button with that hover text; it is left by its closing parameters
// set to 1 and back to 0 (or, with none, a click on the button again) and then the parameters set
// back to the values they had, in the reverse order. The same list serves a walk at each zoom.
#pragma once

#include "source/GUI/Pages/LayoutParams.h"
#include "source/Parameters/ParamIds.h"

#include <string>
#include <vector>

namespace editor_page_walk {

struct Setting
{
    ParamID id;
    double plain;
};

struct Stop
{
    std::string name;
    std::vector<Setting> settings;
    std::string opener;          // the hover text of a button clicked after the settings, or empty
    std::vector<ParamID> close;  // the kick parameters that close an opener's panel
};

// Editor parameters of the pop-overs and panels (controller-side only).
inline constexpr ParamID kRoutingPopover = 438000035;
inline constexpr ParamID kFilterHalf = 410000000;  // the filter page's shown filter: 0 or 1
inline constexpr ParamID kOpenPoleZeroEditor = 410000005;
inline constexpr ParamID kOpenLFOEditor = 445000048;
inline constexpr ParamID kOpenFirstRemapCurve = 467000008;
inline constexpr ParamID kCloseZoneEditor = 470000001;
inline constexpr ParamID kFirstArpShape = 113000000;
inline constexpr ParamID kSelectedModSource = 445000003;  // 6 to 15 the LFOs, the others envelopes
inline constexpr double kPoleZeroType = 103.;             // the voice filter type that shows "EDIT PZ"
inline constexpr double kRemapWarp = 11.;                 // "Remap 1", whose warp shows the REMAP switch
inline constexpr double kArpPattern = 0.;  // the arpeggiator's editor page shows a pattern only
inline constexpr double kFilterPage = 5.;
inline constexpr double kGlobalPage = 4.;

inline std::vector<Stop> editorStops()
{
    using namespace layout;
    std::vector<Stop> stops;
    // Each upper page over the first lower page, then the arpeggiator's lower page (the lower page
    // has two) and the modulation page with an LFO shown in place of the first envelope.
    for (int upper = 0; upper < 7; ++upper)
        stops.push_back({"upper page " + std::to_string(upper), {{kUpperPageID, double(upper)}}, "", {}});
    stops.push_back({"lower page 1", {{kLowerPageID, 1.}}, "", {}});
    stops.push_back({"the first LFO's page", {{kSelectedModSource, 6.}}, "", {}});
    stops.push_back({"the routing pop-over", {{kRoutingPopover, 1.}}, "", {}});
    // The first oscillator's panel of each type.
    for (int type = 1; type < 5; ++type)
        stops.push_back({"the first oscillator of type " + std::to_string(type),
                         {{makeParamID("Oscillator", 0, 33), double(type)}},
                         "",
                         {}});
    stops.push_back({"the second voice filter", {{kUpperPageID, kFilterPage}, {kFilterHalf, 1.}}, "", {}});
    // The expanded FX page, the expanded matrix and the preset browser.
    for (int area = 1; area < 4; ++area)
        stops.push_back({"main area " + std::to_string(area), {{kMainAreaID, double(area)}}, "", {}});
    // The panels that open over a page.
    stops.push_back({"the unison panel", {}, "Unison Settings", {}});
    stops.push_back({"the zone editor", {}, "Key and velocity zones", {kCloseZoneEditor}});
    stops.push_back({"the large LFO editor", {{kOpenLFOEditor, 1.}}, "", {}});
    stops.push_back({"the pole-zero editor",
                     {{kUpperPageID, kFilterPage},
                      {makeParamID("VoiceFilter", 0, 2), kPoleZeroType},
                      {kOpenPoleZeroEditor, 1.}},
                     "",
                     {}});
    stops.push_back({"the remap curve editor",
                     {{makeParamID("WTOsc", 0, 2), kRemapWarp}, {kOpenFirstRemapCurve, 1.}},
                     "",
                     {}});
    // The wavetable editor, the clip player and the arpeggiator's pattern page.
    for (int page = 1; page < 3; ++page)
        stops.push_back({"editor page " + std::to_string(page), {{kPageID, double(page)}}, "", {}});
    stops.push_back({"editor page 3", {{kFirstArpShape, kArpPattern}, {kPageID, 3.}}, "", {}});
    return stops;
}

}  // namespace editor_page_walk
