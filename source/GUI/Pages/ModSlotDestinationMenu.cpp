// The destination menu of a mod slot, rebuilt at each opening: every parameter the slot's sources
// may modulate, one submenu per unit, restricted to what the present routing makes meaningful.
#include "source/GUI/Pages/ModSlotController.h"

#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

using namespace vgui;

namespace {

constexpr int32_t kGlobalUnit = 0;
constexpr int32_t kVoicePanelUnit = 31;
constexpr int32_t kLFOBussesUnit = 32;
constexpr int32_t kRetriggersUnit = 33;
constexpr int32_t kFirstFXUnit = 24;
constexpr int32_t kLastFXUnit = 26;
// The type parameter of the first oscillator; those of the next modules lie 1000 apart, so module
// 2 has 101002033.
constexpr vst3::ParamID kFirstOscTypeID = 101000033;
// The main curve flag of the first mod slot, with the same step of 1000: slot 2 has 106002007.
constexpr vst3::ParamID kFirstMainCurveFlagID = 106000007;
constexpr int32_t kPoleZeroFilterType = 103;
constexpr int32_t kFilterTypeIndex = 2;

// The titles that order the oscillators' submenus.
constexpr std::array<const char*, 30> kOscDestinationOrder = {
    "Level",        "Pan",         "Octave",         "Semi",          "Fine",
    "Coarse Pitch", "Ratio",       "Hz Offset",      "Start",         "End",
    "Reverse",      "Scan Rate",   "Scan BPM Rate",  "Position",      "Loop Start",
    "Loop End",     "Loop X-Fade", "Loop Mode",      "Relative Loop", "Slice Play Mode",
    "Single Slice", "Uni Detune",  "Uni Blend",      "Uni Width",     "Uni Range",
    "Uni Rotate",   "Uni Span",    "Uni Rand Start", "Uni Warp",      "Uni Warp 2"};

// Compares the shortened labels, not the full titles, and the match must be exact. "Semi" gives 3;
// an unlisted label gives 30 and so sorts behind the listed ones.
int32_t oscDestinationPlace(const std::string& title)
{
    for (size_t n = 0; n < kOscDestinationOrder.size(); ++n)
        if (title == kOscDestinationOrder[n])
            return static_cast<int32_t>(n);
    return static_cast<int32_t>(kOscDestinationOrder.size());
}

// How many characters a unit's entries lose from the start of their titles.
size_t unitCut(int32_t unit, const std::string& title)
{
    // In units 1 to 3 a one-letter lead goes, along with the space if one follows: "A Level"
    // becomes "Level". A title without that space loses one character.
    if (unit >= 1 && unit <= 3)
        return title.size() > 1 && title[1] == ' ' ? 2 : 1;
    if (unit == 4)
        return 5;
    if (unit == 5 || unit == 28)
        return 3;
    if (unit == 6 || unit == 7)
        return 8;
    if (unit >= 8 && unit <= 21)
        return 6;
    if (unit == kRetriggersUnit)
        return 7;
    return 0;
}

bool isType(const char* type, const char* name)
{
    // A null type matches no name, so such a destination passes the type filters below.
    return type && std::strcmp(type, name) == 0;
}

double plainOf(INorvaController* controller, vst3::ParamID id)
{
    // Without a parameter the value is 0.0. For an oscillator that equals type 0; for a mod slot
    // it means the curve flag is off.
    vst3::Parameter* parameter = id == kNoParamID ? nullptr : controller->getParameterObject(id);
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

std::string unitName(INorvaController* controller, int32_t unit)
{
    // These two units get fixed names; the others are looked up by ID, as a unit's position in the
    // list need not equal its ID.
    if (unit == kLFOBussesUnit)
        return "LFO Busses";
    if (unit == kRetriggersUnit)
        return "Retriggers";
    for (int32_t i = 0; i < controller->getUnitCount(); ++i) {
        vst3::UnitInfo info{};
        if (controller->getUnitInfo(i, info) == vst3::kResultOk && info.id == unit)
            return vst3::utf16ToUtf8(info.name, 128);
    }
    return {};
}

// The published record of a destination as text and instance; empty for an index outside the list
// or a name without its end inside the record.
std::pair<std::string, int32_t> publishedRecord(const NorvaDSPSharedData* shared, int32_t destination)
{
    if (!shared || !shared->modMatrix || destination < 0)
        return {};
    const auto& records = shared->modMatrix->destinationList();
    if (static_cast<size_t>(destination) >= records.size())
        return {};
    const auto& record = records[static_cast<size_t>(destination)];
    const void* end = std::memchr(record.moduleType, 0, sizeof(record.moduleType));
    if (!end)
        return {};
    return {std::string(record.moduleType), record.moduleInstance};
}

std::string commonPrefix(const std::vector<std::string>& titles)
{
    if (titles.empty())
        return {};
    std::string prefix = titles.front();
    for (const std::string& title : titles) {
        // Each title can only shorten the prefix: "Delay Mix" and "Delay Time" leave "Delay " with
        // its space, so the entries become "Mix" and "Time". A single title is its own prefix.
        size_t n = 0;
        while (n < prefix.size() && n < title.size() && prefix[n] == title[n])
            ++n;
        prefix.resize(n);
    }
    return prefix;
}

}  // namespace

void ModSlotController::buildDestinationMenu(COptionMenu* menu)
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // One reading of the routing serves the whole build, so the checks and the filters agree on
    // sources and destination.
    const ModSlotRouting own = routing();
    const int32_t current = own.destination;

