/*
 * Keeps the controller's picture of one effect rack in step with the processor: an insert, removal
 * or move changes the slot list here, renumbers the parameters whose position changed, and then
 * sends the edit. Parameter ids and titles carry the slot, so assignFXProxyParameters rewrites
 * them, rebuilds the list's id map and refreshes the proxies. Proxies point at parameter objects
 * rather than ids, so a binding survives renumbering, but removal, a move to another rack and
 * clear() unbind first. Owner and sender may both be null, and the model then changes without
 * notices.
 */
#include "source/Parameters/ControllerFXRack.h"

#include "sdk/vst3/stringconvert.h"
#include "source/Core/MoveElement.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/FXParameterDefinitions.h"

#include <algorithm>
#include <cstring>

using namespace vst3;

namespace {

// Rack 0 belongs to unit 24, rack 1 to 25 and rack 2 to 26, for the proxies and the effects' own
// parameters alike.
constexpr int32_t kProxyUnitBase = 24;
// Each slot instance spans 1000 ids, so a parameter index has to stay below 1000 or the remainder
// would fold it onto another one.
constexpr ParamID kParamIndexStride = 1000u;

// The parameters of the rack's effects are numbered by their rack-wide slot.
int32_t rackSlotInstance(const ControllerFXRack& rack, int32_t slot)
{
    // Slot 3 of rack 2 gives 203. Slots stay below 32, so the ranges of two racks cannot meet.
    return rack.index() * 100 + slot;
}

// "FX 2: Feedback": the slot prefix put in front of a title, or in place of the text up to
// its first ':'.
std::string slotTitle(const std::string& title, int32_t slot)
{
    const std::string prefix = "FX " + std::to_string(slot + 1) + ":";
    // Cutting at the first colon makes repeated renumbering replace the old prefix instead of
    // stacking a second one: "FX 1: Feedback" moved to slot 2 becomes "FX 3: Feedback". The space
    // after the colon comes from the old title.
    const size_t colon = title.find(':');
    if (colon == std::string::npos)
        return prefix + " " + title;
    return prefix + title.substr(colon + 1);
}

void retitle(Parameter& param, int32_t slot)
{
    // The info is edited in place, and the short title receives the same full text as the title.
    ParameterInfo& info = param.getInfo();
    const std::string title = slotTitle(utf16ToUtf8(info.title, 128), slot);
    copyToUtf16Field(title, info.title, 128);
    copyToUtf16Field(title, info.shortTitle, 128);
}

bool sameTitle(const ParameterInfo& a, const ParameterInfo& b)
{
    // Compares the whole fixed-size field byte by byte, without converting the text.
    return std::memcmp(a.title, b.title, sizeof(a.title)) == 0;
}

// Refreshes what the rack's proxies show; unbound ones are hidden and read-only. Tells the
// host once when any shown title changed.
void refreshProxies(ControllerFXRack& rack)
{
    bool titlesChanged = false;
    for (int32_t n = 0; n < kNumFXRackProxies; ++n) {
        ProxyParameter* proxy = rack.proxy(n);
        if (!proxy)
            continue;
        // This has to be a copy, since updateInfo() rewrites the very object getInfo() refers to.
        const ParameterInfo before = proxy->getInfo();
        proxy->updateInfo();
        // Added after updateInfo(), so the hiding flags land on the refreshed description.
        if (!proxy->hasTarget())
            proxy->getInfo().flags |= ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
        titlesChanged = titlesChanged || !sameTitle(before, proxy->getInfo());
    }
    if (titlesChanged && rack.getOwner())
        rack.getOwner()->announceTitlesChanged();
}

// The prefixes passed here contain no colon, so slotTitle() keeps them: "Split Gain" in slot 1
// becomes "FX 2: Split Gain".
std::string labelled(const char* prefix, std::string_view name)
{
    return std::string(prefix).append(name);
}

}  // namespace

FXParamList::~FXParamList()
{
    // The destructor body runs before the container member is destroyed, so the parameters are
    // still alive while the notice goes round.
    NorvaParameter::notifyParametersDestroying(container);
}

void FXParamList::add(NorvaParameter* param)
{
    if (!param)
        return;
    container.addParameter(param);
    // The position is filed under the id held at this moment; whoever changes ids later must call
    // reindex(), or byId() keeps answering to the old ones.
    positions[param->getInfo().id] = container.parameters().size() - 1;
}

NorvaParameter* FXParamList::byId(ParamID id) const
{
    const auto found = positions.find(id);
    if (found == positions.end())
        return nullptr;
    // The cast relies on the looked-up parameter being a NorvaParameter, as those passed to add()
    // are.
    return static_cast<NorvaParameter*>(container.parameters()[found->second]);
}

