#include "source/GUI/Keyboards/KeyboardViewCreators.h"

#include "source/GUI/Keyboards/PianoKeyboards.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

namespace {

template <class T>
std::vector<typename VellViewCreator<T>::Attribute> keyRangeAttributes()
{
    return {SimpleAttribute<T, int32_t>("baseNote", &T::getBaseNote, &T::setBaseNote),
            SimpleAttribute<T, int32_t>("numKeys", &T::getNumKeys, &T::setNumKeys)};
}

}  // namespace

std::vector<std::unique_ptr<VellViewCreatorBase>> keyboardViewCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    auto piano = keyRangeAttributes<PianoKeyboard>();
    piano.push_back(FontAttribute<PianoKeyboard>("font", &PianoKeyboard::getFont, &PianoKeyboard::setFont));
    piano.push_back(ColorAttribute<PianoKeyboard>("fontColor", &PianoKeyboard::getFontColor,
                                                  &PianoKeyboard::setFontColor));
    piano.push_back(ColorAttribute<PianoKeyboard>("inScaleHighlightColor", &PianoKeyboard::getInScaleColor,
                                                  &PianoKeyboard::setInScaleColor));
    piano.push_back(ColorAttribute<PianoKeyboard>("clipTrigOctaveShade", &PianoKeyboard::getClipShade,
                                                  &PianoKeyboard::setClipShade));
    piano.push_back(ColorAttribute<PianoKeyboard>("arpTrigOctaveShade", &PianoKeyboard::getArpShade,
                                                  &PianoKeyboard::setArpShade));
    creators.push_back(std::make_unique<VellViewCreator<PianoKeyboard>>(
        "PianoKeyboard", "CControl", std::move(piano),
        [](const VellViewInputs& in) { return new PianoKeyboard(in.rect, in.listener, in.tag); }));
    auto trigger = keyRangeAttributes<ClipTriggerKeyboard>();
    trigger.push_back(ColorAttribute<ClipTriggerKeyboard>("spanKeyboardHighlightColor",
                                                          &ClipTriggerKeyboard::getSpanHighlightColor,
                                                          &ClipTriggerKeyboard::setSpanHighlightColor));
    creators.push_back(std::make_unique<VellViewCreator<ClipTriggerKeyboard>>(
        "ClipTriggerKeyboard", "CControl", std::move(trigger),
        [](const VellViewInputs& in) { return new ClipTriggerKeyboard(in.rect, in.listener, in.tag); }));
    return creators;
}
