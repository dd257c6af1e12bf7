// The processor's state for the host: one container holding the file header and the whole
// sound, taken back whole or not at all.
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/OscillatorStorageForLoads.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/Messages/StreamIO.h"
#include "source/Core/ProductInfo.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/StateMigration.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/SoundDocumentCheck.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WarpParamMigration.h"

#include <climits>
#include <string_view>
#include <utility>
#include <vector>

using namespace vst3;

namespace {

constexpr const char* kComponent = "processor";
constexpr const char* kStateAlertTitle = "Unable to Load Sound";
constexpr const char* kUpdateAlertTitle = "Newer Sound";

// The maker's web site as a musician types it: the web address without its scheme.
std::string vendorSiteName()
{
    std::string_view url = product::kVendorUrl;
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    return std::string(url);
}

// While it lives, the main slots leave heavy content out of their JSON: set(false) at the start,
// set(true) at the end.
template <class Set>
class LeftOutOfJson
{
public:
    explicit LeftOutOfJson(Set set) : set_(std::move(set)) { set_(false); }
    ~LeftOutOfJson() { set_(true); }
    LeftOutOfJson(const LeftOutOfJson&) = delete;
    LeftOutOfJson& operator=(const LeftOutOfJson&) = delete;

private:
    Set set_;
};

// The wavetables' frames (and, when asked, the spectral states' embedded filter table data).
auto tableContentLeftOut(NorvaDSP& dsp, bool filterTablesToo = false)
{
    return LeftOutOfJson([&dsp, filterTablesToo](bool inJson) {
        for (int32_t s = 0; s < OscState::kNumMainSlots; ++s) {
            if (WTOscState* wt = dsp.oscillator(s).wavetable())
                wt->tableContentInJson = inJson;
            if (SpectralOscState* spectral = dsp.oscillator(s).spectralState(); spectral && filterTablesToo)
                spectral->tableDataInJson = inJson;
        }
    });
}

// The multisample instruments: the states write their parameters only.
auto instrumentsLeftOut(NorvaDSP& dsp)
{
    return LeftOutOfJson([&dsp](bool inJson) {
        for (int32_t s = 0; s < OscState::kNumMainSlots; ++s)
            if (MultiSampleOscState* multiSample = dsp.oscillator(s).multiSample())
                multiSample->instrumentInJson = inJson;
    });
}

// The sound as statePayload() writes it but without the main slots' table content, which the
// staging states of a load keep: what a failed load is undone from.
nlohmann::json snapshotWithoutTables(NorvaDSP& dsp)
{
    const auto leftOut = tableContentLeftOut(dsp);
    nlohmann::json payload;
    writeFileHeader(payload, dsp.isEffect());
    payload["component"] = kComponent;
    dsp.toJson(payload, false);
    return payload;
}

}  // namespace

// Holds the process spin flag for the message thread unless it holds it already.
class StateLockScope
{
public:
    explicit StateLockScope(NorvaDSP& dsp) : dsp_(dsp), took_(!dsp.holdsMessageLock())
    {
        if (took_)
            dsp_.processMessagesLocked();
    }
    ~StateLockScope()
    {
        if (took_)
            dsp_.releaseMessageLock();
    }
    StateLockScope(const StateLockScope&) = delete;
    StateLockScope& operator=(const StateLockScope&) = delete;

private:
    NorvaDSP& dsp_;
    bool took_;
};

std::string NorvaDSP::refusalOf(const nlohmann::json& document, bool hostState)
{
    if (!document.is_object())
        return "not an object";
    const std::string product = soundjson::stringMember(document, "product");
    if (product != fileheader::kInstrumentProduct && product != fileheader::kEffectProduct) {
        postAlert("Error", "Not a valid Norva preset.");
        return "not a valid product";
    }
    const auto version = document.find("version");
    const double v = version != document.end() && version->is_number() ? version->get<double>() : -1.0;
    const auto productVersion = document.find("productVersion");
    const bool hasProductVersion = productVersion != document.end() && productVersion->is_string();
    const bool newerProduct =
        productVersion != document.end() &&
        (!hasProductVersion || compareWithBuildVersion(productVersion->get<std::string>()) > 0);
    if (v < 0.0 || compareVersion(v, fileheader::kFormatVersion) > 0 || newerProduct) {
        if (hostState)
            postAlert(kUpdateAlertTitle, "Please update to version %s or later from the main menu or %s",
                      hasProductVersion ? productVersion->get_ref<const std::string&>().c_str() : "???",
                      vendorSiteName().c_str());
        return "newer format";
    }
    return {};
}

nlohmann::json NorvaDSP::statePayload() const
{
    nlohmann::json payload;
    writeFileHeader(payload, isEffect_);
    payload["component"] = kComponent;
    toJson(payload, false);
    return payload;
}

