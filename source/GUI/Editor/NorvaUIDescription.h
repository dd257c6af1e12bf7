#pragma once

#include "sdk/gui/uidesc/UIDescription.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

// The editor's UI description: each editor parses its own object from the module's description
// text (decompressed once per process). Colour lookups ask the editor's skin first.
class NorvaUIDescription : public vgui::UIDescription
{
public:
    // A description parsed from the compressed frame; null when the frame cannot be read or
    // decompresses to more than 3 MiB.
    static vgui::SharedPointer<NorvaUIDescription> create(std::span<const uint8_t> frame);

    // The skin's colour table (a JSON object of colour texts), or null; not owned.
    void setSkinColors(const nlohmann::json* colors) { skinColors_ = colors; }

    // The skin's colour when its table gives a valid colour text for the name, else the
    // description's colour, else the name itself as a colour text.
    bool getColor(std::string_view name, vgui::CColor& color) const override;

private:
    const nlohmann::json* skinColors_ = nullptr;
};
