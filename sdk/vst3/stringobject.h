// A text held as an object: its dependents are told when it changes.
#pragma once

#include "sdk/vst3/fobject.h"

#include <string>
#include <string_view>

namespace vst3 {

class StringObject : public FObject
{
    VST3_CLASS_ID("StringObject", FObject)
public:
    StringObject() = default;
    explicit StringObject(std::string_view text) : text_(text) {}

    const std::string& getText() const { return text_; }
    // Stores the text (UTF-8); a different text tells the dependents (kChanged). Answers
    // whether it changed.
    bool setText(std::string_view text);
    // Stores the text and tells the dependents whether or not it changed.
    void setTextAndNotify(std::string_view text);

private:
    std::string text_;
};

}  // namespace vst3
