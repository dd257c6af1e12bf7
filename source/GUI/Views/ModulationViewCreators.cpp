/*
 * Assembles the list of creators that make the envelope, graph, filter and curve views by name.
 * Each entry joins a view name, a second name, a table of attributes and a factory that builds the
 * view from the rectangle, listener and tag it is given. Only the envelope's table is long enough
 * to be built by loops in its own function; the others are written in place or left empty.
 */
#include "source/GUI/Views/ModulationViewCreators.h"

#include "source/GUI/Views/EnvelopeDisplay.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/MiniCurve.h"
#include "source/GUI/Views/ModulationGraphs.h"
#include "source/GUI/Views/PZEditorGraph.h"

using namespace vgui;

namespace {

std::vector<VellViewCreator<EnvelopeDisplay>::Attribute> envelopeAttributes()
{
    using Display = EnvelopeDisplay;
    std::vector<VellViewCreator<Display>::Attribute> table;
    for (int32_t i = 0; i < 3; ++i) {
        // The array is static, so the name pointers stay valid after the function returns.
        static const char* const kNames[3] = {"cursorBmp1", "cursorBmp2", "cursorBmp3"};
        // The lambdas outlive the loop and so capture the index by value; a reference would
        // dangle.
        table.push_back(BitmapAttribute<Display>(
            kNames[i], [i](const Display& view) { return view.getCursorBitmap(i); },
            [i](Display& view, CBitmap* bitmap) { view.setCursorBitmap(i, bitmap); }));
    }
    for (int32_t i = 0; i < Display::kColourCount; ++i) {
        // The index serves both as the enum value and as the position in `kColourNames`, so the
        // two must keep the same order and `kColourCount` must match them.
        const auto which = static_cast<Display::Colour>(i);
        table.push_back(ColorAttribute<Display>(
            Display::kColourNames[i], [which](const Display& view) { return view.getColour(which); },
            [which](Display& view, const CColor& colour) { view.setColour(which, colour); }));
    }
    table.push_back(FontAttribute<Display>("fontA", &Display::getFontA, &Display::setFontA));
    table.push_back(FontAttribute<Display>("fontB", &Display::getFontB, &Display::setFontB));
    return table;
}

}  // namespace

std::vector<std::unique_ptr<VellViewCreatorBase>> envelopeAndGraphCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<EnvelopeDisplay>>(
        "EnvelopeDisplay", "VellRockerSwitch", envelopeAttributes(),
        [](const VellViewInputs& in) { return new EnvelopeDisplay(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ChaosGraph>>(
        "ChaosGraph", "CControl", std::vector<VellViewCreator<ChaosGraph>::Attribute>{},
        [](const VellViewInputs& in) { return new ChaosGraph(in.rect, in.listener, in.tag); }));
    // The graph asks the listener for its line colour only in its constructor and falls back to
    // white, so a listener given later would not change the colour.
    creators.push_back(std::make_unique<VellViewCreator<SNHGraph>>(
        "SNHGraph", "CControl", std::vector<VellViewCreator<SNHGraph>::Attribute>{},
        [](const VellViewInputs& in) { return new SNHGraph(in.rect, in.listener, in.tag); },
        VellViewCreatorBase::Listener::NeededToBuild));
    // The vector's element type is deduced from the two attributes, so both must have the same
    // type.
    creators.push_back(std::make_unique<VellViewCreator<FilterDisplay>>(
        "FilterDisplay", "CControl",
        std::vector{BitmapAttribute<FilterDisplay>("xyBackground", &FilterDisplay::getXYBackground,
                                                   &FilterDisplay::setXYBackground),
                    BitmapAttribute<FilterDisplay>("xyHandle", &FilterDisplay::getXYHandle,
                                                   &FilterDisplay::setXYHandle)},
        [](const VellViewInputs& in) { return new FilterDisplay(in.rect, in.listener, in.tag); }));
    // The second name is that of another creator in this list, as it is for `ModSlotMiniCurve`
    // below.
    creators.push_back(std::make_unique<VellViewCreator<PZEditorGraph>>(
        "PZEditorGraph", "FilterDisplay", std::vector<VellViewCreator<PZEditorGraph>::Attribute>{},
        [](const VellViewInputs& in) { return new PZEditorGraph(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<MiniCurve>>(
        "MiniCurve", "VellKnob", std::vector<VellViewCreator<MiniCurve>::Attribute>{},
        [](const VellViewInputs& in) { return new MiniCurve(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ModSlotMiniCurve>>(
        "ModSlotMiniCurve", "MiniCurve", std::vector<VellViewCreator<ModSlotMiniCurve>::Attribute>{},
        [](const VellViewInputs& in) { return new ModSlotMiniCurve(in.rect, in.listener, in.tag); }));
    return creators;
}
