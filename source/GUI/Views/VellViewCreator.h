#pragma once

#include "sdk/gui/base/CRect.h"
#include "sdk/gui/uidesc/IViewCreator.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "sdk/gui/uidesc/UIDescription.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class IVellControlListener;

// What `create` gathers from a description node before it constructs a view: the rectangle of
// "origin" and "size", the listener of the controller in force and the tag of "control-tag".
struct VellViewInputs
{
    vgui::CRect rect;
    IVellControlListener* listener = nullptr;
    int32_t tag = -1;
    const vgui::UIDescription* description = nullptr;
};

// The part of every creator that does not depend on the view class.
class VellViewCreatorBase : public vgui::ViewCreatorAdapter
{
public:
    // Whether a class asks its listener for colours or its sub-controller while it is built.
    enum class Listener
    {
        Optional,
        NeededToBuild
    };

    VellViewCreatorBase(const char* viewName, const char* baseViewName, Listener listener)
        : viewName_(viewName), baseViewName_(baseViewName), listener_(listener)
    {}

    const char* getViewName() const override { return viewName_; }
    const char* getBaseViewName() const override { return baseViewName_; }
    const char* getDisplayName() const override { return viewName_; }
    bool needsListenerToBuild() const { return listener_ == Listener::NeededToBuild; }

    // The node's inputs, in this order: the listener the description's controller gives for the
    // node's "sub-controller" (none unless it is an IVellControlListener), the tag of
    // "control-tag" (-1 when absent or unknown), then "origin" and "size" ((0, 0) each when absent
    // or not a point).
    static VellViewInputs readInputs(const vgui::UIAttributes& attributes,
                                     const vgui::UIDescription* description);

private:
    const char* viewName_;
    const char* baseViewName_;
    Listener listener_;
};

// The creator of one own view class T: constructs T from a node's inputs and applies T's table
// of attributes, each with a text getter and setter bound to T's accessors.
template <class T>
class VellViewCreator : public VellViewCreatorBase
{
public:
    using Description = const vgui::UIDescription*;

    // One table record. The setter receives no text when the node lacks the attribute and then
    // does nothing; the getter answers false when the value has no text form.
    struct Attribute
    {
        const char* name;
        AttrType type;
        std::function<bool(const T& view, std::string& text, Description description)> get;
        std::function<void(T& view, const std::string* text, Description description)> set;
    };
    using Construct = std::function<T*(const VellViewInputs& inputs)>;

    VellViewCreator(const char* viewName, const char* baseViewName, std::vector<Attribute> table,
                    Construct construct, Listener listener = Listener::Optional)
        : VellViewCreatorBase(viewName, baseViewName, listener), table_(std::move(table)),
          construct_(std::move(construct))
    {}

    // Never null: a failing construction throws.
    vgui::CView* create(const vgui::UIAttributes& attributes, Description description) const override
    {
        return construct_(readInputs(attributes, description));
    }

    // Every record's setter in table order, with the node's text or none. A view of another class
    // is left alone. Always true, so the creators of the base chain apply next.
    bool apply(vgui::CView* view, const vgui::UIAttributes& attributes,
               Description description) const override
    {
        auto* typed = dynamic_cast<T*>(view);
        if (!typed)
            return true;
        for (const auto& record : table_)
            record.set(*typed, attributes.getAttributeValue(record.name), description);
        return true;
    }

    bool getAttributeNames(StringList& names) const override
    {
        for (const auto& record : table_)
            names.emplace_back(record.name);
        return true;
    }

    AttrType getAttributeType(const std::string& name) const override
    {
        const auto* record = find(name);
        return record ? record->type : kUnknownType;
    }

    // True for a name of the table whatever the getter answers (the text is then left as it is);
    // false for other names and for a view of another class.
    bool getAttributeValue(vgui::CView* view, const std::string& name, std::string& value,
                           Description description) const override
    {
        const auto* record = find(name);
        const auto* typed = dynamic_cast<const T*>(view);
        if (!record || !typed)
            return false;
        record->get(*typed, value, description);
        return true;
    }