    // Which envelopes and LFOs drive something.
    std::array<bool, 4> envUsed{true, false, false, false};
    std::array<bool, 10> lfoUsed{};
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const ModSlotRouting r = modSlotRouting(shared, slot);
        for (const int32_t source : {r.main, r.aux}) {
            // Sources 2 to 5 map to envelopes 0 to 3 and 6 to 15 to LFOs 0 to 9, so source 8 marks
            // LFO 2. Both sources of every slot count, not just this slot's. Envelope 0 is marked
            // from the start.
            if (source >= 2 && source <= 5)
                envUsed[static_cast<size_t>(source - 2)] = true;
            else if (source >= 6 && source <= 15)
                lfoUsed[static_cast<size_t>(source - 6)] = true;
        }
    }
    // The module that the present destination belongs to is marked too, so the chosen entry does
    // not vanish when nothing uses that envelope or LFO as a source.
    if (const auto [type, instance] = publishedRecord(shared, current); !type.empty()) {
        if (type == "Env" && instance >= 0 && instance < 4)
            envUsed[static_cast<size_t>(instance)] = true;
        else if (type == "LFO" && instance >= 0 && instance < 10)
            lfoUsed[static_cast<size_t>(instance)] = true;
    }

    menu->removeAllEntry();
    menu->addEntry(new CMenuItem("Off", -1, current == -1 ? CMenuItem::kChecked : CMenuItem::kNoFlags));

    // The position in this list is the destination number that the routing stores. It becomes each
    // item's tag, so skipping, sorting and regrouping entries does not change what a choice sends.
    const std::vector<vst3::ParamID> destinations = controller_->getModDestinationIDs();
    std::map<int32_t, SharedPointer<VellOptionMenu>> submenus;
    COptionMenu* holding = nullptr;
    // Makes a unit's submenu on its first entry, so units with nothing to offer do not appear. The
    // map keeps the submenus at hand for the passes below. The global one is not attached here, as
    // it goes in last.
    const auto submenuOf = [&](int32_t unit) {
        auto found = submenus.find(unit);
        if (found != submenus.end())
            return found->second.get();
        auto submenu = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
        submenus[unit] = submenu;
        if (unit != kGlobalUnit)
            menu->addEntry(submenu.get(), unitName(controller_, unit));
        return submenu.get();
    };
    for (size_t d = 0; d < destinations.size(); ++d) {
        const vst3::ParamID id = destinations[d];
        const auto index = static_cast<int32_t>(d);
        vst3::Parameter* parameter = id == kNoParamID ? nullptr : controller_->getParameterObject(id);
        const std::string name = getDestinationName(controller_, id);
        // The parameter is tested as well as the dash, because a macro ID gets a name even without
        // a parameter.
        if (!parameter || name == "\xE2\x80\x94")
            continue;
        const char* type = controller_->getModuleTypeName(id);
        const int32_t module = controller_->getModuleIndex(id);
        const int32_t paramIndex = controller_->getModuleParamIndex(id);
        // Modulating an envelope or LFO that drives nothing would have no effect, so those are
        // left out. The range tests come first and guard the array access.
        if ((isType(type, "LFO") && (module < 0 || module >= 10 || !lfoUsed[static_cast<size_t>(module)])) ||
            (isType(type, "Env") && (module < 0 || module >= 4 || !envUsed[static_cast<size_t>(module)])))
            continue;
        // The order matters: an index here is the plain value of the oscillator's type parameter.
        // With that value at 2, only the "SampleOsc" destinations of the module are shown.
        static constexpr std::array<const char*, 5> kOscTypes = {"WTOsc", "MultiSampleOsc", "SampleOsc",
                                                                 "GranularOsc", "SpectralOsc"};
        bool hidden = false;
        for (size_t t = 0; t < kOscTypes.size(); ++t)
            if (isType(type, kOscTypes[t]))
                hidden = module < 0 || module > 2 ||
                         static_cast<int32_t>(plainOf(
                             controller_, kFirstOscTypeID + 1000u * static_cast<vst3::ParamID>(module))) !=
                             static_cast<int32_t>(t);
        // A mod slot's own destinations show only while its main free-form curve is on.
        if (isType(type, "ModSlot"))
            hidden = module < 0 || module >= kNumModSlots ||
                     plainOf(controller_,
                             kFirstMainCurveFlagID + 1000u * static_cast<vst3::ParamID>(module)) == 0.0;
        // Parameters 9 and 10 of a filter are offered only when its type is the pole-zero one.
        if ((isType(type, "VoiceFilter") || isType(type, "FXFilter")) &&
            (paramIndex == 9 || paramIndex == 10))
            hidden = static_cast<int32_t>(
                         plainOf(controller_, controller_->getParamIDFor(type, module, kFilterTypeIndex))) !=
                     kPoleZeroFilterType;
        if (hidden)
            continue;
        int32_t unit = parameter->getInfo().unitId;
        if (unit == kVoicePanelUnit)
            unit = kGlobalUnit;
        // The cut is limited to the title's length, since substr throws when it starts beyond the
        // end. A space left in front is dropped afterwards.
        std::string label = name.substr(std::min(unitCut(unit, name), name.size()));
        if (!label.empty() && label.front() == ' ')
            label.erase(0, 1);
        // Both sources must be allowed to drive the parameter. The present destination is kept
        // even if they are not, checked but disabled, so the user still sees what is set.
        const bool modulatable = canModulateParam(own.main, id) && canModulateParam(own.aux, id);
        if (!modulatable && index != current)
            continue;
        VellOptionMenu* submenu = submenuOf(unit);
        auto* item = new CMenuItem(label, index);
        submenu->addEntry(item);
        if (index == current) {
            item->setChecked(true);
            // Remembered so that the entry leading to this submenu can be checked once the main
            // menu is complete.
            holding = submenu;
        }
        if (!modulatable)
            item->setEnabled(false);
    }
    // Added after the loop so that it stands last. submenuOf creates it if no entry has asked for
    // it, so the item is present even when it is empty.
    menu->addEntry(submenuOf(kGlobalUnit), "Global");
    for (const auto& item : menu->getItems())
        if (holding && item->getSubmenu() == holding)
            item->setChecked(true);

    // The oscillators' entries in their usual order.
    for (int32_t unit = 1; unit <= 3; ++unit) {
        auto found = submenus.find(unit);
        if (found == submenus.end())
            continue;
        // The copies hold references, so the items survive removeAllEntry and can be added again
        // in the new order.
        std::vector<SharedPointer<CMenuItem>> items(found->second->getItems().begin(),
                                                    found->second->getItems().end());
        // A stable sort keeps unlisted labels, which all share place 30, in the order they had
        // before.
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return oscDestinationPlace(a->getTitle()) < oscDestinationPlace(b->getTitle());
        });
        found->second->removeAllEntry();
        // release gives up the reference without dropping it, handing the item over to the menu.
        for (auto& item : items)
            found->second->addEntry(item.release());
    }

    // The effects' entries grouped by module, each group titled by what its entries share.
    for (int32_t unit = kFirstFXUnit; unit <= kLastFXUnit; ++unit) {
        auto found = submenus.find(unit);
        if (found == submenus.end())
            continue;
        VellOptionMenu* unitMenu = found->second.get();
        std::map<int32_t, std::vector<SharedPointer<CMenuItem>>> modules;
        for (const auto& item : unitMenu->getItems()) {
            const int32_t tag = item->getTag();
            // The tag leads back from the item to its parameter, and from there to the module. A
            // tag outside the list falls into group -1.
            const vst3::ParamID id = tag >= 0 && static_cast<size_t>(tag) < destinations.size()
                                         ? destinations[static_cast<size_t>(tag)]
                                         : kNoParamID;
            modules[id == kNoParamID ? -1 : controller_->getModuleIndex(id)].push_back(item);
        }
        unitMenu->removeAllEntry();
        for (auto& [module, items] : modules) {
            std::vector<std::string> titles;
            for (const auto& item : items)
                titles.push_back(item->getTitle());
            // Taken from the untouched titles of the whole group, before the loop below shortens
            // them.
            const std::string prefix = commonPrefix(titles);
            auto moduleMenu = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
            bool checked = false;
            for (auto& item : items) {
                item->setTitle(item->getTitle().substr(prefix.size()));
                // A title equal to the prefix has nothing left to show. It turns into a disabled
                // "N/A", which the next test drops unless it is the present destination.
                if (item->getTitle().empty()) {
                    item->setTitle("N/A");
                    item->setEnabled(false);
                }
                if (!item->isEnabled() && !item->isChecked())
                    continue;
                // The check is passed up to the module's entry; the unit's entry above it already
                // has its check from the pass over the main menu.
                checked = checked || item->isChecked();
                moduleMenu->addEntry(item.release());
            }
            CMenuItem* entry = unitMenu->addEntry(moduleMenu.get(), prefix);
            if (entry && checked)
                entry->setChecked(true);
        }
    }
}
