// The spectral type state of a main slot ("SpectralOsc"): its parameters over the slot's current
// sample and the spectral filter the voices apply, either a point curve ("flex", rendered into
// 2,048 values) or a table of up to 256 frames of 2,048 values imported from a file.
#pragma once

#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Realtime/TripleBuffer.h"
#include "source/Modules/Wavetable/SampleTypeState.h"
#include "source/Modules/Wavetable/ZeroPageBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vst3 {
class ParameterContainer;
}

// A filter table read from a file, ready to be put in place (read off the processing lock).
struct SpectralFilterTable
{
    int32_t error = 0;      // WavetableImportError; the table is unusable unless 0
    ZeroPageBuffer frames;  // 256 frames; none until read
    int32_t frameCount = 0;
    std::string path;
    bool referable = false;
    int32_t fileChannels = 0;
    int32_t fileFrames = 0;
    int32_t fileSampleRate = 0;
};

// What a "SpectralOsc" object holds besides its parameters and sample descriptor.
struct SpectralOscContent
{
    std::unique_ptr<LFOCurveData> curve;  // null without "flex"
    std::string tablePath;                // absolute; a relative one resolved in the tables folder
    int32_t fileChannels = 0;
    int32_t fileFrames = 0;
    int32_t fileSampleRate = 0;
    SpectralFilterTable embedded;  // frames null without "embeddedFilterTableData"
};

class SpectralOscState : public SampleTypeState
{
public:
    enum Param : int32_t
    {
        kParamWarp = 0,
        kParamWarpVar,
        kParamWarpMenu,
        kParamWarp2,
        kParamWarpVar2,
        kParamWarpMenu2,
        kParamSpecFltShift,
        kParamSpecFltWetDry,
        kParamFreqLo,
        kParamFreqHi,
        kNumAutomatableParams,
        kParamPhaseLock = kNumAutomatableParams,
        kParamTransients,
        kParamLoHiIsPost,
        kParamLoHiIsSmooth,
        kParamYAxisAssignment,
        kNumParams
    };
    // What the Y axis of the page's X/Y control drives (SpectralYAxisNames).
    enum YAxisAssignment : int32_t
    {
        kYAxisNone = 0,
        kYAxisOscVolume,
        kYAxisSpectralWarp,
        kYAxisSpectralWarp2,
        kYAxisSpectralSpecFltShift,
        kYAxisSpectralSpecFltWetDry,
        kYAxisSpectralFreqLo,
        kYAxisSpectralFreqHi,
        kNumYAxisAssignments
    };
    static constexpr int32_t kFrameSize = 2048;
    static constexpr int32_t kMaxFrames = 256;
    using RenderedCurve = std::array<float, kFrameSize>;

    SpectralOscState(int32_t slot, SampleDescriptorOwner* owner);
    ~SpectralOscState() override;

    // The controller's parameters of main oscillator `instance` (0..2).
    static void createParams(int32_t instance, vst3::ParameterContainer* container);

    // Parameters to their defaults; unless a claimed state is reset anonymously, also the curve
    // to its flat default and the table cleared.
    void resetToDefaults(uint8_t writer) override;
    // The sample's embed flag as the sample state's; the table's when it came from a file (a
    // table without a file stays embedded).
    void setContentFlag(bool flag) override;
    // "plainParams", "flex", the slot's sample descriptor and, with a table, its file reference
    // ("filterTableRelativePath" inside the tables folder, else "filterTablePath") or its frames
    // ("embeddedFilterTableData"), and what its file held.
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // The reverse; a claimed state takes the parameters only. Throws the JSON library's type
    // errors and std::out_of_range("input too large") for a curve of more than 480 points.
    bool fromJson(const nlohmann::json& parent) override;

    // Reads the object's curve and table members without changing anything. Throws the JSON
    // library's type errors and std::out_of_range("input too large") as fromJson does.
    static SpectralOscContent readContent(const nlohmann::json& node, const std::string& tablesFolder);

    // --- the filter curve (message thread) ---
    const LFOCurveData& filterCurve() const { return *curve_; }
    // Replaces the curve (point count brought into range), renders and publishes it, and
    // raises the curve mark for the editor.
    void setFilterCurve(const LFOCurveData& curve);
    // The curve as the message thread rendered it last.
    const RenderedCurve& renderedCurve() const { return rendered_; }
    // Audio thread: the newest published rendering.
    const RenderedCurve& audioCurve()
    {
        published_->takeNewest();
        return published_->readSlot();
    }
    bool takeCurveChanged() { return curveChanged_.exchange(false); }

    // --- the filter table ---
    // Reads and converts a table file (values -1..1 become 0..1) without touching the state.
    static SpectralFilterTable readFilterTable(const std::string& path, int32_t kind);
    // Puts a read table in place (under the processing lock): its storage is swapped in and the
    // replaced one is left in `table` for the caller to free after the lock. An unusable table
    // only records its error.
    void applyFilterTable(SpectralFilterTable& table);
    // Both steps; an empty path clears the table. Answers the load error (0 on success).
    int32_t importFilterTable(const std::string& path, int32_t kind);
    // Zeroes every frame and forgets the table and its file.
    void clearFrames();
    int32_t frameCount() const { return frameCount_.load(std::memory_order_acquire); }
    int32_t shownFrameCount() const { return shownFrameCount_.load(std::memory_order_relaxed); }
    const float* frames() const { return frames_.data(); }
    const std::string& tablePath() const { return tablePath_; }
    bool tableEmbedded() const { return tableEmbed_; }
    bool tableFileBacked() const { return fileBacked_; }
    int32_t loadError() const { return loadError_; }
    // The table file whose load failed last, with the description the sound stored of it (all 0
    // when none); an empty path once a table loads or the table is cleared.
    struct MissingTable
    {
        std::string path;
        int32_t channels = 0;
        int32_t frames = 0;
        int32_t sampleRate = 0;
    };
    const MissingTable& missingTable() const { return missingTable_; }
    // Bytes of the table's frames when it holds any.
    int64_t frameStorageBytes() const { return int64_t(frameCount()) * kFrameSize * int64_t(sizeof(float)); }

    // Copies the table file from outside the tables folder into its user area and points the
    // table at the copy; true when the path changed.
    bool importExternalTableFile(const std::string& tablesFolder);

    // The frames toJson writes as "embeddedFilterTableData" (empty when it writes none), for a
    // writer that turns them into JSON later; with tableDataInJson false toJson leaves them out.
    std::vector<float> embeddedTableData() const;
    bool tableDataInJson = true;

    // The folder of relative table paths, set by the owner.
    std::string tablesFolder;

private:
    void resetCurve();
    // The current sample again, positions reset, the shown frame count taken, changed.
    void tableChanged();
    // "embeddedFilterTableData" as a table (the JSON library's type errors for other values).
    static SpectralFilterTable readEmbeddedTable(const nlohmann::json& data);

    std::unique_ptr<LFOCurveData> curve_;
    RenderedCurve rendered_{};
    std::unique_ptr<TripleBuffer<RenderedCurve>> published_;
    std::atomic<bool> curveChanged_{false};

    ZeroPageBuffer frames_;
    std::atomic<int32_t> frameCount_{0};
    std::atomic<int32_t> shownFrameCount_{0};
    std::string tablePath_;
    bool fileBacked_ = false;
    bool tableEmbed_ = false;
    int32_t tableChannels_ = 0;
    int32_t tableFileFrames_ = 0;
    int32_t tableSampleRate_ = 0;
    int32_t loadError_ = 0;
    MissingTable missingTable_;
};
