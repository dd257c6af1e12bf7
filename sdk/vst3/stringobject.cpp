/*
 * Stores the text before calling changed(), so a dependent that reads it back gets the new one.
 */
#include "sdk/vst3/stringobject.h"

namespace vst3 {

bool StringObject::setText(std::string_view text)
{
    if (text_ == text)
        return false;
    text_ = std::string(text);
    changed(kChanged);
    return true;
}

void StringObject::setTextAndNotify(std::string_view text)
{
    text_ = std::string(text);
    changed(kChanged);
}

}  // namespace vst3