    const std::vector<Attribute>& table() const { return table_; }

private:
    const Attribute* find(const std::string& name) const
    {
        for (const auto& record : table_)
            if (name == record.name)
                return &record;
        return nullptr;
    }

    std::vector<Attribute> table_;
    Construct construct_;
};

// The text forms of the simple kinds, as the description writes them.
namespace vell_text {

std::string boolToString(bool value);
// Exactly "true" or "false".
bool stringToBool(const std::string& text, bool& value);
std::string integerToString(int32_t value);
// Blanks ignored; digits, "+" and "-" only; a 32-bit decimal.
bool stringToInteger(const std::string& text, int32_t& value);
// The C locale's shortest general form with 6 significant digits (0.5, 12, 1e+06).
std::string doubleToString(double value);
bool stringToDouble(const std::string& text, double& value);
std::string floatToString(float value);
// Read as a double; refused when it does not fit a float.
bool stringToFloat(const std::string& text, float& value);
// A description name as the getter's text: false, and the text left as it is, for no name.
bool writeName(std::string name, std::string& text);

}  // namespace vell_text

// The building functions of the table records. Getters and setters are member functions of T (or
// of one of its bases), or callables taking the view first.
template <class T, class V, class Getter, class Setter>
typename VellViewCreator<T>::Attribute
SimpleAttribute(const char* name, vgui::IViewCreator::AttrType type, Getter getter,
                std::string (*toString)(V), Setter setter, bool (*fromString)(const std::string&, V&))
{
    return {name, type,
            [getter, toString](const T& view, std::string& text, const vgui::UIDescription*) {
                text = toString(std::invoke(getter, view));
                return true;
            },
            [setter, fromString](T& view, const std::string* text, const vgui::UIDescription*) {
                V value{};
                if (text && fromString(*text, value))
                    std::invoke(setter, view, value);
            }};
}

// The kind and text form of each simple value type.
template <class V>
struct SimpleTextForm;
template <>
struct SimpleTextForm<bool>
{
    static constexpr auto type = vgui::IViewCreator::kBooleanType;
    static constexpr auto toString = vell_text::boolToString;
    static constexpr auto fromString = vell_text::stringToBool;
};
template <>
struct SimpleTextForm<int32_t>
{
    static constexpr auto type = vgui::IViewCreator::kIntegerType;
    static constexpr auto toString = vell_text::integerToString;
    static constexpr auto fromString = vell_text::stringToInteger;
};
template <>
struct SimpleTextForm<float>
{
    static constexpr auto type = vgui::IViewCreator::kFloatType;
    static constexpr auto toString = vell_text::floatToString;
    static constexpr auto fromString = vell_text::stringToFloat;
};
template <>
struct SimpleTextForm<double>
{
    static constexpr auto type = vgui::IViewCreator::kFloatType;
    static constexpr auto toString = vell_text::doubleToString;
    static constexpr auto fromString = vell_text::stringToDouble;
};

// A boolean, 32-bit integer, float or double attribute with its value type's kind and text form.
template <class T, class V, class Getter, class Setter>
typename VellViewCreator<T>::Attribute SimpleAttribute(const char* name, Getter getter, Setter setter)
{
    using Form = SimpleTextForm<V>;
    return SimpleAttribute<T, V>(name, Form::type, getter, Form::toString, setter, Form::fromString);
}

// Text, unchanged both ways (the empty text included).
template <class T, class Getter, class Setter>
typename VellViewCreator<T>::Attribute StringAttribute(const char* name, Getter getter, Setter setter)
{
    return {name, vgui::IViewCreator::kStringType,
            [getter](const T& view, std::string& text, const vgui::UIDescription*) {
                text = std::invoke(getter, view);
                return true;
            },
            [setter](T& view, const std::string* text, const vgui::UIDescription*) {
                if (text)
                    std::invoke(setter, view, *text);
            }};
}

