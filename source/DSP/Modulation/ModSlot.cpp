/*
 * Turns a slot's parameters, sources, curves and destination into a flat ModConnection, and
 * evaluates that record against an array of source values. Code that changes a source, destination
 * or parameter must be followed by updateFromParams, which derives the flags, scales, curve rows
 * and amounts that evaluation reads. A custom curve exists twice, as editable points and as a
 * rendered table; changing the points leaves the table as it was until renderCurve runs. Source
 * and destination changes are bracketed by willChange and didChange, except in swapContents, where
 * the caller does the telling.
 */
#include "source/DSP/Modulation/ModSlot.h"

#include "source/Core/Math/CurveShapeTable.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/ModuleLookup.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

// 0..1, with NaN as 0.
double unitClamp(double v)
{
    // NaN fails the first comparison and lands on 0.0. std::clamp would let it through, and
    // casting NaN to an integer index is undefined.
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

int32_t curveRowOf(double normalized)
{
    // 0.5 gives floor(128.5) = 128, which is kStraightCurve, so a centred parameter means no
    // curve. 1.0 gives 256, hence the clamp to 255.
    return std::clamp(static_cast<int32_t>(std::floor(normalized * 256.0 + 0.5)), 0, 255);
}

bool isLFOOutput(int32_t source)
{
    return (source >= 6 && source <= 15) || (source >= 39 && source <= 48);
}

// Looks the value up without interpolation, in row `row` of the shared shapes or in the slot's own
// table; `custom` is not touched when useRow is set. Row lookups round to 0..2047 (0.5 gives
// 1024), the custom lookup truncates to 0..65535 (0.5 gives 32767).
template <bool SinglePrecision>
double shape(double v, int32_t row, SlotCurveTable* custom, bool useRow)
{
    // Keeps both index calculations inside their tables, whatever the source delivers.
    v = unitClamp(v);
    if (useRow) {
        const CurveShapeTable& table = CurveShapeTable::instance();
        if constexpr (SinglePrecision)
            return table.value(row, static_cast<int32_t>(static_cast<float>(v) * 2047.0f + 0.5f));
        else
            return table.valueDouble(row, static_cast<int32_t>(v * 2047.0 + 0.5));
    }
    return custom->current()[static_cast<int32_t>(v * 65535.0)];
}

template <bool Display>
double evaluateConnection(const ModConnection& c, const double* values)
{
    const int32_t f = c.flags;
    if ((f & ModConnection::kEnabled) == 0)
        return 0.0;
    const double amount = Display ? c.displayAmount : c.amount;
    double v = values[c.source];
    // Shortcut for a straight main curve and no aux. No clamp happens here, so a source outside
    // 0..1 passes through in proportion, while a curved one stops at the ends of its table.
    if ((f & (ModConnection::kMainCurvature | ModConnection::kMainCustom | ModConnection::kAuxActive)) == 0)
        return ((f & ModConnection::kBipolar) ? v - 0.5 : v) * amount;
    if (f & (ModConnection::kMainCurvature | ModConnection::kMainCustom))
        v = shape<Display>(v, c.curveRow, c.customTable, (f & ModConnection::kMainCurvature) != 0);
    // Centred only after shaping, because the curve tables take 0..1 as input.
    if (f & ModConnection::kBipolar)
        v -= 0.5;
    const double result = v * amount;
    if ((f & ModConnection::kAuxActive) == 0)
        return result;
    double a = values[c.aux];
    if (f & (ModConnection::kAuxCurvature | ModConnection::kAuxCustom))
        a = shape<Display>(a, c.auxCurveRow, c.auxCustomTable, (f & ModConnection::kAuxCurvature) != 0);
    return result * (a * c.auxScale + c.auxOffset);
}

LFOCurveData defaultSlotCurve()
{
    LFOCurveData curve;
    curve.resetToLinear();
    return curve;
}

// The same, made once: the curve of every slot without one of its own.
const LFOCurveData& straightSlotCurve()
{
    // A function-local static is initialised once even when several threads arrive together. Every
    // slot without its own record hands out this same object, so it must stay const.
    static const LFOCurveData straight = defaultSlotCurve();
    return straight;
}

// Byte for byte, points past the count too: a slot given such a curve keeps none of its own and
// reads exactly what it would have stored.
bool isStraightSlotCurve(const LFOCurveData& curve)
{
    static_assert(sizeof(LFOCurveData) == 3 * sizeof(double) * kMaxCurvePoints + 2 * sizeof(int32_t),
                  "no padding: the curves compare by their bytes");
    // Equal values with different bytes, such as 0.0 and -0.0, count as different. That costs a
    // slot an extra record but never loses a curve.
    return std::memcmp(&curve, &straightSlotCurve(), sizeof(LFOCurveData)) == 0;
}

}  // namespace

