// Feeds arbitrary bytes to the MIDI file reader (binary, and the text form through readStream and
// the text converter itself), then pairs, imports every track into a clip, and writes the file
// and the clip again, the way the clip import and export use them.

#include "source/Modules/Clips/ClipMidiConversion.h"
#include "source/Modules/Clips/LoadedNotes.h"
#include "source/Modules/Clips/MidiTextReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ostringstream log;

    std::vector<uint8_t> converted;
    std::istringstream text(bytes);
    MidiTextReader::convert(text, converted, log);

    MidiFile file;
    file.setDiagnostics(log);
    std::istringstream in(bytes);
    file.readStream(in);
    const double beatsPerTick = 1.0 / std::max(1, file.ticksPerQuarterNote);
    for (size_t t = 0; t < std::min<size_t>(file.trackCount(), 64); ++t) {
        file.track(t).pairNotes();
        MidiClip clip;
        clip.fromMidiTrack(file, static_cast<int>(t), beatsPerTick);
        nlohmann::json json;
        clip.toJson(json);
        MidiClip back;
        back.fromJson(json);
        MidiFile out;
        out.setDiagnostics(log);
        for (const auto& item : back.timeline)
            writeTimelineItemToMidi(item, out, 0, 0.6, 0.5);
        for (int lane = 0; lane < kNumMidiAutomationDests; ++lane)
            back.writeAutomationLaneToMidi(out, 0, lane, lane, 0.5, 0.5);
        out.sortTracks();
        std::ostringstream written;
        out.writeSmf(written);
    }
    std::ostringstream again;
    file.sortTracks();
    file.writeSmf(again);
    loadedNotes().sweep();
    return 0;
}
