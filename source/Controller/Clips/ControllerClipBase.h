// The edit controller's own copy of one clip: the clip itself, the slot it belongs to, its name,
// the file it was loaded from or saved to, whether it was edited since, and how the piano roll
// shows it. Dependents hear every change through `changed` with the codes below. Whole clips go
// to the processor as "ClipLoadData"; nothing is sent while no message sender is set.
//
// User-interface thread only.
#pragma once

#include "sdk/vst3/fobject.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Parameters/ParamIds.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vst3 {
class Parameter;
}
class DSPMessageSender;
class INorvaController;
class ReflectiveEnum;
struct ModuleParamSpec;

class ControllerClipBase : public MidiClip, public vst3::FObject
{
    VST3_CLASS_ID("ControllerClipBase", vst3::FObject)
public:
    // Change codes beyond the SDK's own (0..3).
    enum ChangeCode : int32_t
    {
        kClipNameChanged = 4,
        kNotesChanged = 5,
        kAutomationChanged = 10,
        kLanesChanged = 11,
        kSelectedLaneChanged = 12,
        kRegionChanged = 13,
        kClipLoaded = 14,
        kGridXOffsetChanged = 16,
        kGridWidthChanged = 17,
        kGridYOffsetChanged = 18,
        kGridHeightChanged = 19,
        kDisplayLengthChanged = 20,
        kNoteFoldModeChanged = 21,
        kGridDivisionChanged = 22,
        kSnapChanged = 23,
        kAutoAdjustGridChanged = 24,
        kBecameModified = 32,
        kContentModified = 33,
        kFileStateChanged = 34,
    };

    enum class LaneKind : int32_t
    {
        Attribute = 0,
        Automation = 1,
        Expression = 2,
    };
    struct LaneTab
    {
        LaneKind kind = LaneKind::Attribute;
        int32_t index = 0;
        bool operator==(const LaneTab&) const = default;
    };

    enum class NoteFoldMode : int32_t
    {
        Off = 0,
        NotesUsed = 1,
        AllNotesInKey = 2,
    };

    // The slot parameters of a clip kind: how many, their ids and their names in the JSON.
    struct SlotParams
    {
        int32_t count = 0;
        ParamID (*idOf)(int32_t slot, int32_t index) = nullptr;
        const ReflectiveEnum* names = nullptr;
        const std::vector<ModuleParamSpec>* specs = nullptr;
    };

    ControllerClipBase(const char* kindName, double rowCount, int32_t slotIndex);

    const std::string& kindName() const { return kindName_; }
    int32_t slotIndex() const { return slotIndex_; }
    double rowCount() const { return rowCount_; }

    void setLinks(INorvaController* controller, const DSPMessageSender* sender)
    {
        controller_ = controller;
        sender_ = sender;
    }

    // The name shown for the clip ("Clip 1" etc. while it has none) and its short form.
    const std::string& name() const { return name_; }
    virtual std::string displayName() const;
    virtual std::string shortName() const;
    // Renames the clip (code 4); forgetting the file also clears the path and both flags (34).
    void setName(const std::string& name, bool forgetFile);

    const std::string& filePath() const { return filePath_; }
    bool isModified() const { return modified_; }
    bool isViewEdited() const { return viewEdited_; }
    // After the clip was written to `path`: it takes the file's name and path and both flags clear.
    void tookFile(const std::string& path);

    // Tells the dependents; a content code first marks the clip modified (32) and announces 33,
    // a view code on a clip with a file marks the view edited.
    void changed(vst3::int32 message) override;
    // Marks the clip modified without a content code: 32 when it was not yet, then 33. An edit of
    // one of the slot's parameters that ends with a changed value does so.
    void markModified();

    // The slot's member of a clip or bank file: "plainParams" (the slot parameters that differ
    // from their defaults, "default" when none does), "clip" and the view settings, under the kind
    // name (`single`) or the kind name followed by the slot number.
    void parametersToJson(nlohmann::json& out, bool single) const;
    void viewSettingsToJson(nlohmann::json& out, bool single) const;
    std::string memberKey(bool single) const;
    // The clip's member of a document: under the kind name followed by the slot number, else
    // under the bare kind name; null when neither holds an object.
    const nlohmann::json* findMember(const nlohmann::json& document) const;