// --- SlotCurveTable ---------------------------------------------------------------------------------

void SlotCurveTable::render(LFOCurveData& curve)
{
    // The first render allocates the buffers; later ones reuse them, so the address in live_ stays
    // the same until a swap.
    if (!owned_)
        owned_ = std::make_unique<Buffers>();
    curve.renderTable(owned_->writeSlot().data(), kSize);
    owned_->publish();
    // Stored last, with release order matching the acquire in current(): a reader that sees the
    // pointer also finds a published table behind it.
    live_.store(owned_.get(), std::memory_order_release);
}

// Exchanges buffer ownership without copying any values. A side that receives null buffers goes
// back to reading the straight line. The two live_ stores are separate steps, so the audio thread
// must be held off by the processing lock.
void SlotCurveTable::swap(SlotCurveTable& other)
{
    owned_.swap(other.owned_);
    live_.store(owned_.get(), std::memory_order_release);
    other.live_.store(other.owned_.get(), std::memory_order_release);
}

// The first call allocates and renders 65,536 values. The ModSlot constructor makes that call, so
// current() finds the table ready on the audio thread.
const float* SlotCurveTable::straightLine()
{
    static const std::unique_ptr<Table> table = [] {
        auto t = std::make_unique<Table>();
        LFOCurveData curve = defaultSlotCurve();
        curve.renderTable(t->data(), kSize);
        return t;
    }();
    return table->data();
}

// --- ModConnection ----------------------------------------------------------------------------------

double ModConnection::evaluate(const ModConnection& c, const double* values)
{
    return evaluateConnection<false>(c, values);
}

double ModConnection::evaluateWithAux(const ModConnection& c, const double* values)
{
    return evaluateConnection<true>(c, values);
}

// --- ModSlot ----------------------------------------------------------------------------------------

ModSlot::ModSlot(int32_t instance)
    : VellModule(modSlotParamSpecs().data(), &ModSlotParamNames,
                 static_cast<int32_t>(modSlotParamSpecs().size()), "ModSlot", instance)
{
    straightSlotCurve();
    // These point into this very slot, so they must stay put when contents are copied or swapped.
    // assignFrom and swapContents therefore move the connection's source and aux one by one, never
    // the whole record.
    connection_.customTable = &tables_[0];
    connection_.auxCustomTable = &tables_[1];
    SlotCurveTable::straightLine();
    updateFromParams();
}

// The records are held by raw atomic pointers, so nothing else frees them; the tables free
// themselves.
ModSlot::~ModSlot()
{
    for (std::atomic<LFOCurveData*>& own : ownCurves_)
        delete own.load(std::memory_order_acquire);
}

const LFOCurveData& ModSlot::curve(int32_t which) const
{
    const LFOCurveData* own = ownCurves_[which & 1].load(std::memory_order_acquire);
    return own ? *own : straightSlotCurve();
}

