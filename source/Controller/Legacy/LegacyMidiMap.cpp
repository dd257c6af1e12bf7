/*
 * Turns MIDI controller assignments of legacy parameter rows into a "midiMap" array of controllers
 * with their parameter IDs. Assignments arrive one by one through LegacyCCMapBuilder or as a file
 * with one controller byte per row. Both use legacyMidiParamID for ordinary rows and share the
 * same JSON writer, but only the builder can map effect rows, through proxy IDs.
 */
#include "source/Controller/Legacy/LegacyMidiMap.h"

#include "source/Controller/IDialogNotifier.h"
#include "source/Controller/Legacy/LegacyParamTable.h"
#include "source/Parameters/ParamIds.h"

namespace {

constexpr int64_t kOscillatorBlockIDs = 200000000;
constexpr int64_t kNoMapID = 300000000;
constexpr int64_t kPrivateIDs = 100000000;
constexpr int64_t kFirstGenerationOscillatorIDs = 1000033;
constexpr int64_t kProxyIDs = 17000000;

using ControllerLists = std::array<std::vector<int64_t>, 128>;

nlohmann::json midiMapJson(const ControllerLists& lists)
{
    nlohmann::json map = nlohmann::json::array();
    // Entries come out in ascending controller order, and controllers without parameters are left
    // out.
    for (size_t controller = 0; controller < lists.size(); ++controller)
        if (!lists[controller].empty())
            map.push_back({{"ccNum", controller}, {"paramIDs", lists[controller]}});
    return map;
}

}  // namespace

// Gives -1 for an unknown row, an effect row, a row without a parameter index, and an ID outside
// the mappable ranges.
int64_t legacyMidiParamID(int32_t row)
{
    const LegacyParamRow* entry = legacyParamRow(row);
    if (!entry || legacyFxIndex(row) >= 0)
        return -1;
    const int32_t index = legacyParamIndex(row);
    int64_t id = makeParamID(entry->module, entry->instance, index);
    if (index < 0 || id >= kNoMapID)
        return -1;
    // IDs from 200,000,000 up are renumbered at 1000 per instance: instance 2, index 5 becomes
    // 2000 + 5 + 1000033 = 1002038.
    if (id >= kOscillatorBlockIDs)
        id = int64_t(entry->instance) * 1000 + index + kFirstGenerationOscillatorIDs;
    return id < kPrivateIDs ? id : -1;
}

void LegacyCCMapBuilder::add(int32_t controller, int32_t row)
{
    if (controller < 0 || controller > 127)
        return;
    int64_t id;
    if (const int32_t effect = legacyFxIndex(row); effect >= 0) {
        // The proxy's number is its place in proxies_, so the third gets 17000002. The ID must be
        // taken before the append, and the list's order must not change afterwards.
        id = kProxyIDs + static_cast<int64_t>(proxies_.size());
        proxies_.emplace_back(effect, legacyParamIndex(row));
    } else {
        id = legacyMidiParamID(row);
        if (id < 0)
            return;
    }
    lists_[static_cast<size_t>(controller)].push_back(id);
    ++count_;
}

// Keeps proxies_, so proxies added later continue the numbering.
void LegacyCCMapBuilder::clearAssignments()
{
    for (auto& list : lists_)
        list.clear();
    count_ = 0;
}

nlohmann::json LegacyCCMapBuilder::toJson() const
{
    return midiMapJson(lists_);
}

bool importLegacyMidiCCMap(const LegacyImportContext& context, nlohmann::json& out, const uint8_t* bytes,
                           size_t length)
{
    if (!bytes || length == 0)
        return false;
    if (length != 248 && (length < 280 || length > 300)) {
        if (context.notifier)
            context.notifier->alert("Error", "%s",
                                    "This Norva 1 MIDI CC Map has an invalid size and may be corrupt.");
        return false;
    }
    ControllerLists lists;
    bool any = false;
    // The byte's position is the row number; bytes beyond the table's rows are ignored.
    for (size_t i = 0; i < length && i < kLegacyParamRows; ++i) {
        const uint8_t controller = bytes[i];
        // One such byte rejects the whole file, before the output is touched.
        if (controller >= 129 && controller <= 254)
            return false;
        // 0 and 255 name no controller; 128 names none the map can hold.
        if (controller == 0 || controller >= 128)
            continue;
        // Effect rows yield -1 and are skipped.
        const int64_t id = legacyMidiParamID(static_cast<int32_t>(i));
        if (id < 0)
            continue;
        lists[controller].push_back(id);
        any = true;
    }
    // A file that maps nothing fails, leaving an existing map in place.
    if (!any)
        return false;
    out["midiMap"] = midiMapJson(lists);
    return true;
}
