// Plays the notes of a standard MIDI file (format 0 or 1) through a VST3 bundle's instrument and
// writes the stereo output as a 32-bit float wave file. The bundle is driven only through its
// exports and the VST3 interfaces, block after block, like a host rendering offline.
//
// Usage: vst3_render <bundle.vst3> <in.mid> <out.wav> [--rate HZ] [--block N]
//                    [--oversampling good|high|ultra] [--tail SECONDS] [--report]
//                    [--global INDEX=VALUE]...
// Prints the frames written, the rate, and the first frame from which every block came back
// with its silence flags set (-1 when the last block still sounded). --report adds the peak and
// RMS level and, for every note, its equal-tempered frequency and the one measured from the
// periods between rising zero crossings while it is held. --global sets parameter INDEX of the
// "Global" module to a normalised VALUE (0..1) before the first block, as the editor does.
#include "sdk/vst3/hosting/offlinehost.h"
#include "sdk/vst3/hosting/vst3module.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Clips/MidiFile.h"
#include "tests/support/ZeroCrossingPitch.h"

#include "sdk/vst3/hostmessage.h"
#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/ivstprocesscontext.h"
#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace vst3;

namespace {

// Fourteen characters and the two written zeros make the 16 bytes that main copies into a TUID.
// The literal's own terminator is a seventeenth byte and is not copied.
const char kInstrumentClass[] = "KTRWjghAlosk 7\0\0";

// The defaults hold for options that are not given. parseOptions checks the ranges of rate, block
// and tail after reading all arguments, and fills the three paths last.
struct Options
{
    std::string bundle;
    std::string midi;
    std::string wav;
    double rate = 48000.0;
    int32_t block = 128;
    int32_t oversampling = -1;  // 0 Good, 1 High, 2 Ultra; -1 leaves the processor's default
    double tail = 1.0;
    bool report = false;
    std::vector<std::pair<int32_t, double>> globals;  // Global parameter index, normalised value
};

// A note event placed on the output's time line. frame counts from the start of the render at the
// chosen rate, and readNotes appends these in rising frame order, which the block loop and
// printReport both rely on.
struct TimedNote
{
    int64_t frame;
    bool on;
    int16_t channel;
    int16_t pitch;
    float velocity;
};

// Returns the exit code 1, so main can report and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "vst3_render: %s\n", message.c_str());
    return 1;
}

// "INDEX=VALUE": a Global parameter index 0..63 and a normalised value 0..1.
bool parseGlobal(const char* v, Options& o, std::string& error)
{
    const std::string text = v != nullptr ? v : "";
    const size_t equals = text.find('=');
    char* end = nullptr;
    const long index = equals != std::string::npos ? std::strtol(text.c_str(), &end, 10) : -1;
    // Must be settled before strtod reuses end. The index counts as read only if its digits run
    // right up to the equals sign: "22=0.5" passes, "2x=0.5" and "=0.5" do not.
    const bool indexRead = end == text.c_str() + equals && equals > 0;
    const double value = indexRead ? std::strtod(text.c_str() + equals + 1, &end) : -1.0;
    // After strtod, end must have moved past the equals sign and reached the end of the text,
    // which rejects "22=" and "22=0.5x". The range test is written as a negation so that a NaN,
    // for which both comparisons are false, is refused too.
    if (!indexRead || *end != '\0' || end == text.c_str() + equals + 1 || index < 0 || index > 63 ||
        !(value >= 0.0 && value <= 1.0)) {
        error = "--global takes INDEX=VALUE (index 0..63, value 0..1): " + text;
        return false;
    }
    o.globals.emplace_back(static_cast<int32_t>(index), value);
    return true;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and advances i, so the loop does not see the value again as an
        // argument of its own. At the end of the line it returns null and leaves i alone.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--rate" || arg == "--block" || arg == "--oversampling" || arg == "--tail") {
            const char* v = value();
            if (v == nullptr) {
                error = arg + " needs a value";
                return false;
            }
            char* end = nullptr;
            if (arg == "--oversampling") {
                const std::string mode = v;
                // -2 marks an unknown word. It has to differ from -1, which means that the option
                // was not given.
                o.oversampling = mode == "good" ? 0 : mode == "high" ? 1 : mode == "ultra" ? 2 : -2;
                if (o.oversampling == -2) {
                    error = "oversampling is good, high or ultra";
                    return false;
                }
                continue;
            }
            const double number = std::strtod(v, &end);
            // Refuses text without a number, text with trailing characters, and infinities or NaN,
            // which strtod would otherwise accept as words.
            if (end == v || *end != '\0' || !std::isfinite(number)) {
                error = arg + " is not a number: " + v;
                return false;
            }
            if (arg == "--rate")
                o.rate = number;
            else if (arg == "--block")
                o.block = static_cast<int32_t>(number);
            else
                o.tail = number;
        } else if (arg == "--report") {
            o.report = true;
        } else if (arg == "--global") {
            const char* v = value();
            if (!parseGlobal(v, o, error))
                return false;
        } else {
            // An unknown option lands here as well. It normally makes the count differ from three,
            // so a misspelt option ends in the usage text.
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3) {
        error = "usage: vst3_render <bundle.vst3> <in.mid> <out.wav> [--rate HZ] [--block N] "
                "[--oversampling good|high|ultra] [--tail SECONDS] [--report] [--global INDEX=VALUE]...";
        return false;
    }
    if (o.rate < 8000.0 || o.rate > 384000.0 || o.block < 1 || o.block > 8192 || o.tail < 0.0 ||
        o.tail > 600.0) {
        error = "rate 8000..384000, block 1..8192 and tail 0..600 seconds";
        return false;
    }
    o.bundle = positional[0];
    o.midi = positional[1];
    o.wav = positional[2];
    return true;
}

