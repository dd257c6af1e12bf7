/*
 * Maps a normalised value to an index into a list of names and back, taking the step count as the
 * highest index. Replacing the items leaves the step count as it is, so the caller has to keep the
 * two in agreement.
 */
#include "source/Parameters/ListParameter.h"

#include "sdk/vst3/fstring.h"

void ListParameter::setItems(const std::vector<std::string>& newItems)
{
    if (&newItems != &items)
        items = newItems;
}

void ListParameter::assignItems(std::vector<std::string>& newItems)
{
    // Without this test the clear() below would empty the parameter's own list.
    if (&newItems == &items)
        return;
    items = std::move(newItems);
    newItems.clear();
}

vst3::ParamValue ListParameter::toPlain(ParamValue x) const
{
    return vst3::stringListToPlain(x, info().stepCount);
}

vst3::ParamValue ListParameter::toNormalized(ParamValue v) const
{
    // Without steps the only index is 0, and nothing is divided by zero. With 4 steps, index 3
    // gives 0.75.
    return info().stepCount > 0 ? clampNormalized(v / info().stepCount) : 0.0;
}

std::string ListParameter::valueText(ParamValue x) const
{
    const auto i = static_cast<int64_t>(toPlain(x));
    if (i < 0 || i >= static_cast<int64_t>(items.size()))
        return {};
    return items[static_cast<size_t>(i)];
}

bool ListParameter::parseText(const std::string& text, ParamValue& x) const
{
    // Of duplicate names the first one wins.
    for (size_t i = 0; i < items.size(); ++i) {
        if (vst3::equalsIgnoreCase(items[i], text)) {
            x = toNormalized(static_cast<double>(i));
            return true;
        }
    }
    return false;
}
