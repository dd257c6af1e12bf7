#pragma once

// Marks a control whose value is its parameter's plain value rather than the normalized one:
// the page controller gives it the parameter's plain range and default.
class IControlUsesPlainValues
{
public:
    virtual ~IControlUsesPlainValues() = default;
};
