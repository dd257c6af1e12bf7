// The engine configuration sheet and the recorder configuration of the application.
#include "host/Pane/RemapPage.h"
#include "host/app/SpeedPage.h"
#include "host/app/lumohost/LumohostApp.h"
#include "host/app/lumohost/MainFrame.h"
#include "host/app/lumohost/PriorityPage.h"
#include "host/app/lumohost/RecConfigDlg.h"
#include "host/app/lumohost/RecorderCommands.h"
#include "host/app/lumohost/RecorderLevels.h"
#include "host/audio/asio/SpecAsioHost.h"
#include "host/audio/wave/SpecDSoundDevices.h"
#include "host/audio/wave/SpecWaveDevices.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/ui/Resources.h"

#include <cstdio>

namespace {

// The text is passed even when the format has only a number, since printf ignores surplus
// arguments. Results longer than 511 characters are cut.
std::string formatted(const char* format, int number, const std::string& text = {})
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, number, text.c_str());
    return buffer;
}

}  // namespace

// Counts the driver's channels only once its buffers are created; in every other case the answer
// is a stereo pair.
int CLumohostApp::GetInputChannelCount() const
{
    return outputKind_ == EDeviceKind::Driver && asioHost_ && asioHost_->BuffersCreated()
               ? asioHost_->Inputs()
               : 2;
}

int CLumohostApp::GetOutputChannelCount() const
{
    return outputKind_ == EDeviceKind::Driver && asioHost_ && asioHost_->BuffersCreated()
               ? asioHost_->Outputs()
               : 2;
}

// Takes a channel counted from 0 and labels it from 1. A driver channel without a name of its own
// becomes "In 1" or "Out 1" for channel 0.
std::string CLumohostApp::DeviceChannelName(bool input, int channel) const
{
    if (outputKind_ == EDeviceKind::Driver && asioHost_ && asioHost_->BuffersCreated()) {
        AsioChannelInfo info{};
        info.channel = channel;
        info.isInput = input ? 1 : 0;
        if (asioHost_->GetChannelInfo(&info) && info.name[0] != '\0')
            return info.name;
        return formatted(input ? "In %d" : "Out %d", channel + 1);
    }
    // Kept when no device of that direction is open, giving "Silence 1". Otherwise the wave device
    // is asked before the mapped one.
    std::string device = "Silence";
    if (input && waveIn_ && waveIn_->IsOpen())
        device = waveIn_->Name();
    else if (input && mappedIn_ && mappedIn_->IsOpen())
        device = mappedIn_->Name();
    else if (!input && waveOut_ && waveOut_->IsOpen())
        device = waveOut_->Name();
    else if (!input && mappedOut_ && mappedOut_->IsOpen())
        device = mappedOut_->Name();
    return device + " " + std::to_string(channel + 1);
}

