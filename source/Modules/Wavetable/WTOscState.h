// The wavetable type state of a main oscillator slot: its parameters ("WTOsc"), its table of
// frames with their pyramids, the table's name and path for the editor, the phase memory with
// the stored unison phases, and the remap curve of the warp phase function.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/Modules/Wavetable/DisplayText.h"
#include "source/Modules/Wavetable/OscLoadError.h"
#include "source/Modules/Wavetable/WTUndoHistory.h"
#include "source/Modules/Wavetable/WavetableFrames.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

class OscSample;
struct WavetableImport;
struct WavetableImportOptions;

namespace vst3 {
class ParameterContainer;
}

class WTOscState : public VellModule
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
        kParamTablePos,
        kParamUnisonWTPos,
        kParamInitialPhase,
        kParamRandomPhase,
        kParamPhaseMemory,
        kParamXfadeMode,
        kParamPhaseLegato,
        kParamWrapPhase,
        kNumParams
    };
    enum PhaseMemoryMode : int32_t
    {
        kPhaseMemoryAll = 0,
        kPhaseMemoryContiguous = 1,
        kPhaseMemoryPerVoice = 2
    };
    static constexpr int kNumStoredPhases = 16;
    static constexpr int64_t kPhaseUnit = int64_t(1) << 43;  // one cycle
    static constexpr int kRemapTableSize = 65536;
    static constexpr const char* kDefaultTableName = " Default ";
    static constexpr const char* kCustomTableName = "Custom";

    // What the editor reads of the table, lock-free.
    struct DisplayInfo
    {
        DisplayText<48> name;
        DisplayText<1024> path;
        SharedText exportName;  // the name whole, for the controller's exports
        std::atomic<int32_t> numFrames{1};
        std::atomic<bool> canEmbed{true};
        std::atomic<bool> embedded{false};
        std::atomic<int32_t> labelState{0};  // the missing-file state shown by the content label
        SharedText missingPath;              // the path of a table file that was missing, else empty
    };

    explicit WTOscState(int32_t slot);
    // A state that only holds one import for its owner slot (the spectral filter table's): it
    // starts with a single silent frame instead of building the built-in table.
    struct ImportOnly
    {};
    WTOscState(int32_t ownerSlot, ImportOnly);

    // The controller's parameters of main oscillator `instance` (0..2): warp modes before their
    // amounts, the position, phases and the hidden switches.
    static void createParams(int32_t instance, vst3::ParameterContainer* container);

    void resetToDefaults(uint8_t writer) override;
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;
    void setContentFlag(bool flag) override;
    // "plainParams", the remap curve as "flex" when it is not the straight line, and the stored
    // phases as "storedPhasePos" in per-voice mode.
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Members of the wrong kind are refused and leave their part unchanged (answer false).
    bool fromJson(const nlohmann::json& parent) override;

    // The table. Edits run on the message thread under the processor's lock; see WavetableFrames.
    WavetableFrames& table() { return *table_; }
    const WavetableFrames& table() const { return *table_; }
    int frameCount() const { return table_->frameCount(); }
    // The frame count the voices play, taken from the table at each note-on.
    int32_t playingFrameCount() const { return playingFrames_; }
    void refreshPlayingFrameCount() { playingFrames_ = frameCount(); }
    int32_t tableVersion() const { return table_->version(); }
    // The frame the table-position parameter points at.
    int currentFrame() const { return table_->currentFrame(param(kParamTablePos).normalized); }

    // The built-in table: sine, triangle, saw and square, named " Default ".
    void loadDefaultTable();
    // Frame edits that also mark the table as edited by the user.
    bool setFrame(int index, const float* samples);
    bool addFrame(int index, const float* samples, bool normalize);
    bool normalizeFrames(bool allFrames, bool commonGain);
    bool copyTable(int src, int dst);
    // Audio thread (capture): see WavetableFrames::writeFrames.
    bool writeFrames(bool replaceAll, int first, int count, int frameSize, const float* samples);

    // An offline render's result: `count` frames, no interpolation, the user's own table under
    // `name`, one version step.
    bool takeRenderedTable(const float* frames, int count, const std::string& name);

    // The editor's actions (see WavetableEdits) on this table, with the current frame from the
    // table position; 300 restores the built-in table. Answers whether the table changed; a
    // changed table is the user's own ("Custom" for the built-in one).
    bool performEditAction(int32_t action, double value, const uint8_t* selection);
    // Every frame takes the harmonic magnitudes (phases false) or phases of the same frame of
    // `other`; or loses the magnitudes of the other's frame (subtract).
    bool transferSpectrum(const WTOscState& other, bool phases);
    bool subtractSpectrum(const WTOscState& other);
    // Paste: `count` frames inserted after the current frame (as many as 256 frames leave room
    // for), or, with none, the single frame over the current frame. False when nothing fits.
    bool captureAudio(const float* single, const float* frames, int count);
    // Bakes both warps (modes that read nothing but this table) into every frame as the
    // oscillator plays them at one table sample per sample, then turns both warp menus off.
    // False, changing nothing, when neither warp is such a mode.
    bool renderWarpToTable();
    // Refills the frames between key frames by an interpolation mode (0 removes them).
    bool bakeInterpolation(int32_t mode);
    // The table as it is (all frames for frameIndex -1, else that frame only), for the undo
    // history; exchangeSnapshot() puts a record's table in place and leaves the live one in it.
    WTTableSnapshot snapshot(int frameIndex) const;
    void exchangeSnapshot(WTTableSnapshot& record);

    // true: the table is the user's own from now on (the default table becomes "Custom"), its
    // path is cleared and the menu is told; false clears the mark.
    void setTableModified(bool modified);
    bool isTableModified() const { return modified_; }
    // The table's path and the name shown for it (the file name without folder and extension).
    void setTableName(const std::string& path);
    const std::string& tableName() const { return name_; }
    const std::string& tablePath() const { return path_; }
    bool isDefaultTable() const { return name_ == kDefaultTableName; }
    DisplayInfo& displayInfo() { return display_; }
    const DisplayInfo& displayInfo() const { return display_; }

    int32_t phaseMemoryMode() const { return phaseMemory_.load(std::memory_order_relaxed); }
    int64_t storedPhase(int i) const { return storedPhases_[size_t(i)].load(std::memory_order_relaxed); }
    void storePhase(int i, int64_t phase)
    {
        storedPhases_[size_t(i)].store(phase, std::memory_order_relaxed);
    }
    // Reads "storedPhasePos": an array of whole numbers, of which the first 16 count. False, with
    // the phases unchanged, for any other kind of value.
    bool readStoredPhases(const nlohmann::json& value);

    // The remap curve, rendered into kRemapTableSize values; a change raises the remap mark. A
    // straight curve reads the process-wide straight table; the first other curve makes the
    // state's own table, which stays (rendered in place) until the state goes.
    const LFOCurveData& remapCurve() const { return *remapCurve_; }
    const float* remapTable() const { return remapTable_.load(std::memory_order_acquire); }
    void setRemapCurve(const LFOCurveData& curve);

    // Imports the file at path of the given kind (classifyWavetableFile) with a WTLoadType;
    // subTable is SingleTable's frame, forcedLength ForceLength's frame length. Answers 0 on
    // success (WavetableImportError otherwise, the table unchanged). A whole table takes the
    // file's name; a single frame marks the table as the user's own.
    int32_t importWavetable(const std::string& path, int32_t loadType, int32_t kind, int32_t subTable = 0,
                            int32_t forcedLength = -1);
    // Turns a sample into the table by a load type (its channels mixed, after its trims); the
    // table is the user's own afterwards, named after the sample. Answers as importWavetable.
    int32_t importFromSample(const OscSample& sample, int32_t loadType, int32_t subTable = 0,
                             int32_t forcedLength = -1);
    // The two steps of importFromSample, so that the analysis runs outside the processor's lock:
    // the sample cut into frames (nothing changes), then the frames put in place.
    static WavetableImport analyseSample(const OscSample& sample, const WavetableImportOptions& options);
    int32_t applySampleImport(const WavetableImport& imported, const OscSample& sample, int32_t loadType);
    // The part of importWavetable that changes the state (under the processor's lock), for
    // callers that read and analyse the file (importWavetableFile) before taking the lock.
    int32_t applyImport(const WavetableImport& imported, const std::string& path, int32_t loadType);
    // Builds a whole table's pyramids into the import (outside the lock), so that applyImport()
    // and applySampleImport() only exchange them; the import then holds the former ones.
    static void prepareFrames(WavetableImport& imported);
    // Whether a preset may store the table as a reference to its file (false after SingleTable,
    // ForceLength, edits and captures).
    bool canBeReferred() const { return referable_ && !modified_ && !path_.empty(); }
    int32_t loadType() const { return loadType_; }
    // What the last imported file held, for the missing-files page.
    int32_t fileChannels() const { return fileChannels_; }
    int64_t fileFrames() const { return fileFrames_; }
    int32_t fileSampleRate() const { return fileSampleRate_; }

    // The folder of relative table paths (content root + "Tables"), set by the owner.
    std::string tablesFolder;

    // The table's content in the slot object (the module object "WTOsc"+n): a file reference
    // ("relativePathToWT" under tablesFolder or "pathToWT", with "loadType") while the table can
    // be referred to by its file, the key frames as "embeddedWTData" otherwise or when the embed
    // flag is set, with "interpolateAfterLoad" for an interpolation mode.
    void tableToJson(nlohmann::json& node) const;
    // The same keys in two steps, so that a writer holding the processor's lock only copies the
    // key frames and turns them into JSON after letting go of it: captureTableContent() under the
    // lock, TableContent::writeTo() anywhere.
    struct TableContent
    {
        nlohmann::json keys = nlohmann::json::object();  // every content key but the frames
        std::vector<float> keyFrames;
        bool hasFrames = false;
        void writeTo(nlohmann::json& node);
    };
    TableContent captureTableContent() const;
    // Whether the content keys hold the key frames ("embeddedWTData").
    bool writesEmbeddedFrames() const;
    // Restores the table from those keys ("embeddedWTData" first). Non-numbers in the frames, or
    // keys of the wrong kind, are refused with the table unchanged (false). A referenced file
    // that is missing, or a relative path that leaves the tables folder, keeps its name and path,
    // plays the default table and reports OscLoadError reason 0; a file that is there but does
    // not import keeps the previous table and reports reason 1. firstGenVersion >= 0 marks data
    // of the first generation (read the same way).
    bool loadTableFromJson(const nlohmann::json& node, int32_t firstGenVersion = -1);
    // The flat key frames of "embeddedWTData" as the table takes them: whole frames of 2,048
    // (the rest of a last partial frame 0, at least one frame), at most 256. False for anything
    // but a non-empty array of numbers.
    static bool embeddedFramesFromJson(const nlohmann::json& values, std::vector<float>& frames);
    // What a preset stores of the table: the bytes of its key frames (0 for the untouched
    // built-in table) and whether they are stored in it rather than its file.
    std::pair<int64_t, bool> embedInfo() const;
    // Copies the table's file, when it lies outside tablesFolder, into its user area and takes
    // the copy as the table's path (the embed flag cleared). True when the path changed.
    bool consolidateContent();
    // The load failure to send to the controller ("OscLoadError"), taken once.
    bool takeLoadError(OscLoadError& error);
    // Whether the table's file was missing at the last load (for the missing-files page).
    bool isFileMissing() const { return missing_; }

    // Estimated period of imported or captured audio, sent once to the editor.
    void setGuessedFrameSize(int32_t size) { guessedFrameSize_.store(size, std::memory_order_relaxed); }

    // Change marks for the controller, each taken once.
    bool takeMenuUpdate() { return menuUpdate_.exchange(false); }
    bool selectTableFromPath() const { return selectFromPath_; }
    // Whether the editor's menu selects the table by its path (raised by a load that asks for it).
    void setSelectTableFromPath(bool select) { selectFromPath_ = select && !path_.empty(); }
    bool takeRemapChanged() { return remapChanged_.exchange(false); }
    int32_t takeGuessedFrameSize() { return guessedFrameSize_.exchange(0); }
    // The frame count when it differs from the one last taken, else -1.
    int32_t takeChangedFrameCount();

    // Moves everything of the table (frames, pyramids, name, marks, curve, phases) between two
    // states; both must be held under the processor's lock.
    void swapTableWith(WTOscState& other);
    void copyTableFrom(const WTOscState& other);

    // A table load in two steps, so that reading and building the frames runs outside the
    // processor's lock: a state of this slot with one silent frame (the tables folder copied),
    // whose loadTableFromJson() runs unlocked; then, under the lock, takeStagedTable() moves the
    // outcome in. The table, its name, source and marks change hands when the load changed the
    // table (the staged state keeps this one's previous table), and the load error comes along.
    // After a move in, the staging state gives the previous table back when taken again.
    std::unique_ptr<WTOscState> makeStagingState() const;
    void takeStagedTable(WTOscState& staged);
    // For a load that failed half-way and is undone: a staging state that was taken gives the
    // previous table back at the next take; one that was not gives nothing.
    void prepareStagingUndo();
    // While false, toJson() leaves the table's content keys out (a snapshot whose tables the
    // staging states keep).
    bool tableContentInJson = true;

