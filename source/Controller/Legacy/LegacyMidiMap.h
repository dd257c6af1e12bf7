// First-generation MIDI controller assignments: a controller number per legacy parameter, as a
// patch record keeps them and as the first generation's map files hold them, turned into the
// "midiMap" list of parameter ids per controller.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class IDialogNotifier;

// What a first-generation import needs of its controller.
struct LegacyImportContext
{
    bool isFX = false;
    IDialogNotifier* notifier = nullptr;  // shows the import's messages; may be null
};

// The id under which the map keeps a legacy row's parameter, or -1 for a row the map cannot hold
// (dropped rows, effect rows and private parameters). Oscillator-type parameters take the
// first generation's numbering above 1,000,033.
int64_t legacyMidiParamID(int32_t row);

class LegacyCCMapBuilder
{
public:
    // Assigns legacy row `row` to controller `controller` (0..127). Effect rows become proxies
    // numbered from 17,000,000 in the order they come.
    void add(int32_t controller, int32_t row);
    // Empties the controller lists; the proxies stay.
    void clearAssignments();

    int32_t count() const { return count_; }
    // {first-generation effect, parameter index} of each proxy, in proxy order.
    const std::vector<std::pair<int32_t, int32_t>>& proxies() const { return proxies_; }
    // {"ccNum", "paramIDs"} for each controller that has ids.
    nlohmann::json toJson() const;

private:
    std::array<std::vector<int64_t>, 128> lists_;
    std::vector<std::pair<int32_t, int32_t>> proxies_;
    int32_t count_ = 0;
};

// A first-generation map file (248 bytes, or 280 to 300) into out["midiMap"]. Other sizes show an
// "Error" alert and fail; a controller byte of 128 to 254 or a map without any id fails without
// touching the object.
bool importLegacyMidiCCMap(const LegacyImportContext& context, nlohmann::json& out, const uint8_t* bytes,
                           size_t length);
