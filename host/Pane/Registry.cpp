// The table of control kinds by type name, and the one registration object of each kind, made
// here in the table's order.
#include "host/Pane/Button.h"
#include "host/Pane/Control.h"
#include "host/Pane/DropDownMenu.h"
#include "host/Pane/SplineControl.h"
#include "host/Pane/Text.h"

#include <mutex>

namespace Pane {
namespace {

struct Registry
{
    // Guards entries; the functions below hold it for their whole access.
    std::mutex lock;
    std::vector<std::pair<const char*, ControlTypeReg*>> entries;
};

Registry& registry()
{
    // Built on first use, so registration objects constructed during static initialization find
    // the table ready whatever their order.
    static Registry table;
    return table;
}

}  // namespace

ControlTypeReg::ControlTypeReg()
{
    // For a derived kind this base constructor runs first, so its object enters as "control" until
    // it registers again under its own name.
    Register("control", this);
}

bool ControlTypeReg::Register(const char* typeName, ControlTypeReg* reg)
{
    Registry& table = registry();
    std::lock_guard guard(table.lock);
    // Matched by object, not by name: a second call renames the entry in place, keeps its position
    // and works even when the table is full. The name pointer is stored as it is, so the text must
    // outlive the table.
    for (auto& entry : table.entries)
        if (entry.second == reg) {
            entry.first = typeName;
            return true;
        }
    if (table.entries.size() >= kMaxEntries)
        return false;
    table.entries.emplace_back(typeName, reg);
    return true;
}

std::vector<std::pair<const char*, ControlTypeReg*>> ControlTypeReg::Entries()
{
    Registry& table = registry();
    std::lock_guard guard(table.lock);
    // Returns a copy, so the caller can walk it without the lock.
    return table.entries;
}

ControlTypeReg* ControlTypeReg::Find(const std::string& typeName)
{
    Registry& table = registry();
    std::lock_guard guard(table.lock);
    // Case matters, and the first entry of that name wins.
    for (auto& entry : table.entries)
        if (typeName == entry.first)
            return entry.second;
    return nullptr;
}

namespace {

// One object per kind, in the table's order.
const ControlTypeReg controlType;
// Objects in one file are constructed from top to bottom, so moving a line here changes the order
// of Entries().
const GroupTypeReg groupType;
const ButtonTypeReg buttonType;
const DropDownMenuTypeReg dropDownMenuType;
const TextTypeReg textType;
const BorderTextTypeReg borderTextType;
const UpDownTypeReg upDownType;
const ValueBoxTypeReg valueBoxType;
const SplineControlTypeReg splineType;
const ScaledSplineControlTypeReg scaledSplineType;

}  // namespace

}  // namespace Pane
