// A whole copy of an editable clip (notes, lanes, region, view settings, name and file state)
// that an undo step owns, and its way back into the clip, which also goes to the processor. The
// slot's parameters are host parameters and stay as they are.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

class ControllerClipBase;

class ClipSnapshot
{
public:
    static ClipSnapshot of(const ControllerClipBase& clip);
    void restoreInto(ControllerClipBase& clip) const;

private:
    std::shared_ptr<const nlohmann::json> document_;
    std::string name_;
    std::string filePath_;
    bool modified_ = false;
};