// The note events of every track in frames, through the file's tempo changes.
bool readNotes(const std::string& path, double rate, std::vector<TimedNote>& notes, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reader's messages go to this stream, so that they can be added to the error text instead
    // of being printed on their own.
    std::ostringstream log;
    MidiFile file;
    file.setDiagnostics(log);
    // The size test comes first because memcmp reads four bytes. The signature is checked before
    // readSmf gets the data.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "MThd", 4) != 0 || !file.readSmf(bytes)) {
        std::string detail = log.str();
        while (!detail.empty() && detail.back() == '\n')
            detail.pop_back();
        error = "not a readable standard MIDI file: " + path + (detail.empty() ? "" : " (" + detail + ")");
        return false;
    }
    // The tick rate is a divisor below, so zero and negative values have to leave here.
    if (file.ticksPerQuarterNote <= 0) {
        error = "the MIDI file has no usable tick rate: " + path;
        return false;
    }
    // Ticks must count from the start of the piece before events of different tracks can be sorted
    // against each other.
    file.toAbsoluteTicks();
    struct Item
    {
        int32_t tick;
        size_t order;
        const MidiFile::Event* event;
    };
    // The items hold pointers into the tracks of file, so the tracks must not change while this
    // list is in use.
    std::vector<Item> all;
    for (size_t t = 0; t < file.trackCount(); ++t)
        for (size_t i = 0; i < file.track(t).size(); ++i)
            all.push_back({file.track(t)[i].tick, all.size(), &file.track(t)[i]});
    // The stable sort keeps events of the same tick in track order. A tempo change in the first
    // track thus comes before notes of later tracks at that tick.
    std::stable_sort(all.begin(), all.end(), [](const Item& a, const Item& b) { return a.tick < b.tick; });
    double seconds = 0.0;
    // Until the first tempo event a quarter note lasts half a second, the 120 beats per minute
    // that the MIDI file standard assumes.
    double secondsPerTick = 0.5 / file.ticksPerQuarterNote;
    int32_t lastTick = 0;
    for (const Item& item : all) {
        // Time is added up piece by piece with the tempo that held before this event. A tempo
        // change therefore acts from its own tick onwards and never shifts what came earlier.
        seconds += (item.tick - lastTick) * secondsPerTick;
        lastTick = item.tick;
        const MidiFile::Event& e = *item.event;
        // A tempo event carries the microseconds per quarter note in its last three bytes, high
        // byte first. 07 A1 20 gives 500000, which at 480 ticks per quarter is about 1.04 ms per
        // tick. A value of zero is ignored and the previous tempo stays.
        if (e.isMeta() && e.bytes[1] == 0x51 && e.bytes.size() >= 6) {
            const uint32_t micros = (uint32_t(e.bytes[e.bytes.size() - 3]) << 16) |
                                    (uint32_t(e.bytes[e.bytes.size() - 2]) << 8) |
                                    e.bytes[e.bytes.size() - 1];
            if (micros > 0)
                secondsPerTick = micros * 1e-6 / file.ticksPerQuarterNote;
            continue;
        }
        const bool on = e.isNoteOn();
        if (!on && !e.isNoteOff())
            continue;
        // seconds is rounded to the nearest frame: 0.5 s at 48000 Hz is frame 24000. Velocity goes
        // from 0..127 to 0..1, so 127 becomes 1.0; a note-off gets 0.
        notes.push_back({static_cast<int64_t>(std::llround(seconds * rate)), on,
                         static_cast<int16_t>(e.status() & 0x0F), static_cast<int16_t>(e.bytes[1] & 0x7F),
                         on ? static_cast<float>(e.bytes[2] & 0x7F) / 127.0f : 0.0f});
    }
    return true;
}

