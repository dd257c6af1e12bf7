/*
 * Turns a description node's attributes into the inputs a view is constructed from, and converts
 * simple values to and from text. The creator template calls readInputs before it constructs the
 * view, and its attribute records use the converters in their getters and setters. Each text
 * reader returns false and leaves its output untouched when the text does not parse, so a setter
 * runs only with a value that was really read.
 */
#include "source/GUI/Views/VellViewCreator.h"

#include "source/GUI/Views/IVellControlListener.h"

#include <cmath>
#include <optional>

using namespace vgui;

VellViewInputs VellViewCreatorBase::readInputs(const UIAttributes& attributes,
                                               const UIDescription* description)
{
    VellViewInputs inputs;
    inputs.description = description;
    if (description) {
        const auto* subController = attributes.getAttributeValue("sub-controller");
        auto* listener = description->getControlListenerFor(subController ? *subController : std::string());
        inputs.listener = dynamic_cast<IVellControlListener*>(listener);
        if (const auto* tag = attributes.getAttributeValue("control-tag"))
            inputs.tag = description->resolveControlTag(*tag);
    }
    CPoint origin;
    CPoint size;
    attributes.getPointAttribute("origin", origin);
    attributes.getPointAttribute("size", size);
    // CRect takes edges, not a size: origin (10, 20) with size (30, 40) gives right 40 and bottom
    // 60.
    inputs.rect = CRect(origin.x, origin.y, origin.x + size.x, origin.y + size.y);
    return inputs;
}

namespace vell_text {

std::string boolToString(bool value)
{
    return value ? "true" : "false";
}

bool stringToBool(const std::string& text, bool& value)
{
    if (text != "true" && text != "false")
        return false;
    value = text == "true";
    return true;
}

std::string integerToString(int32_t value)
{
    return UIAttributes::integerToString(value);
}

namespace {

template <class N>
bool assignIfRead(const std::optional<N>& number, N& value)
{
    if (number)
        value = *number;
    return number.has_value();
}

}  // namespace

bool stringToInteger(const std::string& text, int32_t& value)
{
    return assignIfRead(UIAttributes::stringToInteger(text), value);
}

std::string doubleToString(double value)
{
    return UIAttributes::doubleToString(value);
}

bool stringToDouble(const std::string& text, double& value)
{
    return assignIfRead(UIAttributes::stringToDouble(text), value);
}

std::string floatToString(float value)
{
    return UIAttributes::doubleToString(value);
}

bool stringToFloat(const std::string& text, float& value)
{
    double wide = 0.;
    // The check follows the narrowing because a finite double can exceed the float range: 1e39
    // becomes infinity and is refused.
    if (!stringToDouble(text, wide) || !std::isfinite(static_cast<float>(wide)))
        return false;
    value = static_cast<float>(wide);
    return true;
}

bool writeName(std::string name, std::string& text)
{
    // The colour, font and tag getters pass an empty name when they have no description to look
    // in.
    if (name.empty())
        return false;
    text = std::move(name);
    return true;
}

}  // namespace vell_text