    // The member's "clip" replaces the clip's content (dependents hear 5, 10, 13 and 14); the clip
    // then has no file and is not modified (34). Nothing is sent. False, with the clip as it was,
    // when the document has no member, the member no "clip" object, or that object does not read.
    bool clipFromJson(const nlohmann::json& document);
    // Overwrites `values` (normalized, by slot parameter index) with the member's "parameters"
    // (normalized) and then its "plainParams" (plain values, or the names of named values);
    // values the member does not name stay. Conversions follow the slot's parameter table;
    // parameters without an id for this slot, and members of other types, are skipped.
    void parametersFromJson(const nlohmann::json& document, std::span<double> values) const;
    // The member's name and view settings; the keys it lacks take their defaults ("_PPQ" lengths
    // of older files win over "_Beats"). Values of another type count as missing; values outside
    // their ranges are held to them. The view is no longer edited afterwards.
    void viewSettingsFromJson(const nlohmann::json& document);
    // Numbers the notes in timeline order, each with the places of its two items.
    void rebuildNoteList();

    // The clip becomes empty: no notes, no lanes, the region 0..4 beats, no name, no file and not
    // modified (dependents hear 5, 10, 13 when the region moved, 4, 11 and 34); `resetView` also
    // brings the view settings back to their defaults. With `send` the processor's copy of the
    // slot becomes the empty clip with the slot parameters at their defaults.
    virtual void clearClip(bool resetView, bool send);

    // The clip's content replaced by `other`'s (moved over), with its name, view and file state;
    // the processor's copy follows.
    void replaceWith(ControllerClipBase& other);
    // Sends the whole clip to the processor with the slot parameters' current values.
    void sendClipLoadData(bool applyParameters, bool ownRegion) const;

    using SlotValues = std::array<double, ClipLoadData::kMaxParameters>;
    // The normalized values of the slot parameters; the defaults where the controller has none.
    void slotValues(SlotValues& values) const;
    // The slot parameters' default normalized values.
    void defaultSlotValues(SlotValues& values) const;

    virtual const SlotParams& slotParams() const = 0;
    // The processor module that plays the clip ("ClipPlayer", "Arp").
    virtual const char* targetModule() const = 0;
    virtual double defaultGridYOffset() const { return 48.0; }
    virtual double defaultGridHeight() const { return 36.0; }

    // View settings.
    double displayLength = 4.0;
    double gridXOffset = 0.0;
    double gridWidth = 4.0;
    double gridYOffset = 48.0;
    double gridHeight = 36.0;
    NoteFoldMode noteFoldMode = NoteFoldMode::Off;
    int32_t gridDivision = 4;
    bool snapEnabled = true;
    bool autoAdjustGrid = false;
    LaneTab selectedLane;
    std::vector<LaneTab> laneTabs{LaneTab{}};

protected:
    const DSPMessageSender* messageSender() const { return sender_; }
    INorvaController* controller() const { return controller_; }
    // The slot parameter's object in the controller, or null.
    vst3::Parameter* slotParameter(int32_t index) const;
    // Sends the whole clip to the processor with the given slot parameter values.
    void sendClipLoad(const SlotValues& values, bool applyParameters, bool ownRegion) const;

private:
    // Takes `other`'s region, notes and lanes (exchanging them) and announces the new content.
    void takeContent(MidiClip& other);
    // The exchange itself, announcing nothing.
    void swapContent(MidiClip& other);
    // The view settings back to their defaults, each change announced.
    void resetView();

    std::string kindName_;
    double rowCount_;
    int32_t slotIndex_;
    INorvaController* controller_ = nullptr;
    const DSPMessageSender* sender_ = nullptr;
    std::string name_;
    std::string filePath_;
    bool modified_ = false;
    bool viewEdited_ = false;
};