void FXParamList::reindex()
{
    positions.clear();
    const auto& list = container.parameters();
    for (size_t i = 0; i < list.size(); ++i)
        positions[list[i]->getInfo().id] = i;
}

void FXParamList::addTemplateParameters(const UITemplateParams* templ)
{
    // These parameters go straight into the container and bypass add(), so the map has to be
    // rebuilt before byId() can find them.
    createTemplateParameters(&container, templ, 0);
    reindex();
}

ControllerFXRack::ControllerFXRack(int32_t rackIndex, IFXRackOwner* rackOwner,
                                   const DSPMessageSender* messageSender)
    : rack(rackIndex), owner(rackOwner), sender(messageSender)
{}

void ControllerFXRack::sendAssignment(std::string_view moduleType, int32_t moduleID, ParamID proxyID,
                                      int32_t paramIndex, double value) const
{
    if (sender)
        sender->sendAutomatableParamAssign(moduleType, moduleID, static_cast<int32_t>(proxyID), paramIndex,
                                           static_cast<float>(value));
}

ControllerFXRack::~ControllerFXRack()
{
    for (ProxyParameter*& p : proxies) {
        // Gives up only the rack's reference; the host container holds its own.
        if (p)
            p->release();
        p = nullptr;
    }
}

ProxyParameter* ControllerFXRack::proxy(int32_t n) const
{
    return n >= 0 && n < kNumFXRackProxies ? proxies[static_cast<size_t>(n)] : nullptr;
}

void ControllerFXRack::nameProxyParameters(ParameterContainer& hostParams)
{
    // Titles come out as "FX Main Param 1" for rack 0 and "FX Bus 2 Param 16" for rack 2.
    const std::string rackName = rack == 0 ? "Main" : "Bus " + std::to_string(rack);
    for (int32_t n = 0; n < kNumFXRackProxies; ++n) {
        const std::string title = "FX " + rackName + " Param " + std::to_string(n + 1);
        auto* p = new ProxyParameter(title, makeFXRackProxyParamID(rack, n), rack + kProxyUnitBase,
                                     ParameterInfo::kCanAutomate);
        ProxyParameter*& stored = proxies[static_cast<size_t>(n)];
        if (stored)
            stored->release();
        stored = p;
        p->addRef();  // one reference for the rack, one for the container
        hostParams.addParameter(p);
    }
}

bool ControllerFXRack::mapParamToProxy(int32_t slot, int32_t paramIndex, int32_t proxyIndex)
{
    if (slot < 0 || slot >= static_cast<int32_t>(slotList.size()) || paramIndex < 0)
        return false;
    const Slot& entry = slotList[static_cast<size_t>(slot)];
    // The lookup goes by the id for the present slot, so the effect must already have been
    // numbered by assignFXProxyParameters.
    const ParamID id = makeFXRackEffectParamID(rack, slot, paramIndex);
    NorvaParameter* target = entry.params && id != kNoParamID ? entry.params->byId(id) : nullptr;
    if (!target)
        return false;

    ProxyParameter* chosen = nullptr;
    if (proxyIndex == -1) {
        // Searches once around the ring from the counter: with nextProxy at 14 the order is 14,
        // 15, 0, 1 and so on up to 13.
        for (int32_t i = 0; i < kNumFXRackProxies && !chosen; ++i) {
            ProxyParameter* candidate = proxy((nextProxy + i) % kNumFXRackProxies);
            if (candidate && !candidate->hasTarget())
                chosen = candidate;
        }
        if (!chosen)
            return false;
        // The counter advances by one per automatic binding, whichever proxy was found. Starting
        // at 3 with 3 and 4 taken, proxy 5 is bound and the next search begins at 4.
        nextProxy = (nextProxy + 1) % kNumFXRackProxies;
    } else {
        chosen = proxy(proxyIndex);
        // A proxy in use is not taken over; it must be unbound first.
        if (!chosen || chosen->hasTarget())
            return false;
    }

    chosen->setTarget(target);
    chosen->updateInfo();
    // Replaces the flags outright, which clears the hidden and read-only bits an unbound proxy
    // carries.
    chosen->getInfo().flags = ParameterInfo::kCanAutomate;
    // While bound, getInfo() describes the target, so the proxy's own id is read from
    // getOwnInfo().
    const ParamID proxyID = chosen->getOwnInfo().id;
    sendAssignment(fxModuleTypeName(entry.fxType), rackSlotInstance(*this, slot), proxyID, paramIndex,
                   chosen->getNormalized());
    if (owner) {
        owner->reportParamValue(proxyID, chosen->getNormalized());
        owner->announceTitlesChanged();
    }
    return true;
}

