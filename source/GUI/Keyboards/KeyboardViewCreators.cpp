/*
 * Describes the two on-screen keyboards to the UI description system and checks the key ranges
 * written in its templates. Each creator pairs a list of attributes, bound to getters and setters
 * of the view, with a function that constructs the view. The lint walks the raw template nodes
 * without building views, which matters because the setters silently clamp a bad range that the
 * lint would report.
 */
#include "source/GUI/Keyboards/KeyboardViewCreators.h"

#include "source/GUI/Keyboards/PianoKeyboards.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UINode.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

namespace {

// Both keyboards share these two attributes, so the accessors are bound through T. The lint reads
// the same two names from the nodes, and a rename has to reach both places.
template <class T>
std::vector<typename VellViewCreator<T>::Attribute> keyRangeAttributes()
{
    return {SimpleAttribute<T, int32_t>("baseNote", &T::getBaseNote, &T::setBaseNote),
            SimpleAttribute<T, int32_t>("numKeys", &T::getNumKeys, &T::setNumKeys)};
}

// The keyboard's integer attribute, or its initial value when the node lacks it.
bool keyRangeValue(const UIAttributes& attributes, const char* name, int32_t initial, int32_t& value)
{
    // The initial value is stored before parsing, so a missing attribute counts as a successful
    // read. The result is false only when the text is present but is not an integer.
    const std::string* text = attributes.getAttributeValue(name);
    value = initial;
    return !text || vell_text::stringToInteger(*text, value);
}

// A child node is named after its class unless it says otherwise.
void lintKeyRanges(const UINode& node, const std::string& path, std::vector<std::string>& problems)
{
    const auto& attributes = node.getAttributes();
    const std::string* classValue = attributes.getAttributeValue("class");
    const std::string* viewClass = classValue ? classValue : &node.getName();
    if (*viewClass == "PianoKeyboard" || *viewClass == "ClipTriggerKeyboard") {
        int32_t base = 0;
        int32_t keys = 0;
        const bool read =
            keyRangeValue(attributes, "baseNote", 0, base) && keyRangeValue(attributes, "numKeys", 96, keys);
        // The conditions cover failed reads first, then the range. With the initial 96 keys, a
        // base of 24 ends at 120 and passes, while 36 gives 132 and is reported. A base of 30
        // fails the multiple-of-12 test whatever the count.
        if (!read || base < 0 || base > 127 || base % 12 != 0 || keys < 1 || base + keys > 128)
            problems.push_back(*viewClass + " keys outside the MIDI notes or not from a C at " + path);
    }
    // Keyboards may sit at any depth, so the children are visited even below a keyboard node, and
    // the path grows by one name per level to locate the problem.
    for (const auto& child : node.getChildren())
        lintKeyRanges(*child, path + "/" + child->getName(), problems);
}

}  // namespace

std::vector<std::string> lintKeyboardKeyRanges(const UIDescription& description)
{
    std::vector<std::string> problems;
    // A name whose template cannot be fetched is skipped without a message.
    for (const auto& name : description.getTemplateNames())
        if (const UINode* node = description.getTemplate(name))
            lintKeyRanges(*node, "templates/" + name, problems);
    return problems;
}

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
