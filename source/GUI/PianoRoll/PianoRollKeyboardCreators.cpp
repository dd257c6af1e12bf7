/*
 * Builds the view creators for the arpeggiator's step grid and the two note grid keyboards. Each
 * creator pairs a view name with a list of attributes and a factory, which makes the view from the
 * rectangle, listener and tag it is given. The caller owns the returned list.
 */
#include "source/GUI/PianoRoll/PianoRollKeyboardCreators.h"

#include "source/GUI/PianoRoll/ArpStepGrid.h"
#include "source/GUI/PianoRoll/PianoRollKeyboard.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

std::vector<std::unique_ptr<VellViewCreatorBase>> pianoRollKeyboardCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<ArpNoteGrid>>(
        "ArpNoteGrid", "NoteGrid", std::vector<VellViewCreator<ArpNoteGrid>::Attribute>{},
        [](const VellViewInputs& in) { return new ArpNoteGrid(in.rect, in.listener, in.tag); }));

    std::vector<VellViewCreator<PianoRollKeyboard>::Attribute> keyboard;
    keyboard.push_back(FontAttribute<PianoRollKeyboard>(
        "Font", [](const PianoRollKeyboard& view) { return view.getFont(); },
        [](PianoRollKeyboard& view, CFontDesc* font) { view.setFont(font); }));
    // Index i serves both as the Colour value and as the position in kColourNames, so the two
    // orders must match. The lambdas capture `which` by value because they outlive the loop pass
    // that made them.
    for (int32_t i = 0; i < PianoRollKeyboard::kNumColours; ++i) {
        const auto which = PianoRollKeyboard::Colour(i);
        keyboard.push_back(ColorAttribute<PianoRollKeyboard>(
            PianoRollKeyboard::kColourNames[size_t(i)].attribute,
            [which](const PianoRollKeyboard& view) { return view.getColour(which); },
            [which](PianoRollKeyboard& view, CColor colour) { view.setColour(which, colour); }));
    }
    // The attribute list is moved away here, so it has to be complete before this call.
    creators.push_back(std::make_unique<VellViewCreator<PianoRollKeyboard>>(
        "PianoRollKeyboard", "CControl", std::move(keyboard),
        [](const VellViewInputs& in) { return new PianoRollKeyboard(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ArpPianoRollKeyboard>>(
        "ArpPianoRollKeyboard", "PianoRollKeyboard",
        std::vector<VellViewCreator<ArpPianoRollKeyboard>::Attribute>{},
        [](const VellViewInputs& in) { return new ArpPianoRollKeyboard(in.rect, in.listener, in.tag); }));
    return creators;
}