LFOCurveData& ModSlot::editCurve(int32_t which)
{
    std::atomic<LFOCurveData*>& slot = ownCurves_[which & 1];
    LFOCurveData* own = slot.load(std::memory_order_acquire);
    if (own)
        return *own;
    // The editor may ask on its own thread while the processor's message thread changes the
    // slot: whichever makes the record first wins, the other's copy is dropped.
    auto made = std::make_unique<LFOCurveData>(straightSlotCurve());
    // On success the slot owns the record, so the unique_ptr lets go of it. On failure `own` has
    // been loaded with the winner's pointer, which is returned while `made` frees the loser.
    if (slot.compare_exchange_strong(own, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *own;
}

void ModSlot::setCurve(int32_t which, const LFOCurveData& curve)
{
    // Saves the allocation only while there is no record. Once one exists it is overwritten, even
    // with the straight line, because its address may be held elsewhere.
    if (ownCurves_[which & 1].load(std::memory_order_acquire) == nullptr && isStraightSlotCurve(curve))
        return;
    LFOCurveData& own = editCurve(which);
    if (&own != &curve)
        own = curve;
}

// Converting the link counts as asking for an editable curve: it can allocate the slot's record,
// so the pointer stays good for later edits. A link without a slot gives null.
ModSlotCurveLink::operator const LFOCurveData*() const
{
    return slot_ ? &slot_->editCurve(curve_) : nullptr;
}

void ModSlot::willChange()
{
    if (listener)
        listener->slotWillChange(instanceIndex);
}

void ModSlot::didChange()
{
    if (listener)
        listener->slotDidChange(instanceIndex);
}

// Rederives everything in the connection except source, aux and the table pointers, so it can be
// repeated freely and must run after any of its inputs change.
void ModSlot::updateFromParams()
{
    const auto v = [this](int32_t k) { return param(k).normalized; };
    const auto on = [this](int32_t k) { return param(k).plain != 0.0; };
    ModConnection& c = connection_;
    // With these values a * auxScale + auxOffset becomes 1 - a when inverted, and plain a
    // otherwise.
    c.auxOffset = on(kParamAuxInverted) ? 1.0 : 0.0;
    c.auxScale = on(kParamAuxInverted) ? -1.0 : 1.0;
    c.curveRow = curveRowOf(v(kParamCurveIn));
    c.auxCurveRow = curveRowOf(v(kParamAuxCurve));
    // Amount is stored 0..1 with 0.5 as none: 0.75 with an out of 0.8 gives (1.5 - 1) * 0.8 = 0.4.
    // The destination's scale goes into `amount` alone, so the display value does not depend on
    // the destination.
    c.displayAmount = (v(kParamAmount) * 2.0 - 1.0) * v(kParamOut);
    destinationScale_ = destModule_ ? destModule_->getModulationScale(destParam_) : 1.0;
    c.amount = destinationScale_ * c.displayAmount;

    // t for the main curve and u for the aux: 0 is off, 1 straight, 2 a shared shape row, 3 the
    // custom table. Custom wins over the row, and 1 sets no curve flag, so evaluation skips the
    // lookup.
    int32_t t = 0;
    int32_t u = 0;
    if (!on(kParamBypass)) {
        t = on(kParamMainCurveData) ? 3 : (c.curveRow == kStraightCurve ? 1 : 2);
        if (c.aux != 0)
            u = on(kParamAuxCurveData) ? 3 : (c.auxCurveRow == kStraightCurve ? 1 : 2);
    }
    lfoSource_ = isLFOOutput(c.source) ? c.source : 0;
    int32_t flags = (t != 0 ? ModConnection::kEnabled : 0) | (t == 2 ? ModConnection::kMainCurvature : 0) |
                    (t == 3 ? ModConnection::kMainCustom : 0) | (u != 0 ? ModConnection::kAuxActive : 0) |
                    (u == 2 ? ModConnection::kAuxCurvature : 0) | (u == 3 ? ModConnection::kAuxCustom : 0);
    if (on(kParamBipolar))
        flags |= ModConnection::kBipolar;
    // Independent of bypass: a bypassed slot with this switch on loses kEnabled but keeps kTimed
    // and its bit in timedSlots.
    if (on(kParamMainCurveData))
        flags |= ModConnection::kTimed;
    c.flags = flags;
    if (timedSlots != nullptr) {
        // Slot 5 owns bit 5. The mask keeps the shift below 64, so the set tells only 64 slots
        // apart.
        const uint64_t slotBit = uint64_t{1} << (instanceIndex & 63);
        *timedSlots = (flags & ModConnection::kTimed) != 0 ? *timedSlots | slotBit : *timedSlots & ~slotBit;
    }
}

bool ModSlot::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    if (index < 0 || index >= numParams())
        return false;
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    // Runs even when the value did not change; resetToDefaults relies on that to re-apply values.
    // Only bypass and the main curve switch also send the will/did pair.
    updateFromParams();
    if (index == kParamBypass || index == kParamMainCurveData) {
        willChange();
        didChange();
    }
    if (listener)
        listener->slotParamChanged(instanceIndex);
    return changed;
}

void ModSlot::setSources(int32_t source, int32_t aux)
{
    willChange();
    connection_.source = ownRandom(source, kDiscreteRandomSource);
    connection_.aux = ownRandom(aux, kDiscreteRandomSource);
    updateFromParams();
    didChange();
}

void ModSlot::setDestination(VellModule* module, int32_t paramIndex)
{
    willChange();
    // An unusable destination clears the old one instead of keeping it. Module and index are
    // always set together, so a non-null destModule_ implies an index that was in range.
    if (!module || paramIndex < 0 || paramIndex >= module->numParams()) {
        destModule_ = nullptr;
        destParam_ = -1;
    } else {
        destModule_ = module;
        destParam_ = paramIndex;
    }
    updateFromParams();
    didChange();
}

void ModSlot::resetToDefaults(uint8_t writer)
{
    setAllToDefault(writer);
    // A locked slot keeps its source, aux, curves and destination unless a non-zero writer forces
    // the reset.
    if (owner != 0 && writer == 0)
        return;
    connection_.source = connection_.aux = 0;
    setCurve(0, straightSlotCurve());
    setCurve(1, straightSlotCurve());
    setDestination(nullptr, -1);
    for (int32_t k = 0; k < numParams(); ++k)
        setParamNormalized(k, param(k).normalized, 1);
    notifyAllParams();
}

void ModSlot::setLocked(uint8_t id, bool all)
{
    owner = id;
    // Without `all`, amount, out and the main curve row are skipped, so unlocking that way leaves
    // any owner they already have.
    for (int32_t k = all ? 0 : kParamAuxCurve; k < numParams(); ++k)
        if (param(k).ownerLock)
            param(k).owner = id;
}

// Every id from firstOwn up, including another slot's own random value, becomes this slot's. In
// slot 3, 59 and 70 both give 63, while 200 is out of range and gives 0.
int32_t ModSlot::ownRandom(int32_t id, int32_t firstOwn) const
{
    id = sanitizeModSource(id);
    return id >= firstOwn ? kFirstSlotRandomSource + instanceIndex : id;
}

void ModSlot::assignFrom(const ModSlot& other)
{
    // The base setter is called directly, so the connection is not rederived and the listener not
    // told for each parameter; both happen once below.
    for (int32_t k = 0; k < numParams(); ++k)
        VellModule::setParamNormalized(k, other.param(k).normalized, 1);
    notifyAllParams();
    willChange();
    connection_.source = ownRandom(other.connection_.source, kDiscreteRandomSource);
    connection_.aux = ownRandom(other.connection_.aux, kDiscreteRandomSource);
    setCurve(0, other.curve(0));
    setCurve(1, other.curve(1));
    // Tables are rendered afresh from the copied points, since each slot owns its buffers, and
    // only where the other slot had rendered one.
    for (int32_t k = 0; k < 2; ++k)
        if (other.tables_[k].rendered())
            renderCurve(k);
    destModule_ = other.destModule_;
    destParam_ = other.destParam_;
    updateFromParams();
    didChange();
}

void ModSlot::swapContents(ModSlot& other)
{
    for (int32_t k = 0; k < numParams(); ++k) {
        const double mine = param(k).normalized;
        VellModule::setParamNormalized(k, other.param(k).normalized, 1);
        other.VellModule::setParamNormalized(k, mine, 1);
    }
    // Saved before being overwritten, and mapped through the other slot's ownRandom so that a
    // per-slot random follows its new slot.
    const int32_t source = connection_.source;
    const int32_t aux = connection_.aux;
    connection_.source = ownRandom(other.connection_.source, kDiscreteRandomSource);
    connection_.aux = ownRandom(other.connection_.aux, kDiscreteRandomSource);
    other.connection_.source = other.ownRandom(source, kDiscreteRandomSource);
    other.connection_.aux = other.ownRandom(aux, kDiscreteRandomSource);
    for (int32_t k = 0; k < 2; ++k) {
        // The records stay with their slots (the editor keeps their addresses): their points move.
        if (ownCurves_[k].load(std::memory_order_acquire) ||
            other.ownCurves_[k].load(std::memory_order_acquire))
            std::swap(editCurve(k), other.editCurve(k));
        // The tables move with the points, so nothing needs rendering; both changed flags are
        // still raised because each slot now has a different curve.
        tables_[k].swap(other.tables_[k]);
        curveChanged_[k].store(1);
        other.curveChanged_[k].store(1);
    }
    std::swap(destModule_, other.destModule_);
    std::swap(destParam_, other.destParam_);
    updateFromParams();
    other.updateFromParams();
}

void ModSlot::renderCurve(int32_t which)
{
    const int32_t k = which & 1;
    // The offer is used up whether or not it matches, so a stale one cannot be picked up by a
    // later render.
    PrerenderedSlotCurve* offered = std::exchange(offered_[k], nullptr);
    if (offered && !offered->stored.differsFrom(curve(k))) {
        // The replaced table ends up in the offered record, leaving its release to the offer's
        // owner. The points are taken as rendering left them, so record and table agree.
        tables_[k].swap(offered->table);
        setCurve(k, offered->rendered);
    } else {
        // Rendering may adjust the points, so it needs the slot's own record, never the shared
        // straight line.
        tables_[k].render(editCurve(k));
    }
    markCurveChanged(k);
    if (listener)
        listener->slotCurveRendered(instanceIndex);
}

void ModSlot::readCurves(const nlohmann::json& node, LFOCurveData (&curves)[2])
{
    curves[0] = curves[1] = straightSlotCurve();
    if (const auto it = node.find("flex"); it != node.end()) {
        const auto& flex = it->get_ref<const nlohmann::json::array_t&>();
        // An array of any other length is ignored and both curves stay straight.
        if (flex.size() == 2)
            for (int32_t k = 0; k < 2; ++k)
                curveFromJson(curves[k], flex[static_cast<size_t>(k)], true, false);
    }
}

void ModSlot::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    const std::string key = omitIndex ? std::string(typeName) : typeName + std::to_string(instanceIndex);
    nlohmann::json& node = parent[key];
    // Per-slot randoms are written as the general id: slot 3's 63 is saved as 59, and fromJson
    // turns it into the loading slot's own. Nothing is written when both are 0, which is also what
    // a missing key reads as.
    if (connection_.source != 0 || connection_.aux != 0)
        node["source"] = {namedModSource(connection_.source), namedModSource(connection_.aux)};
    if (destModule_) {
        node["destModuleParamID"] = destParam_;
        const char* name =
            destModule_->paramNames ? destModule_->paramNames->paramNameAt(destParam_) : nullptr;
        node["destModuleParamName"] = name ? name : "";
        node["destModuleTypeString"] = destModule_->typeName;
        node["destModuleID"] = destModule_->instanceIndex;
    }
    // Both curves are written even if just one is switched on, because readCurves accepts only a
    // pair.
    if (param(kParamMainCurveData).plain != 0.0 || param(kParamAuxCurveData).plain != 0.0) {
        nlohmann::json flex = nlohmann::json::array();
        for (int32_t k = 0; k < 2; ++k) {
            nlohmann::json one;
            curveToJson(curve(k), one, true);
            flex.push_back(std::move(one));
        }
        node["flex"] = std::move(flex);
    }
}