tresult NorvaDSP::getState(IBStream* state)
{
    if (!state)
        return kInvalidArgument;
    // Also the part written after the flag reads modules that a load on another thread replaces.
    std::lock_guard<std::recursive_mutex> threads(messageThreads_);
    try {
        nlohmann::json header;
        writeFileHeader(header, isEffect_);
        header["component"] = kComponent;
        nlohmann::json payload = header;
        // Under the flag the sound is written with its tables' key frames only copied; they become
        // JSON (the bulk of the document) after the flag is released.
        struct CapturedTable
        {
            nlohmann::json* node = nullptr;
            WTOscState::TableContent content;
        };
        std::array<CapturedTable, OscState::kNumMainSlots> tables;
        // The spectral filter tables likewise: copied under the flag, JSON after it. The multisample
        // instruments (which the audio thread never changes) are written after the flag too: their
        // samples' files are opened, their audio may be embedded.
        std::array<std::pair<nlohmann::json*, std::vector<float>>, OscState::kNumMainSlots> filterTables{};
        std::array<nlohmann::json*, OscState::kNumMainSlots> instruments{};
        {
            StateLockScope lock(*this);
            const auto leftOut = tableContentLeftOut(*this, true);
            const auto instrumentsOut = instrumentsLeftOut(*this);
            toJson(payload, false);
            for (int32_t s = 0; s < OscState::kNumMainSlots; ++s) {
                const WTOscState* wt = oscillators_[static_cast<size_t>(s)]->wavetable();
                nlohmann::json& slot = payload[oscillators_[static_cast<size_t>(s)]->jsonKey(false)];
                const auto node = wt && slot.is_object() ? slot.find(wt->jsonKey(false)) : slot.end();
                if (wt && slot.is_object() && node != slot.end() && node->is_object())
                    tables[static_cast<size_t>(s)] = {&*node, wt->captureTableContent()};
                const SpectralOscState* spectral = oscillators_[static_cast<size_t>(s)]->spectralState();
                const auto filter =
                    spectral && slot.is_object() ? slot.find(spectral->jsonKey(false)) : slot.end();
                if (spectral && slot.is_object() && filter != slot.end() && filter->is_object())
                    filterTables[static_cast<size_t>(s)] = {&*filter, spectral->embeddedTableData()};
                const MultiSampleOscState* multiSample = oscillators_[static_cast<size_t>(s)]->multiSample();
                const auto own = slot.is_object() ? slot.find(multiSample->jsonKey(false)) : slot.end();
                if (slot.is_object() && own != slot.end() && own->is_object())
                    instruments[static_cast<size_t>(s)] = &*own;
            }
        }
        for (int32_t s = 0; s < OscState::kNumMainSlots; ++s)
            if (nlohmann::json* node = instruments[static_cast<size_t>(s)])
                oscillators_[static_cast<size_t>(s)]->multiSample()->writeInstrument(*node);
        for (CapturedTable& table : tables)
            if (table.node)
                table.content.writeTo(*table.node);
        for (auto& [node, data] : filterTables)
            if (node && !data.empty())
                (*node)["embeddedFilterTableData"] = std::move(data);
        const std::vector<uint8_t> bytes = VellJson::compress(payload, header);
        if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
            return kResultFalse;
        return state->write(const_cast<uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), nullptr);
    } catch (...) {
        return kResultFalse;
    }
}

tresult NorvaDSP::setState(IBStream* state)
{
    if (!state)
        return kInvalidArgument;
    // The tables and curves staged before the flag are read from the modules of this load.
    std::lock_guard<std::recursive_mutex> threads(messageThreads_);
    try {
        nlohmann::json payload;
        const std::vector<uint8_t> bytes = readWholeStream(state);
        if (bytes.empty() || !VellJson::decompress(payload, bytes.data(), bytes.size()) ||
            !payload.is_object() || soundjson::stringMember(payload, "component") != kComponent) {
            postAlert(kStateAlertTitle, "The host's data is not a sound of this plug-in.");
            return kResultFalse;
        }
        if (!refusalOf(payload, true).empty())
            return kResultFalse;
        // Everything that reads the document alone runs before the engine is held.
        try {
            migrateStateJson(payload);
            migrateOscillatorWarpParams(payload);
        } catch (const std::exception& e) {
            postAlert(kStateAlertTitle, "The sound is damaged: %s", e.what());
            return kResultFalse;
        }
        if (const std::string error = findSoundDocumentError(payload); !error.empty()) {
            postAlert(kStateAlertTitle, "The sound is damaged: %s", error.c_str());
            return kResultFalse;
        }

        // The wavetables, clips and slot curves are read and built unlocked too; under the flag
        // they are only moved in.
        SoundClips clips;
        try {
            clips = SoundClips::read(payload);
        } catch (const std::exception& e) {
            postAlert(kStateAlertTitle, "The sound is damaged: a clip cannot be read: %s", e.what());
            return kResultFalse;
        }
        StagedTables tables = stageTables(payload);
        ModMatrix::PrerenderedCurves curves = matrix_->prerenderCurves(payload);
        prepareOscillatorBuffersFor(*this, payload);
        preparePointShapesFor(*this, payload);

        // The slots' running sample loads end before the flag: the load may replace their
        // instruments, which waits for them.
        for (const auto& slot : oscillators_)
            if (const MultiSampleOscState* multiSample = slot->multiSample())
                multiSample->waitForLoading();

        std::string failure;
        nlohmann::json snapshot;  // freed after the flag is released
        {
            StateLockScope lock(*this);
            snapshot = snapshotWithoutTables(*this);
            stateLoading_ = true;
            try {
                const ModMatrix::CurveOfferScope offered(*matrix_, curves);
                applySound(payload, &tables, &clips);
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "unknown error";
            }
            if (!failure.empty()) {
                // A reader failed half-way: the sound goes back to what it was, the tables that
                // were moved in go back from their staging states.
                for (auto& table : tables)
                    if (table)
                        table->prepareStagingUndo();
                try {
                    applySound(snapshot, &tables);
                } catch (...) {
                }
            }
            stateLoading_ = false;
        }
        // The load stopped every voice: none reads an instrument it replaced.
        for (const auto& slot : oscillators_)
            if (MultiSampleOscState* multiSample = slot->multiSample())
                multiSample->releaseRetiredInstruments();
        if (!failure.empty()) {
            postAlert(kStateAlertTitle, "The sound is damaged: %s", failure.c_str());
            return kResultFalse;
        }
        return kResultOk;
    } catch (...) {
        stateLoading_ = false;
        return kResultFalse;
    }
}