private:
    void publishNames();
    // Everything of the table but the phases and the remap curve, exchanged between two states.
    void exchangeTableState(WTOscState& other);

    std::unique_ptr<WavetableFrames> table_;
    std::string name_ = kDefaultTableName;
    std::string path_;
    bool modified_ = false;
    bool embed_ = false;
    bool selectFromPath_ = false;
    DisplayInfo display_;
    std::atomic<int32_t> phaseMemory_{kPhaseMemoryAll};
    std::array<std::atomic<int64_t>, kNumStoredPhases> storedPhases_{};
    std::unique_ptr<LFOCurveData> remapCurve_;
    std::unique_ptr<float[]> ownRemapTable_;
    std::atomic<const float*> remapTable_{nullptr};
    std::atomic<bool> menuUpdate_{false};
    std::atomic<bool> remapChanged_{false};
    std::atomic<int32_t> guessedFrameSize_{0};
    int32_t lastSentFrameCount_ = -1;
    void reportLoadError(int32_t reason, const std::string& path);
    void keepMissingReference(const std::string& path);

    bool referable_ = false;
    bool missing_ = false;
    // A staging state's table version when it has nothing to give; kGivesBack once it holds a
    // table it received.
    static constexpr int32_t kGivesBack = -1;
    int32_t stagingVersion_ = kGivesBack;
    OscLoadError loadError_{};
    std::atomic<bool> loadErrorPending_{false};
    int32_t loadType_ = 0;
    int32_t fileChannels_ = 0;
    int64_t fileFrames_ = 0;
    int32_t fileSampleRate_ = 0;
    int32_t playingFrames_ = 1;
    std::mt19937 random_;
};
