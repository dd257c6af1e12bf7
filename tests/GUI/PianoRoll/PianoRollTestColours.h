// A dark piano-roll palette for the drawings the piano roll tests compare with golden images.
#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>
#include <utility>

namespace piano_roll_colours {

// Passes each row of the table to color() and returns the same builder by reference, so the call
// can stand inside a chain of other builder calls. Nothing is kept between calls.
inline vgui::UIDescriptionBuilder& add(vgui::UIDescriptionBuilder& builder)
{
    // The fourth number of a colour is its alpha, and rows below 255 let what lies beneath show
    // through. The lasso fill and border, for example, share 64, 128, 255 and differ by an alpha
    // of 64 against 255. A changed row changes the drawings that use it, so their golden images
    // have to be made anew.
    const std::pair<const char*, vgui::CColor> colours[] = {
        {"AutomationLaneBackground", {32, 34, 40, 255}},
        {"PianoRollBarBeatStepColorA", {90, 94, 104, 255}},
        {"PianoRollBarBeatStepColorB", {64, 68, 76, 255}},
        {"PianoRollBarBeatStepColorC", {48, 51, 58, 255}},
        {"PianoRollBeatOrBarShadeAlpha", {255, 255, 255, 16}},
        {"PianoRollPlayheadColor", {255, 204, 0, 255}},
        {"PianoRollShadePastRegionEndAlphaColor", {0, 0, 0, 96}},
        {"PianoRollLassoFillColor", {64, 128, 255, 64}},
        {"PianoRollLassoBorderColor", {64, 128, 255, 255}},
        {"PianoRollBackgroundLines", {21, 22, 26, 255}},
        {"PianoRollBackgroundRowBlackKey", {37, 39, 45, 255}},
        {"PianoRollBackgroundRowWhiteKey", {46, 49, 56, 255}},
        {"PianoRollBackgroundRowRootKey", {62, 68, 82, 255}},
        {"PianoRollBackgroundRowNotInScale", {28, 29, 34, 255}},
        {"PianoRollNoteBaseColor", {95, 176, 255, 255}},
        {"PianoRollNoteActiveColor", {255, 255, 255, 255}},
        {"PianoRollNoteSelectedFill", {255, 210, 95, 255}},
        {"PianoRollNoteSelectedBorder", {255, 255, 255, 255}},
        {"PianoRollNoteText", {16, 16, 16, 255}},
        {"PianoRollNoteGateShading", {0, 0, 0, 112}},
        {"PianoRollNoteMutedColor", {112, 112, 112, 255}},
        {"PianoRollNoteMutedFrameColor", {80, 80, 80, 255}},
        {"PianoRollVeloStalkInNoteBackground", {0, 0, 0, 64}},
        {"PianoRollVeloStalkInNote", {255, 255, 255, 160}},
        {"PianoRollKeyboardKeyWhite", {232, 232, 232, 255}},
        {"PianoRollKeyboardKeyBlack", {32, 32, 32, 255}},
        {"PianoRollKeyboardKeyActive", {95, 176, 255, 255}},
        {"PianoRollKeyboardBetweenKeys", {144, 144, 144, 255}},
        {"PianoRollKeyboardText", {32, 32, 32, 255}},
        {"PianoRollTimelineText", {192, 192, 192, 255}},
    };
    // The names are string literals, so the pointers in the table stay valid for the whole
    // program.
    for (const auto& [name, colour] : colours)
        builder.color(name, colour);
    return builder;
}

}  // namespace piano_roll_colours
