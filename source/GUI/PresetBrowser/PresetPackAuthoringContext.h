// One preset pack being authored: its texts, artwork and flags, the log the dialog shows (the
// install text and the file-name warnings, then the build's lines) and the build running on a
// worker thread. The edit controller keeps it while the dialog's views come and go.
#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/vst3/fobject.h"

#include <cstdint>
#include <future>
#include <memory>
#include <string>

class PresetPackAuthoringContext : public vst3::FObject,
                                   public std::enable_shared_from_this<PresetPackAuthoringContext>
{
public:
    // What dependents are told.
    static constexpr int32_t kFieldsChanged = 1;
    static constexpr int32_t kDiscarded = 3;
    static constexpr int32_t kLogGrew = 4;
    enum State : int32_t
    {
        kReady = 1,
        kBuilding = 2,
        kFinished = 3,
    };
    static constexpr const char* kCancelledLine = "*** BUILD CANCELED ***";
    static constexpr const char* kFailedLine = "*** BUILD FAILED ***";
    static constexpr const char* kNonPortableWarning =
        "\n\nWarning: some presets have non-portable file names and may fail to install on other computers.";
    static constexpr const char* kPortableRule = "\nFile names should not contain leading or trailing "
                                                 "spaces, or any of these characters: \" * : < > ? / "
                                                 "\\ |\n";

    // A context for the location (below the presets folder, '/' between parts): its last part
    // names the pack, the "Default Author" preference (trimmed) its author.
    static std::shared_ptr<PresetPackAuthoringContext> make(const std::string& location);
    ~PresetPackAuthoringContext() override;

    // The author without the spaces and control characters around it.
    static std::string trimAuthor(const std::string& author);
    // The presets folder followed by the location.
    static std::string packFolder(const std::string& location);
    // Whether a file name (without folder and extension) installs on every computer: the save
    // dialog's rule.
    static bool isPortableName(const std::string& name);

    // The log anew: "Your preset pack will be installed as <author>/<name>" and the presets of the
    // folder whose names are not portable.
    void computeInstallText(const std::string& folder);
    // The artwork from a picture file, drawn at half its pixel size; false (and nothing changed)
    // when the file is no picture.
    bool loadArtwork(const std::string& path);
    void appendLog(const std::string& line);
    // Builds the pack of the folder into outputPath on a worker thread; its lines and result reach
    // the context on the user-interface thread while the context lives.
    void startBuild(const std::string& folder, const std::string& outputPath);
    // Asks a running build to stop and waits for it; a pack it wrote before its result arrived is
    // removed.
    void cancelBuild();
    // Everyone detaches: the dialog closed.
    void discard();

    void setName(const std::string& text) { setText(name_, text); }
    void setAuthor(const std::string& text) { setText(author_, text); }
    void setURL(const std::string& text) { setText(url_, text); }
    void setDescription(const std::string& text) { setText(description_, text); }
    void setAuthorLocked(bool state);
    void setInitDisabledOscs(bool state);

    const std::string& getName() const { return name_; }
    const std::string& getAuthor() const { return author_; }
    const std::string& getURL() const { return url_; }
    const std::string& getDescription() const { return description_; }
    const std::string& getArtworkPath() const { return artworkPath_; }
    vgui::CBitmap* getArtwork() const { return artwork_; }
    const std::string& getLog() const { return log_; }
    const std::string& getPackPath() const { return packPath_; }
    State getState() const { return state_; }
    bool isAuthorLocked() const { return authorLocked_; }
    bool getInitDisabledOscs() const { return initDisabledOscs_; }
    bool isBuildRunning() const;

private:
    PresetPackAuthoringContext() = default;
    void setText(std::string& field, const std::string& text);
    void setState(State state);
    void finishBuild(bool written, const std::string& outputPath);

    vgui::SharedPointer<vgui::CBitmap> artwork_;
    std::string packPath_;
    std::string log_;
    State state_ = kReady;
    std::string name_;
    std::string author_;
    std::string url_;
    std::string description_;
    std::string artworkPath_;
    bool authorLocked_ = true;
    bool initDisabledOscs_ = true;
    std::future<bool> build_;  // whether the build wrote its pack
    std::string buildOutput_;
    // Read by the running build; written with atomic stores.
    bool cancelRequested_ = false;
};