// Written as the first description colour of an equal value (false when none); read through the
// description's colour lookup, and set only when it resolves.
template <class T, class Getter, class Setter>
typename VellViewCreator<T>::Attribute ColorAttribute(const char* name, Getter getter, Setter setter)
{
    return {name, vgui::IViewCreator::kColorType,
            [getter](const T& view, std::string& text, const vgui::UIDescription* description) {
                const vgui::CColor color = std::invoke(getter, view);
                return vell_text::writeName(description ? description->lookupColorName(color) : std::string(),
                                            text);
            },
            [setter](T& view, const std::string* text, const vgui::UIDescription* description) {
                if (!text)
                    return;
                vgui::CColor color = vgui::kWhiteCColor;
                if (description ? description->getColor(*text, color) : false)
                    std::invoke(setter, view, color);
            }};
}

// Written as the font's description name (false when it has none); a name the description does
// not hold sets no font.
template <class T, class Getter, class Setter>
typename VellViewCreator<T>::Attribute FontAttribute(const char* name, Getter getter, Setter setter)
{
    return {name, vgui::IViewCreator::kFontType,
            [getter](const T& view, std::string& text, const vgui::UIDescription* description) {
                const vgui::CFontDesc* font = std::invoke(getter, view);
                return vell_text::writeName(
                    font && description ? description->lookupFontName(font) : std::string(), text);
            },
            [setter](T& view, const std::string* text, const vgui::UIDescription* description) {
                if (text)
                    std::invoke(setter, view, description ? description->getFont(*text) : nullptr);
            }};
}

// No bitmap reads back as the empty text; the empty text, or a name the description does not
// hold, sets no bitmap.
template <class T, class Getter, class Setter>
typename VellViewCreator<T>::Attribute BitmapAttribute(const char* name, Getter getter, Setter setter)
{
    return {name, vgui::IViewCreator::kBitmapType,
            [getter](const T& view, std::string& text, const vgui::UIDescription* description) {
                const vgui::CBitmap* bitmap = std::invoke(getter, view);
                text = bitmap && description ? description->lookupBitmapName(bitmap) : std::string();
                return true;
            },
            [setter](T& view, const std::string* text, const vgui::UIDescription* description) {
                if (!text)
                    return;
                vgui::CBitmap* bitmap = nullptr;
                if (!text->empty() && description)
                    bitmap = description->getBitmap(*text);
                std::invoke(setter, view, bitmap);
            }};
}

// "x, y"; a text that is not exactly two numbers leaves the point.
template <class T, class Getter, class Setter>
typename VellViewCreator<T>::Attribute PointAttribute(const char* name, Getter getter, Setter setter)
{
    return {name, vgui::IViewCreator::kPointType,
            [getter](const T& view, std::string& text, const vgui::UIDescription*) {
                text = vgui::UIAttributes::pointToString(std::invoke(getter, view));
                return true;
            },
            [setter](T& view, const std::string* text, const vgui::UIDescription*) {
                if (!text)
                    return;
                if (auto point = vgui::UIAttributes::stringToPoint(*text))
                    std::invoke(setter, view, *point);
            }};
}

// Written as the description's name of the tag (false when it has none); an unknown name sets -1.
template <class T, class Getter, class Setter>
typename VellViewCreator<T>::Attribute TagAttribute(const char* name, Getter getter, Setter setter)
{
    return {name, vgui::IViewCreator::kTagType,
            [getter](const T& view, std::string& text, const vgui::UIDescription* description) {
                const int32_t tag = std::invoke(getter, view);
                return vell_text::writeName(
                    description ? description->lookupControlTagName(tag) : std::string(), text);
            },
            [setter](T& view, const std::string* text, const vgui::UIDescription* description) {
                if (text)
                    std::invoke(setter, view, description ? description->resolveControlTag(*text) : -1);
            }};
}
