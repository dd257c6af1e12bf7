#include "source/GUI/Pages/DragExportController.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Prefs.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Views/VellButtons.h"

#include <fstream>

using namespace vgui;

namespace {

constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr size_t kMaxNotes = 5;

bool replacedInFileNames(unsigned char c)
{
    switch (c) {
    case '*':
    case '.':
    case '"':
    case '/':
    case '\\':
    case '[':
    case ']':
    case ':':
    case ';':
    case '|':
    case ',':
        return true;
    default:
        return c < 0x20 || c == 0x7f;
    }
}

bool readable(const std::string& path)
{
    return !path.empty() && std::ifstream(path, std::ios::binary).good();
}

}  // namespace

DragExportController::DragExportController(IController* parent, INorvaController* controller,
                                           const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{}

std::string DragExportController::fileNamePart(const std::string& name)
{
    std::string part = name;
    for (char& c : part)
        if (replacedInFileNames(static_cast<unsigned char>(c)))
            c = '_';
    if (part.size() > kMaxNameBytes) {
        size_t end = kMaxNameBytes;
        while (end > 0 && (static_cast<unsigned char>(part[end]) & 0xC0) == 0x80)
            --end;
        part.resize(end);
    }
    return part;
}

std::string DragExportController::noteNames(const std::vector<int32_t>& notes)
{
    std::string text;
    for (size_t i = 0; i < notes.size() && i < kMaxNotes; ++i) {
        const int32_t note = notes[i];
        if (note < 0 || note > 127)
            continue;
        if (!text.empty())
            text += ' ';
        text += kNoteNames[note % 12];
        text += std::to_string(note / 12 - 2);
    }
    return text;
}

std::string DragExportController::renderFileName(const std::string& presetName, const std::tm& time,
                                                 const std::vector<int32_t>& notes)
{
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%y%m%d%H%M%S", &time);
    return "Nrv_" + fileNamePart(presetName) + "_" + stamp + "_" + noteNames(notes) + ".wav";
}

void DragExportController::valueChanged(CControl* control)
{
    CFrame* frame = control->getFrame();
    if (control->getTag() == kDragExportTag && frame &&
        frame->getCurrentMouseButtons() == CButtonState(kLButton | kAlt)) {
        shellOpen(Prefs::instance().getRendersPath());
        return;
    }
    NorvaSubController::valueChanged(control);
}

std::string DragExportController::rendersFolder(INorvaController& controller)
{
    std::string folder = Prefs::instance().getRendersPath();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!isDirectory(folder))
        createDirectories(folder);
    if (folder.empty() || !isDirectory(folder)) {
        controller.alert("Unable to Locate the Render Folder Location", "%s", folder.c_str());
        return {};
    }
    return folder + "/";
}

std::vector<int32_t> DragExportController::renderNotes() const
{
    std::vector<int32_t> notes;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (!shared || !shared->releasedNotes)
        return notes;
    const auto& published = *shared->releasedNotes;
    const int32_t count =
        std::min<int32_t>(published.count.load(std::memory_order_relaxed), ReleasedNoteLog::kNumPublished);
    for (int32_t i = 0; i < count; ++i)
        notes.push_back(published.notes[static_cast<size_t>(i)].load(std::memory_order_relaxed));
    return notes;
}

std::string DragExportController::exportPresetFile(const std::string& folder)
{
    std::string path = controller_->getPresetPath();
    if (!controller_->isPresetEdited() && !path.empty())
        return path;
    std::string name = fileNamePart(context_->presetName ? context_->presetName->getText() : std::string());
    if (name.empty())
        name = "Preset";
    path = folder + name + ".NorvaPreset";
    controller_->savePresetFile(path.c_str());
    return path;
}

std::string DragExportController::renderToFile(const std::string& folder)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string name = context_->presetName ? context_->presetName->getText() : std::string();
    const std::string path = folder + renderFileName(name, local, renderNotes());
    if (path.size() > kMaxRenderPathBytes) {
        controller_->alert("Unable to Render", "The render path is longer than %zu bytes: %s",
                           kMaxRenderPathBytes, path.c_str());
        return {};
    }
    if (sender_)
        sender_->sendOfflineRenderFile(path.c_str());
    return path;
}

void DragExportController::beginControlDrag(CView* view, CPoint&, const CButtonState& buttons)
{
    auto* button = dynamic_cast<DragExportButton*>(view);
    if (!button || button->getTag() != kDragExportTag)
        return;
    const std::string folder = rendersFolder(*controller_);
    if (folder.empty())
        return;
    const std::string path = (buttons & kShift) ? exportPresetFile(folder) : renderToFile(folder);
    if (!readable(path))
        return;
    purgeOldFiles(folder, kRenderPattern);
    CFrame* frame = button->getFrame();
    if (!frame)
        return;
    auto data = makeOwned<CDropSource>();
    data->addFilePath(path);
    frame->doDrag(DragDescription(data, CPoint(), shared(button->getBackground())), nullptr);
}
