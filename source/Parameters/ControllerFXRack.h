#pragma once

#include "sdk/vst3/parameter.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ProxyParameter.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class DSPMessageSender;
class UITemplateParams;

// The host parameters of one effect in an FX rack, in parameter index order, with a map from
// id to position. The list owns the parameters; dropping it tells every parameter kWillDestroy
// before any is released.
class FXParamList
{
public:
    FXParamList() = default;
    FXParamList(const FXParamList&) = delete;
    FXParamList& operator=(const FXParamList&) = delete;
    ~FXParamList();

    // Takes over the caller's reference.
    void add(NorvaParameter* param);
    const std::vector<vst3::Parameter*>& params() const { return container.parameters(); }
    NorvaParameter* byId(ParamID id) const;
    // Rebuilds the id map after the ids changed.
    void reindex();
    // Adds the editor template's parameters (instance 0 until the rack renumbers them).
    void addTemplateParameters(const UITemplateParams* templ);

private:
    vst3::ParameterContainer container;
    std::unordered_map<ParamID, size_t> positions;
};

// What an FX rack needs of its controller: notices to the host.
class IFXRackOwner
{
public:
    // Reports a controller-side value change to the host (begin, perform, end edit).
    virtual void reportParamValue(ParamID id, double value) = 0;
    // Tells the host that parameter titles changed.
    virtual void announceTitlesChanged() = 0;
    // The parameter the effects' cutoffs are shown against (the global tuning), or null.
    virtual vst3::Parameter* tuningReference() { return nullptr; }
    // An effect's parameters were just made (inserted or reloaded).
    virtual void moduleParamsCreated(FXParamList& /*list*/) {}

protected:
    ~IFXRackOwner() = default;
};

inline constexpr int32_t kNumFXRackProxies = 16;
inline constexpr int32_t kMaxFXRackSlots = 32;

// The controller-side model of one FX rack (0 main, 1 bus 1, 2 bus 2): its effects' parameter
// lists in rack order and the 16 proxies through which the host automates them.
class ControllerFXRack
{
public:
    struct Slot
    {
        int32_t fxType = -1;
        std::shared_ptr<FXParamList> params;
    };

    // The processor learns of every binding through `sender` ("AutomatableParamAssign"); either
    // may be null.
    ControllerFXRack(int32_t rackIndex, IFXRackOwner* owner, const DSPMessageSender* sender);
    ~ControllerFXRack();
    ControllerFXRack(const ControllerFXRack&) = delete;
    ControllerFXRack& operator=(const ControllerFXRack&) = delete;

    // Creates the rack's 16 proxies and adds them to the host container (which takes its own
    // reference); proxies made before are released by the rack.
    void nameProxyParameters(vst3::ParameterContainer& hostParams);

    // Binds the parameter `paramIndex` of the effect in `slot` to a proxy: the first free one
    // from the rack's counter on when `proxyIndex` is -1, else that proxy when it is free.
    // False when the parameter does not exist or no proxy is available.
    bool mapParamToProxy(int32_t slot, int32_t paramIndex, int32_t proxyIndex);

    // Takes the effect in `slot` out of the rack: the proxies bound to its parameters are
    // unbound first, and the effects after it are renumbered to their new slots.
    void removeSlot(int32_t slot);
    // Unbinds all proxies and drops every effect's parameters.
    void clear();

    // The edits of the rack page. Each makes the change here and sends the processor one
    // "FXRackMessage" record; out-of-range positions, types and racks, and a 33rd effect, are
    // refused (false, nothing sent). `moduleState` (may be null) describes the effect to insert
    // and only has to live until the call returns.
    bool insertModule(int32_t position, int32_t fxType, bool updateLatency,
                      const nlohmann::json* moduleState);
    bool removeModule(int32_t position, bool updateLatency);
    // Within one rack the effect moves to `toPosition`; into another rack it is inserted there,
    // and the source rack's proxies bound to it are unbound first.
    static bool moveModule(const std::array<ControllerFXRack*, 3>& racks, int32_t fromRack,
                           int32_t fromPosition, int32_t toRack, int32_t toPosition, bool updateLatency);
    // The proxy bound to parameter `index` of the effect at `position`, or null.
    ProxyParameter* findProxyForParam(int32_t position, int32_t index) const;

    // The controller state's "FXRack<n>" object: per effect its stored editor values and, with
    // `withDefaults`, "defaultPlainValues"; and "proxyParams" for the bound proxies.
    void toJson(nlohmann::json& document, bool withDefaults) const;
    // Reads that object back into the effects present: editor values (those stored with the
    // preset only with `allTemplateValues`), defaults, then the proxy bindings. Entries that
    // name nothing here are skipped.
    void loadFromJson(const nlohmann::json& document, bool allTemplateValues);
    // Rebuilds the effects from the processor's state ("FXRack<n>"."FX": "type" and the
    // module's "plainParams"); elements of an unknown type are skipped. Nothing happens while
    // the rack is locked by its owner.
    void loadFromComponentJson(const nlohmann::json& document);
    void setOwnerLock(uint8_t lock) { ownerLock = lock; }
    uint8_t getOwnerLock() const { return ownerLock; }

    int32_t index() const { return rack; }
    IFXRackOwner* getOwner() const { return owner; }
    // Tells the processor which parameter a proxy stands for (an empty type when unbound).
    void sendAssignment(std::string_view moduleType, int32_t moduleID, ParamID proxyID, int32_t paramIndex,
                        double value) const;
    ProxyParameter* proxy(int32_t n) const;
    std::vector<Slot>& slots() { return slotList; }
    const std::vector<Slot>& slots() const { return slotList; }

private:
    // Renumbers the effects from `slot` to the end.
    void reassignFrom(int32_t slot);
    // Unbinds the proxies bound to parameters of `list`.
    void unbindProxiesOf(const FXParamList* list);
    void loadModuleParams(FXParamList& list, int32_t fxType, const nlohmann::json& element) const;

    int32_t rack;
    IFXRackOwner* owner;
    const DSPMessageSender* sender;
    std::array<ProxyParameter*, kNumFXRackProxies> proxies{};
    int32_t nextProxy = 0;
    std::vector<Slot> slotList;
    uint8_t ownerLock = 0;
};

// The module type name of an FX type index ("FXDistortion" .. "FXSplitMS"), or "".
const char* fxModuleTypeName(int32_t fxType);

// Renumbers and retitles one effect's parameters for `slot` of the rack ("FX 2: Feedback"),
// moves its editor template ids to the instance rack * 100 + slot, then refreshes the rack's
// proxies. A missing list or a slot of 32 or more does nothing.
void assignFXProxyParameters(ControllerFXRack& rack, FXParamList* params, int32_t slot, int32_t fxType);
// Unbinds one proxy: it keeps the target's last value, shows its own description hidden and
// read-only, and the processor is told. An unbound proxy is left alone.
void unassignProxyParameter(ControllerFXRack& rack, ProxyParameter* proxy);
// Moves the entry at `from` to `to`, shifting the ones between; nothing for equal or invalid
// positions.
void moveFXAssignment(std::vector<ControllerFXRack::Slot>& slots, int32_t from, int32_t to);

// Title prefixes of the utility and splitter modules' parameters.
std::string utilsLabel(std::string_view name);
std::string splitLabel(std::string_view name);
std::string split3Label(std::string_view name);
std::string splitMSLabel(std::string_view name);
