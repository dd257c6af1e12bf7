/*
 * Builds an editor's description object from the compressed frame and lets a skin override named
 * colours one by one, with the parsed description answering for the rest.
 */
#include "source/GUI/Editor/NorvaUIDescription.h"

#include "sdk/gui/uidesc/CompressedDescription.h"
#include "source/GUI/Editor/EditorSkins.h"

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace vgui;

SharedPointer<NorvaUIDescription> NorvaUIDescription::create(std::span<const uint8_t> frame)
{
    const auto text = CompressedDescription::text(frame.data(), frame.size());
    auto description = makeOwned<NorvaUIDescription>();
    if (text.empty() || !description->parse(text)) {
        std::fprintf(stderr, "editor: the module's UI description cannot be read: %s\n",
                     description->getParseError().c_str());
        return nullptr;
    }
    return description;
}

bool NorvaUIDescription::getColor(std::string_view name, CColor& color) const
{
    // A missing table, an unknown name, a non-string value and a text that does not parse all end
    // in the base lookup, so a skin may list just some colours.
    if (skinColors_ && skinColors_->is_object()) {
        const auto found = skinColors_->find(std::string(name));
        if (found != skinColors_->end() && found->is_string())
            if (const auto parsed = editorskins::parseColorText(found->get_ref<const std::string&>())) {
                color = *parsed;
                return true;
            }
    }
    return UIDescription::getColor(name, color);
}
