#pragma once

#include "source/Parameters/NorvaParameter.h"

#include <string>
#include <vector>

// A parameter whose plain value is an index into a list of item names; typed text is matched
// against the names, ignoring letter case. The step count is the number of items minus one.
class ListParameter : public NorvaParameter
{
    VST3_CLASS_ID("ListParameter", NorvaParameter)
public:
    using NorvaParameter::NorvaParameter;

    // Copies the items (giving the list its own vector does nothing).
    void setItems(const std::vector<std::string>& newItems);
    // Takes over the items; the given vector is left empty.
    void assignItems(std::vector<std::string>& newItems);
    const std::vector<std::string>& getItems() const { return items; }

    ParamValue toPlain(ParamValue x) const override;
    ParamValue toNormalized(ParamValue v) const override;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

protected:
    std::vector<std::string> items;
};