bool ModSlot::fromJson(const nlohmann::json& parent)
{
    if (!VellModule::fromJson(parent))
        return false;
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return false;
    // A locked slot takes the stored parameters but keeps its connections, and this still counts
    // as success.
    if (owner != 0)
        return true;

    // Everything that can throw on a wrong JSON type is read into locals before willChange, so an
    // exception leaves the source, curves and destination alone and no willChange without its
    // didChange.
    int32_t source = 0;
    int32_t aux = 0;
    if (const auto it = node.find("source"); it != node.end()) {
        const auto& pair = it->get_ref<const nlohmann::json::array_t&>();
        if (!pair.empty())
            source = ownRandom(pair[0].get<int32_t>(), kDiscreteRandomSource);
        if (pair.size() > 1)
            aux = ownRandom(pair[1].get<int32_t>(), kDiscreteRandomSource);
    }
    // Read the curves into scratch copies so that a bad "flex" keeps the slot as it was; a slot
    // without curves takes the straight line.
    struct ReadCurves
    {
        LFOCurveData curves[2];
    };
    std::optional<ReadCurves> read;
    if (node.contains("flex")) {
        read.emplace();
        readCurves(node, read->curves);
    }
    VellModule* module = nullptr;
    int32_t index = -1;
    const auto type = node.find("destModuleTypeString");
    const auto id = node.find("destModuleID");
    const auto paramId = node.find("destModuleParamID");
    if (paramId != node.end() && paramId->is_number_integer())
        index = paramId->get<int32_t>();
    // Without a lookup, or with a missing or mistyped field, the module stays null and the slot
    // loads with no destination. The stored parameter name is not consulted.
    if (lookup && type != node.end() && type->is_string() && id != node.end() && id->is_number_integer()) {
        const std::string name = type->get<std::string>();
        module = lookup->findModule(name.c_str(), id->get<int32_t>());
    }

    willChange();
    connection_.source = source;
    connection_.aux = aux;
    for (int32_t k = 0; k < 2; ++k)
        setCurve(k, read ? read->curves[k] : straightSlotCurve());
    if (!module || index < 0 || index >= module->numParams()) {
        module = nullptr;
        index = -1;
    }
    destModule_ = module;
    destParam_ = index;
    updateFromParams();
    didChange();
    // Only switched-on curves are rendered, after their points are in place, since renderCurve
    // compares those points with any offered curve.
    if (param(kParamMainCurveData).plain != 0.0)
        renderCurve(0);
    if (param(kParamAuxCurveData).plain != 0.0)
        renderCurve(1);
    return true;
}