void ControllerFXRack::removeSlot(int32_t slot)
{
    if (slot < 0 || slot >= static_cast<int32_t>(slotList.size()))
        return;
    // This shared reference keeps the parameters alive past the erase, until the function returns
    // and the later effects have been renumbered.
    const std::shared_ptr<FXParamList> removed = slotList[static_cast<size_t>(slot)].params;
    // Must come before the erase, as the proxies are matched against the parameters in this list.
    unbindProxiesOf(removed.get());
    slotList.erase(slotList.begin() + slot);
    reassignFrom(slot);
}

void ControllerFXRack::unbindProxiesOf(const FXParamList* list)
{
    if (list == nullptr)
        return;
    // Matches by pointer, so the result does not depend on the ids being up to date.
    const auto& params = list->params();
    for (ProxyParameter* p : proxies)
        if (p && p->hasTarget() && std::find(params.begin(), params.end(), p->getTarget()) != params.end())
            unassignProxyParameter(*this, p);
}

void ControllerFXRack::reassignFrom(int32_t slot)
{
    // A start at or past the end does nothing, which is the case after the last effect was
    // removed.
    for (auto s = static_cast<size_t>(std::max(0, slot)); s < slotList.size(); ++s)
        assignFXProxyParameters(*this, slotList[s].params.get(), static_cast<int32_t>(s), slotList[s].fxType);
}

bool ControllerFXRack::insertModule(int32_t position, int32_t fxType, bool updateLatency,
                                    const nlohmann::json* moduleState)
{
    // A position equal to the current count is allowed and appends.
    if (position < 0 || position > static_cast<int32_t>(slotList.size()) || fxType < 0 ||
        fxType >= kNumFXModuleTypes || static_cast<int32_t>(slotList.size()) >= kMaxFXRackSlots)
        return false;
    auto params = std::make_shared<FXParamList>();
    slotList.insert(slotList.begin() + position, Slot{fxType, params});
    defineFXParameters(params.get(), fxType, owner != nullptr ? owner->tuningReference() : nullptr);
    if (owner != nullptr)
        owner->moduleParamsCreated(*params);
    // Numbers the new effect and shifts those behind it: an insert at 1 in a rack of three
    // renumbers slots 1, 2 and 3.
    reassignFrom(position);
    if (sender)
        sender->sendFXRackInsert(rack, position, fxType, updateLatency, moduleState);
    return true;
}

bool ControllerFXRack::removeModule(int32_t position, bool updateLatency)
{
    if (position < 0 || position >= static_cast<int32_t>(slotList.size()))
        return false;
    // removeSlot() changes only the model and the bindings; the removal record for the processor
    // is sent here.
    removeSlot(position);
    if (sender)
        sender->sendFXRackRemove(rack, position, updateLatency);
    return true;
}

bool ControllerFXRack::moveModule(const std::array<ControllerFXRack*, 3>& racks, int32_t fromRack,
                                  int32_t fromPosition, int32_t toRack, int32_t toPosition,
                                  bool updateLatency)
{
    if (fromRack < 0 || fromRack > 2 || toRack < 0 || toRack > 2 || !racks[static_cast<size_t>(fromRack)] ||
        !racks[static_cast<size_t>(toRack)])
        return false;
    ControllerFXRack& source = *racks[static_cast<size_t>(fromRack)];
    ControllerFXRack& destination = *racks[static_cast<size_t>(toRack)];
    const auto sourceCount = static_cast<int32_t>(source.slotList.size());
    if (fromPosition < 0 || fromPosition >= sourceCount)
        return false;
    if (fromRack == toRack) {
        // Here the target must be an existing slot, whereas a move into another rack may also
        // append.
        if (toPosition < 0 || toPosition >= sourceCount)
            return false;
        moveFXAssignment(source.slotList, fromPosition, toPosition);
        // Only the slots between the two positions change number: a move from 1 to 4 renumbers 1
        // to 4 and leaves 0 and 5 as they were.
        const int32_t first = std::min(fromPosition, toPosition), last = std::max(fromPosition, toPosition);
        for (int32_t s = first; s <= last; ++s) {
            const Slot& slot = source.slotList[static_cast<size_t>(s)];
            assignFXProxyParameters(source, slot.params.get(), s, slot.fxType);
        }
    } else {
        // All checks come before the first change, so a refused move leaves both racks untouched.
        if (toPosition < 0 || toPosition > static_cast<int32_t>(destination.slotList.size()) ||
            static_cast<int32_t>(destination.slotList.size()) >= kMaxFXRackSlots)
            return false;
        // The source rack's proxies cannot reach into another rack: those bound to the moving
        // module let go of it.
        const Slot moving = source.slotList[static_cast<size_t>(fromPosition)];
        source.unbindProxiesOf(moving.params.get());
        destination.slotList.insert(destination.slotList.begin() + toPosition, moving);
        // Renumbering in the destination gives the parameters that rack's ids, unit and titles.
        destination.reassignFrom(toPosition);
        source.slotList.erase(source.slotList.begin() + fromPosition);
        source.reassignFrom(fromPosition);
    }
    // One record describes the whole move, and it goes through the source rack's sender even when
    // the racks differ.
    if (source.sender)
        source.sender->sendFXRackMessageKind2(fromRack, fromPosition, toRack, toPosition, updateLatency);
    return true;
}