// Sets a parameter of the "Global" module the way the editor does: a "PrivateParamChange"
// message that the processor applies at its next block.
bool sendGlobalParam(IConnectionPoint* processor, int32_t index, double normalized)
{
    PrivateParamChange record;
    record.paramIndex = index;
    record.value = normalized;
    record.owner = 1;
    std::strncpy(record.moduleType, "Global", sizeof record.moduleType - 1);
    // The new message starts with one reference, which adopt takes over without adding another. It
    // is given back when the function returns.
    auto message = IPtr<HostMessage>::adopt(new HostMessage);
    message->setMessageID(msg::kPrivateParamChange);
    // The record travels as raw bytes under the same key as the message ID, so its layout must be
    // the one the processor reads.
    message->getAttributes()->setBinary(msg::kPrivateParamChange, &record, sizeof record);
    return processor->notify(message.get()) == kResultOk;
}

void printReport(const std::vector<TimedNote>& notes, const std::vector<float>& left,
                 const std::vector<float>& right, double rate)
{
    double peak = 0.0, sum = 0.0;
    for (size_t i = 0; i < left.size(); ++i) {
        peak = std::max({peak, std::fabs(double(left[i])), std::fabs(double(right[i]))});
        sum += double(left[i]) * left[i] + double(right[i]) * right[i];
    }
    // sum holds the squares of both channels, hence the division by twice the frame count. An
    // empty render gives 0 instead of dividing by zero.
    const double rms = left.empty() ? 0.0 : std::sqrt(sum / (2.0 * double(left.size())));
    // Silence becomes minus infinity: 1.0 is 0 dB and 0.5 is about -6 dB.
    const auto db = [](double x) { return x > 0.0 ? 20.0 * std::log10(x) : -INFINITY; };
    std::printf("peak %.6f (%.1f dBFS)\nrms %.6f (%.1f dBFS)\n", peak, db(peak), rms, db(rms));
    for (size_t k = 0; k < notes.size(); ++k) {
        if (!notes[k].on)
            continue;
        // The note ends at the first later note-off of the same pitch and channel. Without one it
        // counts as held to the end of the render.
        int64_t off = static_cast<int64_t>(left.size());
        for (size_t j = k + 1; j < notes.size(); ++j)
            if (!notes[j].on && notes[j].pitch == notes[k].pitch && notes[j].channel == notes[k].channel) {
                off = notes[j].frame;
                break;
            }
        // The middle of the held note: past the attack, before the release.
        const int64_t length = off - notes[k].frame;
        // Pitch 69 is 440 Hz and 12 steps double it, so pitch 81 gives 880 Hz.
        const double expected = 440.0 * std::exp2((notes[k].pitch - 69) / 12.0);
        // For a note held from frame 48000 to 96000 the measured range is 57600 to 91200: a fifth
        // is left out at the start and a tenth at the end. A result of zero or less is reported as
        // no pitch.
        const double measured = testsupport::zeroCrossingFrequency(left, right, notes[k].frame + length / 5,
                                                                   off - length / 10, rate);
        if (measured > 0.0)
            std::printf("note %d at %.3f s: %.3f Hz expected, %.3f Hz measured (%+.2f cents)\n",
                        notes[k].pitch, double(notes[k].frame) / rate, expected, measured,
                        1200.0 * std::log2(measured / expected));
        else
            std::printf("note %d at %.3f s: %.3f Hz expected, no pitch measured\n", notes[k].pitch,
                        double(notes[k].frame) / rate, expected);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error))
        return fail(error);
    std::vector<TimedNote> notes;
    // The notes are read before the bundle is loaded, so a bad MIDI file fails without running any
    // plug-in code.
    if (!readNotes(options.midi, options.rate, notes, error))
        return fail(error);

    // module is declared before host, so it is destroyed after it. The host works with objects
    // from this library, which must stay loaded until the host is gone.
    vst3::hosting::Vst3Module module(options.bundle);
    if (!module.isLoaded())
        return fail(module.error());
    TUID cid{};
    std::memcpy(cid, kInstrumentClass, sizeof cid);
    vst3::hosting::OfflineHost host(module.factory(), cid, vst3::hosting::OfflineHost::Peer::Recorder,
                                    "Norva Render");
    if (!host.ok())
        return fail(host.error());
    if (host.arrangeBuses({}, {SpeakerArr::kStereo}) != kResultOk)
        return fail("the instrument refused a stereo output");
    // VST3 wants this order: bus arrangement, processing set-up, activation, then processing. The
    // && chain stops at the first refusal, and the two calls after the loop undo the last two
    // steps in reverse.
    if (host.setup(options.rate, options.block, kOffline) != kResultOk || host.activate(true) != kResultOk ||
        host.setProcessing(true) != kResultOk)
        return fail("the instrument refused the processing set-up");

    // "Oversampling" is parameter 22 of the "Global" module, three steps: Good, High, Ultra.
    constexpr int32_t kGlobalOversampling = 22;
    // Maps the three modes onto the normalised range: 0, 1 and 2 become 0.0, 0.5 and 1.0. The
    // default of -1 sends nothing.
    if (options.oversampling >= 0 &&
        !sendGlobalParam(host.processorConnection(), kGlobalOversampling, options.oversampling / 2.0))
        return fail("the instrument refused the oversampling setting");
    for (const auto& [index, value] : options.globals)
        if (!sendGlobalParam(host.processorConnection(), index, value))
            return fail("the instrument refused Global parameter " + std::to_string(index));

    // The list is in time order, so its last entry is the latest event. Without notes only the
    // tail is rendered.
    const int64_t lastEvent = notes.empty() ? 0 : notes.back().frame;
    // The extra frame gives the last event a place even with a tail of zero. A last event at frame
    // 96000 with one second at 48000 Hz makes 144001 frames, and total is never below 1.
    const auto total = static_cast<int64_t>(lastEvent + std::llround(options.tail * options.rate) + 1);
    std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
    // No input bus and one output bus of two channels, with room for the largest block.
    HostProcessData block({}, {2}, options.block);
    size_t next = 0;
    // 0 stands for silence from the very start. The first sounding block sets it to -1, and a
    // silent block after that records its own first frame, so the value is exact only to a block.
    int64_t silentFrom = 0;
    for (int64_t start = 0; start < total; start += options.block) {
        // The last block is shorter when total is not a multiple of the block size: 144001 frames
        // in blocks of 128 leave 1 for the end.
        const auto n = static_cast<int32_t>(std::min<int64_t>(options.block, total - start));
        block.beginBlock(n);
        // The same block object serves each round, so the previous events and changes must go, or
        // the instrument would receive them again.
        block.inputChanges().clearQueue();
        block.inputEvents().clear();
        // next only moves forward, so each event is sent once. Earlier blocks have taken the
        // events before start, which keeps the offset within 0 to n - 1: frame 300 in a block
        // starting at 256 gets offset 44.
        for (; next < notes.size() && notes[next].frame < start + n; ++next) {
            const TimedNote& note = notes[next];
            Event e{};
            e.sampleOffset = static_cast<int32>(note.frame - start);
            if (note.on) {
                e.type = Event::kNoteOnEvent;
                e.noteOn.channel = note.channel;
                e.noteOn.pitch = note.pitch;
                e.noteOn.velocity = note.velocity;
                // -1 means that the note has no ID, so note-offs are matched to note-ons by
                // channel and pitch.
                e.noteOn.noteId = -1;
            } else {
                e.type = Event::kNoteOffEvent;
                e.noteOff.channel = note.channel;
                e.noteOff.pitch = note.pitch;
                e.noteOff.noteId = -1;
            }
            if (block.inputEvents().addEvent(e) != kResultOk)
                return fail("too many note events in one block");
        }
        // The file's tempo changes are already contained in the note frames. The instrument is
        // told a steady 120, and only the sample position moves on from block to block.
        ProcessContext& context = block.context();
        context.state = ProcessContext::kTempoValid;
        context.tempo = 120.0;
        context.sampleRate = options.rate;
        context.projectTimeSamples = start;
        if (host.process(block) != kResultOk)
            return fail("the process call failed at frame " + std::to_string(start));
        // One flag bit for each channel: both bits must be set, so a block with sound on one side
        // alone does not count as silent.
        const bool silent = (block.data().outputs[0].silenceFlags & 3u) == 3u;
        if (!silent)
            silentFrom = -1;
        else if (silentFrom < 0)
            silentFrom = start;
        // Copies n frames and not the full block size, because the short last block would
        // otherwise run past the end of the vectors.
        std::memcpy(left.data() + start, block.output(0, 0), sizeof(float) * static_cast<size_t>(n));
        std::memcpy(right.data() + start, block.output(0, 1), sizeof(float) * static_cast<size_t>(n));
    }
    host.setProcessing(false);
    host.activate(false);

    const float* channels[2] = {left.data(), right.data()};
    // The wave header takes a whole number, so a fractional rate is rounded for it while the
    // render itself used the exact one. Any result but zero counts as a failed write.
    if (mus_write(options.wav, static_cast<int>(std::lround(options.rate)), 2, kSampleFloat32LE, kHeaderRiff,
                  channels, total, nullptr, nullptr, 0) != 0)
        return fail("cannot write " + options.wav);
    std::printf("frames %lld\nrate %.0f\nnotes %zu\nsilent-from %lld\n", static_cast<long long>(total),
                options.rate, notes.size(), static_cast<long long>(silentFrom));
    if (options.report)
        printReport(notes, left, right, options.rate);
    return 0;
}