// Fills the pages from the engine, the output map and the settings, runs the sheet modally and
// takes the results over only on OK. The tempo is the exception: it reaches the engine while the
// sheet is still open.
void CLumohostApp::ConfigureEngine(int page)
{
    const int inputs = GetInputChannelCount();
    const int outputs = GetOutputChannelCount();
    // Outputs without an entry are mapped to their own number: a map of 2 entries with 4 outputs
    // gains 2 and 3.
    while (static_cast<int>(outputMap_.size()) < outputs)
        outputMap_.push_back(static_cast<uint32_t>(outputMap_.size()));

    auto fill = [this](CRemapPage& remap, UINT title, UINT header, const char* row, int count, bool input,
                       const std::vector<int>& map) {
        remap.SetTitle(loadString(title));
        Pane::CRemapPane& grid = remap.Grid();
        grid.noneText = loadString(202);
        grid.headerTexts[0] = loadString(header);
        grid.headerTexts[1] = loadString(105);
        for (int n = 1; n <= count; ++n) {
            grid.rowLabels.push_back(formatted(row, n));
            grid.choices.push_back(formatted("%d: %s", n, DeviceChannelName(input, n - 1)));
        }
        grid.map = map;
        // The grid needs one entry per row: surplus entries are cut and missing ones become -1.
        grid.map.resize(static_cast<size_t>(count), -1);
    };

    std::vector<int> inputMap;
    for (int32_t entry : engine_->GetInputMap())
        inputMap.push_back(entry);
    // Inputs the engine's map does not cover get their own number here, before fill would set them
    // to -1.
    for (int n = static_cast<int>(inputMap.size()); n < inputs; ++n)
        inputMap.push_back(n);
    // The member is unsigned and the grid signed: a -1 from the grid is stored as 0xFFFFFFFF and
    // becomes -1 again here.
    std::vector<int> outputMap(outputMap_.begin(), outputMap_.end());

    // The sheet is given pointers to these pages and their fields are read after it closes, so
    // they must outlive DoModal.
    CRemapPage inputPage;
    CRemapPage outputPage;
    CPriorityPage priorityPage;
    CSpeedPage speedPage;
    std::vector<CPropertyPage*> pages;
    // The caller's page numbers are fixed (0 inputs, 1 outputs, 2 priorities, 3 tempo), while this
    // is the place in the sheet. Without inputs but with outputs, page 2 is found at place 1. A
    // requested page that is left out leaves the first one selected.
    int selected = 0;
    if (inputs > 0) {
        fill(inputPage, 101, 103, "Input %d", inputs, true, inputMap);
        if (page == 0)
            selected = static_cast<int>(pages.size());
        pages.push_back(&inputPage);
    }
    if (outputs > 0) {
        fill(outputPage, 102, 104, "Output %d", outputs, false, outputMap);
        if (page == 1)
            selected = static_cast<int>(pages.size());
        pages.push_back(&outputPage);
    }
    priorityPage.processLevel = settings().getInt(kHostSettings, "Priority", 1);
    priorityPage.uiLevel = settings().getInt(kHostSettings, "PriorityThread", 3);
    priorityPage.audioLevel = settings().getInt(kHostSettings, "PriorityAudio", 5);
    priorityPage.useMmcss = settings().getInt(kHostSettings, "PriorityMMCSS", 1) != 0 ? 1 : 0;
    if (page == 2)
        selected = static_cast<int>(pages.size());
    pages.push_back(&priorityPage);
    speedPage.tempo = engine_->GetTempo();
    // Called with each new tempo the page reports, so the change is heard before OK.
    speedPage.tempoChanged = [this](double tempo) { engine_->SetTempo(tempo); };
    if (page == 3)
        selected = static_cast<int>(pages.size());
    pages.push_back(&speedPage);

    CPropertySheet sheet(loadString(99), m_pMainWnd, static_cast<UINT>(selected));
    for (CPropertyPage* each : pages)
        sheet.AddPage(each);
    if (sheet.DoModal() != IDOK) {
        // Replaces any tempo tried out in the sheet with the stored one, or 120 when none is
        // stored.
        engine_->SetTempo(settings().getDecimal(kHostSettings, "BPM", 120.0));
        return;
    }
    // A page that was not shown has an empty grid, which would wipe the map, so the count is
    // tested again.
    if (inputs > 0)
        engine_->SetInputMap(std::vector<int32_t>(inputPage.Grid().map.begin(), inputPage.Grid().map.end()));
    if (outputs > 0) {
        outputMap_.assign(outputPage.Grid().map.begin(), outputPage.Grid().map.end());
        publishOutputMap();
    }
    useMmcss_ = priorityPage.useMmcss != 0;
    SetPriorities(priorityPage.processLevel, priorityPage.uiLevel, priorityPage.audioLevel);
    settings().writeInt(kHostSettings, "Priority", priorityPage.processLevel);
    settings().writeInt(kHostSettings, "PriorityThread", priorityPage.uiLevel);
    settings().writeInt(kHostSettings, "PriorityAudio", priorityPage.audioLevel);
    settings().writeInt(kHostSettings, "PriorityMMCSS", useMmcss_ ? 1 : 0);
    engine_->SetTempo(speedPage.tempo);
    settings().writeDecimal(kHostSettings, "BPM", speedPage.tempo);
    if (mainFrame_)
        mainFrame_->UpdateTempoDisplay();
}

void CLumohostApp::ConfigureRecorder()
{
    if (!engine_)
        return;
    CRecConfigDlg dialog(m_pMainWnd);
    dialog.channels = settings().getInt(kHostSettings, "RecChannels", 2);
    dialog.bits = settings().getInt(kHostSettings, "RecBits", 16);
    // Any nonzero stored number counts as on and is reduced to 1.
    dialog.floatingPoint = settings().getInt(kHostSettings, "RecFloat", 0) != 0 ? 1 : 0;
    // The levels shown are the live gains of the player and the recorder.
    dialog.windingDb = GainToKnobDb(engine_->Player().WindLevel(), 0);
    dialog.playbackDb = GainToKnobDb(engine_->Player().PlayLevel(), 10);
    dialog.recordingDb = GainToKnobDb(engine_->Recorder().RecordLevel(), 10);
    if (dialog.DoModal() != IDOK)
        return;
    // The dialog works in decibels, while the configuration and the settings hold gains, so the
    // three levels are converted once and used for both.
    SRecorderConfiguration configuration;
    configuration.channels = dialog.channels;
    configuration.bits = dialog.bits;
    configuration.floatingPoint = dialog.floatingPoint != 0;
    configuration.windGain = KnobDbToGain(dialog.windingDb);
    configuration.playGain = KnobDbToGain(dialog.playbackDb);
    configuration.recordGain = KnobDbToGain(dialog.recordingDb);
    settings().writeInt(kHostSettings, "RecFloat", dialog.floatingPoint);
    settings().writeInt(kHostSettings, "RecChannels", dialog.channels);
    settings().writeInt(kHostSettings, "RecBits", dialog.bits);
    // Gains are fractions, so they are stored as text and not through writeInt like the format
    // values above.
    settings().writeString(kHostSettings, "RecWindLevel", GainText(configuration.windGain));
    settings().writeString(kHostSettings, "RecPlayLevel", GainText(configuration.playGain));
    settings().writeString(kHostSettings, "RecRecLevel", GainText(configuration.recordGain));
    ApplyRecorderConfiguration(configuration, *engine_);
}
