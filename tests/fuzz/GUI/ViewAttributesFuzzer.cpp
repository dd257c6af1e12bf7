// Random attribute maps applied to every registered product view class. The first byte picks the
// class (and, with its top bit, a view of another class that the attributes must leave alone); the
// rest is a run of "name=value" lines. Names are taken from the class's own table and its base
// chain when the line starts with a digit (its value picks the name), so most values reach the
// setters; values are raw bytes, NUL included. Every view is created, applied down its base chain
// and read back attribute by attribute; nothing may crash, leak or be used after release.
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIViewFactory.h"
#include "sdk/gui/views/CView.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/VellViewCreator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace vgui;

namespace {

const char* kDescription = R"({"vstgui-ui-description": {"version": "1",
  "bitmaps": {"art": {"path": "art.png"}},
  "fonts": {"Label": {"font-name": "DejaVu Sans", "size": "11"}},
  "colors": {"Amber": "#ffbf00ff", "Veil": "#ffffff40"},
  "control-tags": {"Volume": "42"},
  "templates": {}}})";

const UIDescription& description()
{
    static const UIDescription* parsed = [] {
        auto* d = new UIDescription;
        d->parse(kDescription);
        return d;
    }();
    return *parsed;
}

// The attribute names of a class and of every creator along its base chain.
std::vector<std::string> chainNames(const char* className)
{
    std::vector<std::string> names = {"origin", "size", "control-tag", "sub-controller"};
    for (const auto* creator = UIViewFactory::getViewCreator(className); creator;) {
        creator->getAttributeNames(names);
        const char* base = creator->getBaseViewName();
        creator = base ? UIViewFactory::getViewCreator(base) : nullptr;
    }
    return names;
}

UIAttributes attributesFrom(const uint8_t* data, size_t size, const std::vector<std::string>& names)
{
    UIAttributes attributes;
    std::string line;
    auto take = [&] {
        const auto equals = line.find('=');
        std::string name = line.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        if (!name.empty() && name[0] >= '0' && name[0] <= '9')
            name = names[static_cast<size_t>(std::stoul(name.substr(0, 4))) % names.size()];
        attributes.setAttribute(name, std::move(value));
        line.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            take();
        else
            line += static_cast<char>(data[i]);
    }
    if (!line.empty())
        take();
    return attributes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto& creators = norvaViewCreators();
    const auto* creator = creators[data[0] % creators.size()];
    const char* className = creator->getViewName();
    const auto names = chainNames(className);
    auto attributes = attributesFrom(data + 1, size - 1, names);
    attributes.setAttribute("class", className);

    auto* view = UIViewFactory::createView(attributes, &description());
    if (!view)
        return 0;
    for (const auto& name : names) {
        std::string value;
        UIViewFactory::getAttributeValue(view, className, name, value, &description());
    }
    if (data[0] & 0x80) {
        // The attributes of another class reach this view.
        const auto* other = creators[(data[0] + 1) % creators.size()];
        other->apply(view, attributes, &description());
        std::string value;
        for (const auto& name : names)
            other->getAttributeValue(view, name, value, &description());
    }
    view->forget();
    return 0;
}