ProxyParameter* ControllerFXRack::findProxyForParam(int32_t position, int32_t index) const
{
    if (position < 0 || position >= static_cast<int32_t>(slotList.size()) || index < 0)
        return nullptr;
    // Compares ids, so the effects must carry the numbers of their current slots.
    const ParamID id = makeFXRackEffectParamID(rack, position, index);
    for (ProxyParameter* p : proxies) {
        const Parameter* target = p != nullptr ? p->getTarget() : nullptr;
        if (target != nullptr && target->getInfo().id == id)
            return p;
    }
    return nullptr;
}

void ControllerFXRack::clear()
{
    // Unbinding comes before the lists are dropped. Null and unbound proxies are passed over by
    // the callee.
    for (ProxyParameter* p : proxies)
        unassignProxyParameter(*this, p);
    slotList.clear();
}

const char* fxModuleTypeName(int32_t fxType)
{
    // The order is the fxType numbering, and loadModuleParams also uses these names as JSON keys,
    // so an entry must not be moved or renamed on its own.
    static constexpr const char* kNames[kNumFXModuleTypes] = {
        "FXDistortion", "FXFlanger", "FXPhaser", "FXChorus", "FXDelay", "FXComp",  "FXReverb", "FXEQ",
        "FXFilter",     "FXHyperD",  "FXBode",   "FXConv",   "FXUtils", "FXSplit", "FXSplit3", "FXSplitMS",
    };
    return fxType >= 0 && fxType < kNumFXModuleTypes ? kNames[fxType] : "";
}

void assignFXProxyParameters(ControllerFXRack& rack, FXParamList* params, int32_t slot, int32_t fxType)
{
    if (!params || slot < 0 || slot >= kMaxFXRackSlots)
        return;
    const int32_t instance = rackSlotInstance(rack, slot);
    const UITemplateParams* templ = getFXTemplateParams(fxType);
    for (Parameter* param : params->params()) {
        ParameterInfo& info = param->getInfo();
        if (info.id < kUITemplateParamBase) {
            // Only the old id's remainder is kept, so this can be repeated for any slot: index 7
            // in slot 2 of rack 1 becomes the base + 102 * 1000 + 7.
            info.id = kFXRackEffectParamBase + static_cast<ParamID>(instance) * kParamIndexStride +
                      info.id % kParamIndexStride;
            param->setUnitID(rack.index() + kProxyUnitBase);
            retitle(*param, slot);
        } else if (templ) {
            const int32_t index = templ->indexOfParamID(info.id);
            const ParamID moved = templ->paramIDOfIndex(index, instance);
            // A parameter for which the template yields no id keeps the one it has.
            if (moved != kNoParamID)
                info.id = moved;
        }
    }
    // The ids were changed behind the map's back, so it is rebuilt before anyone looks a parameter
    // up again.
    params->reindex();
    refreshProxies(rack);
}

void unassignProxyParameter(ControllerFXRack& rack, ProxyParameter* proxy)
{
    if (!proxy || !proxy->hasTarget())
        return;
    // Copied before the target goes, to tell afterwards whether the shown title really changed.
    const ParameterInfo before = proxy->getInfo();
    proxy->setTarget(nullptr);
    proxy->updateInfo();
    proxy->getInfo().flags = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
    // The empty type and the -1 values mark the proxy as standing for nothing.
    rack.sendAssignment("", -1, proxy->getOwnInfo().id, -1, -1.0);
    IFXRackOwner* owner = rack.getOwner();
    if (owner && !sameTitle(before, proxy->getInfo()))
        owner->announceTitlesChanged();
}

void moveFXAssignment(std::vector<ControllerFXRack::Slot>& slots, int32_t from, int32_t to)
{
    moveElement(slots, from, to);
}

std::string utilsLabel(std::string_view name)
{
    return labelled("Utils ", name);
}

std::string splitLabel(std::string_view name)
{
    return labelled("Split ", name);
}

std::string split3Label(std::string_view name)
{
    return labelled("Split3 ", name);
}

std::string splitMSLabel(std::string_view name)
{
    return labelled("SplitMS ", name);
}
