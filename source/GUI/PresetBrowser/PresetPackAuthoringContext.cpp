/*
 * Holds the state of one pack while it is authored and runs its build. The setters and the log
 * methods write a field and call changed() with a message, by which the dialog redraws.
 * startBuild() copies the fields into a worker task, which posts each log line and then its result
 * back to the main thread, where finishBuild() settles the state. cancelBuild() raises a shared
 * flag and waits for the task; discard() does the same and then tells the dependents to detach.
 */
#include "source/GUI/PresetBrowser/PresetPackAuthoringContext.h"

#include "sdk/gui/draw/IPlatformBitmap.h"
#include "sdk/gui/draw/IPlatformFactory.h"
#include "source/Controller/PresetLibrary/PresetPack.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/MainThreadInvoker.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PresetBrowser/PresetSaveDialog.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kPackPresetExtension = "NorvaPreset";

// ASCII that is not visible (spaces and control characters); bytes from 0x80 count as visible.
bool isInvisibleAscii(char c)
{
    // Where plain char is signed, a byte from 0x80 is negative and would pass the test against
    // 0x20; the cast keeps UTF-8 letters visible.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
}

}  // namespace

std::shared_ptr<PresetPackAuthoringContext> PresetPackAuthoringContext::make(const std::string& location)
{
    // The shared owner gives up the object's own first reference when it goes.
    std::shared_ptr<PresetPackAuthoringContext> context(
        new PresetPackAuthoringContext, [](PresetPackAuthoringContext* made) { made->release(); });
    context->author_ = trimAuthor(Prefs::instance().getString(Prefs::Text::DefaultAuthor));
    const auto slash = location.rfind('/');
    // "Factory/Bass" gives "Bass"; a location without a slash is the name as a whole. Author and
    // name must both be set before the install text below is made from them.
    context->name_ = slash == std::string::npos ? location : location.substr(slash + 1);
    context->computeInstallText(packFolder(location));
    return context;
}

PresetPackAuthoringContext::~PresetPackAuthoringContext()
{
    // The future is not valid before the first build or after cancelBuild() took its result, and
    // waiting on it then is undefined.
    if (build_.valid())
        build_.wait();
}

std::string PresetPackAuthoringContext::trimAuthor(const std::string& author)
{
    size_t begin = 0;
    size_t end = author.size();
    // For " Blue Owl\t" begin stops at 1 and end at 9, which leaves "Blue Owl". In a text of
    // nothing but blanks begin runs up to end and the result is empty.
    while (begin < end && isInvisibleAscii(author[begin]))
        ++begin;
    while (end > begin && isInvisibleAscii(author[end - 1]))
        --end;
    return author.substr(begin, end - begin);
}

std::string PresetPackAuthoringContext::packFolder(const std::string& location)
{
    std::string folder = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // With "/p" in the preference, "Bass" gives "/p/Presets/Bass" and an empty location
    // "/p/Presets/". An empty preference leaves the relative path "Presets/".
    folder += "Presets/";
    return location.empty() ? folder : folder + location;
}

bool PresetPackAuthoringContext::isPortableName(const std::string& name)
{
    return DialogHandler::fileNameError(name).empty();
}

void PresetPackAuthoringContext::computeInstallText(const std::string& folder)
{
    log_.clear();
    if (!author_.empty() && !name_.empty())
        log_ = "Your preset pack will be installed as " + author_ + "/" + name_;
    std::vector<std::string> files;
    scanDirectoryRecursive(files, folder, true, "*", true, false);
    std::string unportable;
    // Cuts the folder off the listed paths: under "/p/Presets/Bass" a file shows as
    // "Sub/x.NorvaPreset". The slash at the end keeps the rest from starting with one. A path that
    // does not begin with the prefix is listed whole.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& path : files) {
        if (!hasFileExtension(path.c_str(), kPackPresetExtension))
            continue;
        if (isPortableName(getFileName(path, true)))
            continue;
        unportable +=
            (path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path) + "\n";
    }
    if (!unportable.empty())
        log_ += std::string(kNonPortableWarning) + kPortableRule + unportable;
    changed(kFieldsChanged);
}

bool PresetPackAuthoringContext::loadArtwork(const std::string& path)
{
    auto platformBitmap = vgui::getPlatformFactory().createBitmapFromPath(path);
    if (!platformBitmap)
        return false;
    platformBitmap->setScaleFactor(2.);
    artwork_ = vgui::makeOwned<vgui::CBitmap>(platformBitmap);
    // Loading the same path again replaces the bitmap but sends no message, so onDrop() in the
    // dialog calls showContext() itself.
    if (artworkPath_ != path) {
        artworkPath_ = path;
        changed(kFieldsChanged);
    }
    return true;
}

void PresetPackAuthoringContext::appendLog(const std::string& line)
{
    if (!log_.empty())
        log_ += "\n";
    log_ += line;
    changed(kLogGrew);
}

