#pragma once

// The catalogue of the editor's own view classes: for each registered name its base view name,
// its class chain, its attribute table and what `create` builds. A registered creator must match
// its row; the rows of classes not built yet are pending.
#include "sdk/gui/uidesc/IViewCreator.h"

#include <vector>

namespace view_catalogue {

enum class Kind
{
    Bool,
    Int32,
    Float32,
    Float64,
    Text,
    Colour,
    Font,
    Bitmap,
    Point,
    Tag
};

vgui::IViewCreator::AttrType attrTypeOf(Kind kind);

struct Attribute
{
    const char* name;
    Kind kind;
    // The value before the description is applied, as the getter writes it: a literal colour is
    // given as "#rrggbbaa", a named one by its name; null when the getter has no text for it.
    const char* initial;
    // What the setter does besides storing ("" for nothing).
    const char* effect = "";
};

struct Row
{
    const char* name;
    const char* base;
    // The class chain, most derived first ("ColorView <- CView").
    const char* classes;
    std::vector<Attribute> attributes;
    // What reaches the constructor: R the rectangle, L the listener, T the tag; in parentheses
    // what is read but not passed.
    const char* construction;
    // Initial state set at construction beyond the attribute defaults ("" for none).
    const char* initialState;
    // Colours asked from the listener by name while the view is built.
    std::vector<const char*> namedColours = {};
};

const std::vector<Row>& rows();

}  // namespace view_catalogue