void PresetPackAuthoringContext::setText(std::string& field, const std::string& text)
{
    // An unchanged text sends no message, which spares the dialog a redraw when a field reports
    // what the context already holds.
    if (field == text)
        return;
    field = text;
    changed(kFieldsChanged);
}

void PresetPackAuthoringContext::setAuthorLocked(bool state)
{
    if (authorLocked_ == state)
        return;
    authorLocked_ = state;
    changed(kFieldsChanged);
}

void PresetPackAuthoringContext::setInitDisabledOscs(bool state)
{
    initDisabledOscs_ = state;
    changed(kFieldsChanged);
}

void PresetPackAuthoringContext::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    changed(kFieldsChanged);
}

bool PresetPackAuthoringContext::isBuildRunning() const
{
    // A wait of zero seconds only polls. The task can be ready before its posted result has run on
    // the main thread, so this may be false while the state is still kBuilding.
    return build_.valid() && build_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void PresetPackAuthoringContext::startBuild(const std::string& folder, const std::string& outputPath)
{
    // Replacing the future of a running std::async task would block here until that task ended.
    if (isBuildRunning())
        return;
    // Must come before the task starts, or a flag left from an earlier cancel would stop the new
    // build.
    __atomic_store_n(&cancelRequested_, false, __ATOMIC_RELEASE);
    setState(kBuilding);
    PresetPack::Info info;
    info.name = name_;
    info.author = author_;
    info.url = url_;
    info.description = description_;
    info.artwork = artworkPath_;
    info.authorLocked = authorLocked_;
    info.initDisabledOscs = initDisabledOscs_;
    // The task holds the context weakly: what arrives after the context went is dropped. The
    // context waits for the task before it goes, so the cancel flag outlives it.
    std::weak_ptr<PresetPackAuthoringContext> weak = weak_from_this();
    const bool* cancel = &cancelRequested_;
    // Everything is captured by value, so edits made during the build do not reach the pack. Only
    // the cancel flag is shared with the worker.
    build_ = std::async(std::launch::async, [weak, cancel, info, folder, outputPath] {
        const auto post = [weak](std::function<void(PresetPackAuthoringContext&)> step) {
            // The context is locked on the main thread, so its fields and dependents are touched
            // there and not by the worker.
            MainThreadInvoker::invoke([weak, step] {
                if (const auto context = weak.lock())
                    step(*context);
            });
        };
        bool written = false;
        try {
            written = PresetPack::build(folder, info, outputPath, *cancel, [&post](const std::string& line) {
                post([line](PresetPackAuthoringContext& context) { context.appendLog(line); });
            });
        } catch (const std::exception& error) {
            // The text is copied because the exception is gone by the time the step runs. written
            // stays false, so finishBuild() adds the failure line below this message.
            const std::string message = error.what();
            post([message](PresetPackAuthoringContext& context) { context.appendLog(message); });
        }
        post([written, outputPath](PresetPackAuthoringContext& context) {
            context.finishBuild(written, outputPath);
        });
        return written;
    });
    buildOutput_ = outputPath;
}

void PresetPackAuthoringContext::finishBuild(bool written, const std::string& outputPath)
{
    // A cancelled build that had written its pack before it saw the cancel has no pack left.
    if (written && !__atomic_load_n(&cancelRequested_, __ATOMIC_ACQUIRE))
        packPath_ = outputPath;
    else
        appendLog(__atomic_load_n(&cancelRequested_, __ATOMIC_ACQUIRE) ? kCancelledLine : kFailedLine);
    // Comes last, because the redraw it sets off looks at packPath_ to decide whether the OK
    // button shows.
    setState(kFinished);
}

void PresetPackAuthoringContext::cancelBuild()
{
    // Raised before get(), which would otherwise wait for the whole build.
    __atomic_store_n(&cancelRequested_, true, __ATOMIC_RELEASE);
    if (!build_.valid())
        return;
    // The build may have finished its pack before it saw the cancel, its result still on the way:
    // a build cancelled before its result arrived leaves no pack.
    bool written = false;
    try {
        // Blocks until the task returns, throws again what escaped it, and leaves build_ invalid,
        // so a second cancel returns early.
        written = build_.get();
    } catch (...) {
        // A build that failed wrote no pack.
    }
    // While the state is kBuilding, finishBuild() has not run. Once it has, the state is kFinished
    // and the pack stays on disk, so closing the dialog after a successful build keeps the file.
    if (written && state_ == kBuilding) {
        std::error_code ignored;
        std::filesystem::remove(buildOutput_, ignored);
    }
}

void PresetPackAuthoringContext::discard()
{
    // The build is over before the dependents are told, so none of them detaches with the worker
    // still running.
    cancelBuild();
    packPath_.clear();
    changed(kDiscarded);
}
