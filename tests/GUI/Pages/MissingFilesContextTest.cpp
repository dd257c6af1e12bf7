// The missing-files list, its search folders and the search over real folders of sox-made WAV
// files, and the replacement of missing wavetables, samples, filter tables and impulses in a
// connected processor.
#include "tests/GUI/PageFixture.h"

#include "source/Core/Prefs.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Pages/MissingFilesViews.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/GUI/Pages/MissingFilesContext.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SfzSound.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ScratchDir.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace missing_files_context_test {

namespace fs = std::filesystem;
using page_test::PageFixture;

// A WAV file of the given rate, channels and frames, made by sox.
void writeWav(const fs::path& path, int rate, int channels, int frames)
{
    fs::create_directories(path.parent_path());
    // The synthesis runs at the output's rate and channels, so the file holds exactly the frames asked.
    const std::string format = "-r " + std::to_string(rate) + " -c " + std::to_string(channels);
    // The single quotes keep a path with spaces in one piece for the shell, and the s after the
    // number makes sox count samples instead of seconds.
    const std::string command = "sox " + format + " -n " + format + " -b 16 -t wav '" + path.string() +
                                "' synth " + std::to_string(frames) + "s sine 440 vol 0.5 2>/dev/null";
    // A failure, for instance where sox is not installed, returns from this helper alone. The
    // calling test runs on and then fails for want of the file.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk when the
    // function returns.
    std::ofstream(path) << text;
}

// Runs a search to its end (a bounded wait) and collects it.
bool searchToEnd(MissingFilesContext& context)
{
    // Waits at most 2000 times 5 ms, about ten seconds. The result says whether a finished search
    // was collected, not whether it found a file: the tests read that from each record's foundPath
    // afterwards.
    context.startScan();
    for (int n = 0; n < 2000 && context.isScanRunning(); ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return context.collectFinishedScan();
}

// Leaves fileName unset, since replaceRecords fills it in from the path.
MissingFileRecord sampleRecord(const std::string& path, int channels, int frames, int rate)
{
    MissingFileRecord record;
    record.moduleType = MissingFileRecord::kSampleOsc;
    record.path = path;
    record.channels = channels;
    record.frames = frames;
    record.sampleRate = rate;
    return record;
}

struct MissingFilesContextTest : ::testing::Test
{
    // Each test gets a folder named after itself. It is emptied first, so files of an earlier run
    // cannot be found by the search.
    MissingFilesContextTest()
    {
        root = testsupport::scratchDir("norva_missing_files_") /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root);
    }
    fs::path root;
    MissingFilesContext context;
};

TEST_F(MissingFilesContextTest, FileNamesOfStoredPaths)
{
    // Both kinds of slash part the name from the folders, whatever the platform. A last part of
    // two characters is enough, as in the final case, but one character or none leaves the whole
    // path standing.
    const std::pair<const char*, const char*> cases[] = {{"C:\\Samples\\Pad.wav", "Pad.wav"},
                                                         {"/a/b/Pad.wav", "Pad.wav"},
                                                         {"/a/b/x", "/a/b/x"},
                                                         {"Pad.wav", "Pad.wav"},
                                                         {"/a/b/", "/a/b/"},
                                                         {"a\\bc", "bc"}};
    for (const auto& [path, name] : cases)
        EXPECT_EQ(MissingFileRecord::fileNameOf(path), name) << path;
}

TEST_F(MissingFilesContextTest, SearchTakesOnlyTheSameNameAndTheSameAudio)
{
    // Only "pad.WAV" in the second folder's sub-folder has the name and the header.
    writeWav(root / "a" / "notepad.wav", 44100, 2, 10000);
    // The right name with the wrong rate. Its neighbours have the right audio but a name that
    // merely ends or begins with the one sought.
    writeWav(root / "a" / "pad.wav", 48000, 2, 10000);
    writeWav(root / "a" / "Pad.wav.bak", 44100, 2, 10000);
    writeText(root / "a" / "table.wav", "not audio at all");
    writeWav(root / "b" / "deep" / "pad.WAV", 44100, 2, 10000);
    writeWav(root / "b" / "table.wav", 44100, 1, 2048);
    // A link loop and a link to the right file: neither is followed.
    fs::create_directory_symlink(root / "b", root / "b" / "loop");
    fs::create_symlink(root / "b" / "deep" / "pad.WAV", root / "a" / "PAD.wav");

    MissingFileRecord table;
    // This record has a type and a path but no channels, frames or rate to compare, so the name
    // decides. The file must still be readable as audio, which is why the text file in the first
    // folder is passed over.
    table.moduleType = MissingFileRecord::kWTOsc;
    table.path = "C:\\Tables\\table.wav";
    ASSERT_TRUE(context.replaceRecords({sampleRecord("C:\\Samples\\Pad.wav", 2, 10000, 44100), table}));
    // The first folder does not exist and must not stop the search. The last has a slash at its
    // end, which must not turn up doubled in the found path.
    context.searchPaths = {(root / "missing").string(), (root / "a").string(), (root / "b").string() + "/"};
    context.fixedPathCount = 1;
    ASSERT_TRUE(searchToEnd(context));
    EXPECT_EQ(context.records[0].foundPath, (root / "b" / "deep" / "pad.WAV").string());
    EXPECT_EQ(context.records[1].foundPath, (root / "b" / "table.wav").string());
    // The index stays at the last folder of the three when the search is over.
    EXPECT_EQ(context.currentSearchPath.load(), 2);

    // The same files again keep their finds; another list clears them.
    EXPECT_FALSE(context.replaceRecords({sampleRecord("C:\\Samples\\Pad.wav", 2, 10000, 44100), table}));
    EXPECT_FALSE(context.records[0].foundPath.empty());
    EXPECT_TRUE(context.replaceRecords({sampleRecord("C:\\Samples\\Pad.wav", 2, 10000, 44100)}));
    EXPECT_TRUE(context.records[0].foundPath.empty());

    // An entry that names a file is tried itself; nothing matching leaves the record unfound.
    context.searchPaths = {(root / "a" / "pad.wav").string()};
    EXPECT_TRUE(searchToEnd(context));
    EXPECT_TRUE(context.records[0].foundPath.empty());
}

TEST_F(MissingFilesContextTest, SearchFoldersComeFromThePresetsFolderAndThePreference)
{
    // The preferences are one object for the whole process, so the test changes what later tests
    // would see and clears the search paths at its end.
    Prefs& prefs = Prefs::instance();
    const std::string presets = prefs.getString(Prefs::Text::NorvaPresetsPath);
    prefs.setStringPref(Prefs::Text::MissingFileSearchPaths, "");
    context.resetSearchPaths(nullptr);
    // An empty preference adds no entry, not even an empty one: just the presets folder is left,
    // and it is the fixed first entry.
    ASSERT_EQ(context.searchPaths, std::vector<std::string>{presets});
    EXPECT_EQ(context.fixedPathCount, 1u);

    const std::string samples = (root / "Samples").string();
    // An empty answer means that the path was not refused, not that it was added. The subfolder,
    // the repeated folder and the one below the presets folder are already covered by an entry, so
    // the list ends up with three: presets, Samples and Other.
    EXPECT_EQ(context.addSearchPath(samples), "");
    EXPECT_EQ(context.addSearchPath(samples + "/Drums"), "");
    EXPECT_EQ(context.addSearchPath(samples), "");
    // Without a presets folder the joined path would be a bare relative name that no entry covers,
    // and the count below would be off.
    if (!presets.empty()) {
        EXPECT_EQ(context.addSearchPath(presets + "Sub"), "");
    }
    // The semicolon parts the entries in the stored preference, so a path that has one would come
    // back as two.
    EXPECT_EQ(context.addSearchPath((root / "a;b").string()), MissingFilesContext::kSeparatorRefused);
    EXPECT_EQ(context.addSearchPath((root / "Other").string()), "");
    ASSERT_EQ(context.searchPaths.size(), 3u);
    // Entry 0 is the fixed presets folder and cannot be removed. Entry 2 is Other, and once it is
    // gone the same index lies past the end and is refused as well.
    EXPECT_FALSE(context.removeSearchPath(0));
    EXPECT_TRUE(context.removeSearchPath(2));
    EXPECT_FALSE(context.removeSearchPath(2));
    // The preference holds the added folders alone. The presets folder is left out, because each
    // reset puts it in front again.
    EXPECT_EQ(prefs.getString(Prefs::Text::MissingFileSearchPaths), samples);

    // Read back by another context, as a new editor would.
    MissingFilesContext other;
    other.resetSearchPaths(nullptr);
    EXPECT_EQ(other.searchPaths, (std::vector<std::string>{presets, samples}));

    // A preference of 10,000 separators: 10,001 empty entries, searched through without a find.
    prefs.setStringPref(Prefs::Text::MissingFileSearchPaths, std::string(10000, ';'));
    other.resetSearchPaths(nullptr);
    // 10,000 separators part 10,001 empty entries, and the presets folder in front makes 10,002.
    EXPECT_EQ(other.searchPaths.size(), 10002u);
    // Replaces the presets folder with one that does not exist, so that the search does not walk
    // through the user's real presets.
    other.searchPaths[0] = (root / "none").string();
    ASSERT_TRUE(other.replaceRecords({sampleRecord("/x/Pad.wav", 1, 100, 44100)}));
    EXPECT_TRUE(searchToEnd(other));
    EXPECT_TRUE(other.records[0].foundPath.empty());
    prefs.setStringPref(Prefs::Text::MissingFileSearchPaths, "");
}

TEST_F(MissingFilesContextTest, CancelReturnsAtOnceAndDropsTheResult)
{
    // Many folders of files that are not the one looked for.
    for (int folder = 0; folder < 20; ++folder)
        for (int file = 0; file < 50; ++file)
            writeText(root / std::to_string(folder) / (std::to_string(file) + ".txt"), "x");
    // The wanted file lies among a thousand others, so the search has a good deal to walk through
    // when the cancel comes right after the start.
    writeWav(root / "19" / "Pad.wav", 44100, 1, 100);
    ASSERT_TRUE(context.replaceRecords({sampleRecord("/x/Pad.wav", 1, 100, 44100)}));
    context.searchPaths = {root.string()};
    context.startScan();
    context.cancelScan();
    // Without a controller the refresh reports no change, and the list keeps its record, which is
    // read again below.
    EXPECT_FALSE(context.refresh(nullptr));
    // The cancel does not wait for the search to stop, so the test does. Collecting too early
    // would return false for a search that is merely still running and prove nothing about the
    // cancel.
    for (int n = 0; n < 2000 && context.isScanRunning(); ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(context.collectFinishedScan());
    EXPECT_TRUE(context.records[0].foundPath.empty());
    // A new search runs whole.
    EXPECT_TRUE(searchToEnd(context));
    // The cancel holds for the one search alone: the same list and folders now give the find.
    EXPECT_EQ(context.records[0].foundPath, (root / "19" / "Pad.wav").string());
}

// A folder of 100,000 other files and a record whose stored path is 4 KB long: the search ends,
// finds what is there and leaves the rest unfound.
TEST_F(MissingFilesContextTest, AHundredThousandFilesAndAFourKilobytePathEndTheSearch)
{
    const fs::path many = root / "many";
    fs::create_directories(many);
    // Piping the names through xargs spreads them over several touch commands, since 100,000 of
    // them could exceed the limit for one command line. The %.0f keeps seq from printing large
    // numbers with an exponent.
    ASSERT_EQ(std::system(("cd '" + many.string() + "' && seq -f 'f%.0f.wav' 0 99999 | xargs touch").c_str()),
              0);
    writeWav(many / "zz" / "pad.wav", 44100, 1, 4096);
    const std::string longPath = "C:\\" + std::string(4096, 'p') + "\\Long.wav";
    ASSERT_TRUE(context.replaceRecords(
        {sampleRecord("C:\\Samples\\Pad.wav", 1, 4096, 44100), sampleRecord(longPath, 1, 4096, 44100)}));
    // The name is taken from the very long path when the list is set, before any search runs.
    EXPECT_EQ(context.records[1].fileName, "Long.wav");
    context.searchPaths = {many.string()};
    ASSERT_TRUE(searchToEnd(context));
    EXPECT_EQ(context.records[0].foundPath, (many / "zz" / "pad.wav").string());
    EXPECT_TRUE(context.records[1].foundPath.empty());
}

// The tests of this suite share one processor, so those that change an oscillator's type or insert
// an effect undo it at their end.
struct MissingFilesProcessorTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }
};

TEST_F(MissingFilesProcessorTest, AMissingWavetableIsListedFoundAndReloaded)
{
    const fs::path folder = testsupport::scratchDir("norva_missing_files_") / "processor";
    // The backup differs in case from the name stored below, so a find shows that case is ignored.
    writeWav(folder / "Backup" / "pad.WAV", 44100, 1, 4096);
    auto& controller = processor.controller();
    const NorvaDSPSharedData* shared = controller.getDSPSharedData();
    ASSERT_NE(shared, nullptr);
    auto* table = const_cast<WTOscState*>(shared->wavetables[0]);
    ASSERT_NE(table, nullptr);
    // The load fails because the file is not there, but the table remembers the path, and that is
    // what the refresh below lists.
    EXPECT_FALSE(table->loadTableFromJson({{"pathToWT", "C:\\Samples\\Pad.wav"}}));

    MissingFilesContext context;
    ASSERT_TRUE(context.refresh(&controller));
    ASSERT_EQ(context.records.size(), 1u);
    EXPECT_EQ(context.records[0].moduleType, MissingFileRecord::kWTOsc);
    EXPECT_EQ(context.records[0].moduleIndex, 0);
    EXPECT_EQ(context.records[0].fileName, "Pad.wav");
    // A second refresh finds the same files and reports no change, so an unchanged list keeps its
    // finds.
    EXPECT_FALSE(context.refresh(&controller));

    context.searchPaths = {folder.string()};
    ASSERT_TRUE(searchToEnd(context));
    EXPECT_EQ(context.records[0].foundPath, (folder / "Backup" / "pad.WAV").string());
    // The call itself returns how many records were replaced. The new state is read after one more
    // turn of the idle loop.
    EXPECT_EQ(context.applyReplacements(controller.messageSender()), 1);
    processor.idleLoop->fire();
    EXPECT_TRUE(context.refresh(&controller));
    EXPECT_TRUE(context.records.empty());
    // The table no longer names a missing file, which is why the list above came back empty.
    EXPECT_EQ(table->displayInfo().missingPath.get(), "");
}

// A sample oscillator whose sample is gone and a spectral one whose filter table is gone (each as a
// sound names it): listed, found by name in a backup folder and loaded again.
TEST_F(MissingFilesProcessorTest, AMissingSampleAndFilterTableAreListedFoundAndReloaded)
{
    const fs::path folder = testsupport::scratchDir("norva_missing_files_") / "samples";
    fs::remove_all(folder);
    writeWav(folder / "Backup" / "pad.WAV", 44100, 1, 4096);
    writeWav(folder / "Backup" / "Tables" / "FILTER.wav", 44100, 1, 8192);
    auto& controller = processor.controller();
    // Sets the oscillator's type as an edit by the user would. The assertion leaves just this
    // lambda, so a wrong id shows up as a failure here and the test goes on.
    const auto setType = [&](int32_t osc, int32_t type) {
        const vst3::ParamID id = controller.getParamIDFor("Oscillator", osc, 33);
        vst3::Parameter* parameter = controller.getParameterObject(id);
        ASSERT_NE(parameter, nullptr);
        controller.setParamAndPerformEdit(id, parameter->toNormalized(type));
    };
    setType(0, kOsc_Sample);
    setType(1, kOsc_Spectral);
    OscState& sampleSlot = processor.dsp->oscillator(0);
    sampleSlot.sampleFromJson({{"samplePath", "/gone/Pad.wav"}}, "");
    // The sample is published after each change and before the list is refreshed, here and again
    // after the replacement.
    sampleSlot.publishSample();
    SpectralOscState* spectral = processor.dsp->oscillator(1).spectralState();
    ASSERT_NE(spectral, nullptr);
    // The oscillator's state as a sound holds it, naming a table file that is gone.
    nlohmann::json state = nlohmann::json::from_cbor(
        controller.messageSender().sendAddToJsonAsCbor("Oscillator", 1, false), true, false);
    // Walks the nested objects depth first and stops at the first node with the wanted key. It is
    // a std::function because a lambda held in auto cannot call itself by name, and arrays are not
    // entered.
    std::function<bool(nlohmann::json&)> nameTable = [&](nlohmann::json& node) {
        if (!node.is_object())
            return false;
        // The lookup with find adds nothing: a state without this object yields false and fails
        // the assertion below, instead of being loaded with an invented node.
        if (const auto it = node.find("SpectralOsc1"); it != node.end() && it->is_object()) {
            (*it)["filterTablePath"] = "/gone/Tables/Filter.wav";
            (*it)["filterTableNumChannels"] = 1;
            (*it)["filterTableNumFrames"] = 8192;
            (*it)["filterTableSampleRate"] = 44100;
            return true;
        }
        for (auto& [key, child] : node.items())
            if (nameTable(child))
                return true;
        return false;
    };
    ASSERT_TRUE(nameTable(state)) << state.dump().substr(0, 400);
    // The changed state goes back by the same kind of message that loads a sound, not by a call to
    // the oscillator.
    controller.messageSender().sendLoadJsonFromCbor("Oscillator", 1, "json", nlohmann::json::to_cbor(state),
                                                    false);
    processor.idleLoop->fire();
    // Checked before the list is built, so a path lost on the way through the message fails here
    // and not as a puzzling count of records.
    ASSERT_EQ(spectral->missingTable().path, "/gone/Tables/Filter.wav");

    MissingFilesContext context;
    ASSERT_TRUE(context.refresh(&controller));
    ASSERT_EQ(context.records.size(), 2u);
    EXPECT_EQ(context.records[0].moduleType, MissingFileRecord::kSampleOsc);
    EXPECT_EQ(context.records[0].moduleIndex, 0);
    EXPECT_EQ(context.records[0].fileName, "Pad.wav");
    // With no stored channels, frames or rate, the sample is matched by its name. The filter table
    // has all three and is compared with the file's header too.
    EXPECT_FALSE(context.records[0].hasAudioDescription()) << "the sound stores none for a sample";
    EXPECT_EQ(context.records[1].moduleType, MissingFileRecord::kSpectralOscFilter);
    EXPECT_EQ(context.records[1].moduleIndex, 1);
    EXPECT_EQ(context.records[1].frames, 8192);
    EXPECT_EQ(context.records[1].sampleRate, 44100);

    context.searchPaths = {folder.string()};
    ASSERT_TRUE(searchToEnd(context));
    EXPECT_EQ(context.records[0].foundPath, (folder / "Backup" / "pad.WAV").string());
    EXPECT_EQ(context.records[1].foundPath, (folder / "Backup" / "Tables" / "FILTER.wav").string());
    EXPECT_EQ(context.applyReplacements(controller.messageSender()), 2);
    processor.idleLoop->fire();
    sampleSlot.publishSample();
    EXPECT_TRUE(context.refresh(&controller));
    EXPECT_TRUE(context.records.empty());
    EXPECT_EQ(controller.getOscSampleData(0).path, (folder / "Backup" / "pad.WAV").string());
    EXPECT_EQ(controller.getOscSampleData(0).sample->loadError, 0);
    EXPECT_EQ(spectral->tablePath(), (folder / "Backup" / "Tables" / "FILTER.wav").string());
    EXPECT_EQ(spectral->loadError(), 0);

    // Both oscillators are reset and given the wavetable type again, so that the next test does
    // not find two extra records.
    for (int32_t osc : {0, 1})
        controller.initModule("Oscillator", osc);
    processor.idleLoop->fire();
    setType(0, kOsc_WT);
    setType(1, kOsc_WT);
}

// An instrument one of whose zones names a file that is not there: the zone's sample is listed,
// found in a backup folder under another case and put in its place.
TEST_F(MissingFilesProcessorTest, AMissingZoneSampleIsListedFoundAndReplaced)
{
    const fs::path folder = testsupport::scratchDir("norva_missing_files_") / "zones";
    fs::remove_all(folder);
    writeWav(folder / "inst" / "low.wav", 44100, 1, 2048);
    writeWav(folder / "Backup" / "GONE.wav", 44100, 1, 2048);
    // Splits the keyboard at 60: keys up to 59 play the file that exists, and keys from 60 on the
    // one that is not in the folder.
    writeText(folder / "inst" / "two.sfz",
              "<region> sample=low.wav hikey=59\n<region> sample=gone.wav lokey=60\n");
    auto& controller = processor.controller();
    // Tries for at most 300 times 10 ms, about three seconds. Each round polls for messages and
    // turns the idle loop before it sleeps. The condition is tested once more at the end, so it
    // must bear being called again after it has come true.
    const auto settle = [&](const std::function<bool()>& done) {
        for (int n = 0; n < 300 && !done(); ++n) {
            controller.messageSender().sendPollForMessages();
            processor.idleLoop->fire();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    const vst3::ParamID typeId = controller.getParamIDFor("Oscillator", 0, 33);
    controller.setParamAndPerformEdit(typeId, controller.plainParamToNormalized(typeId, kOsc_MultiSample));
    controller.messageSender().sendLoadTable(
        kOsc_MultiSample, 0, (folder / "inst" / "two.sfz").string().c_str(), 0, false, false, true, true, 0);
    MultiSampleOscState* multi = processor.dsp->oscillator(0).multiSample();
    ASSERT_NE(multi, nullptr);
    // The pointer is tested first, as there may be no instrument until the load is done. The size
    // of 2 counts the missing zone's sample along with the one that loaded.
    ASSERT_TRUE(settle(
        [&] { return multi->playedInstrument() && multi->playedInstrument()->samples().size() == 2; }));

    MissingFilesContext context;
    ASSERT_TRUE(context.refresh(&controller));
    ASSERT_EQ(context.records.size(), 1u);
    EXPECT_EQ(context.records[0].moduleType, MissingFileRecord::kMultiSampleOsc);
    EXPECT_EQ(context.records[0].fileName, "gone.wav");
    context.searchPaths = {(folder / "Backup").string()};
    ASSERT_TRUE(searchToEnd(context));
    EXPECT_EQ(context.records[0].foundPath, (folder / "Backup" / "GONE.wav").string());
    EXPECT_EQ(context.applyReplacements(controller.messageSender()), 1);
    // Tests the list and not the result of refresh, which says whether the list changed. The extra
    // call at the end of settle would get false from it, although the list is empty.
    EXPECT_TRUE(settle([&] {
        context.refresh(&controller);
        return context.records.empty();
    }));

    // Resets the oscillator first, so the instrument is gone from the shared processor before the
    // type changes back.
    controller.initModule("Oscillator", 0);
    processor.idleLoop->fire();
    controller.setParamAndPerformEdit(typeId, controller.plainParamToNormalized(typeId, kOsc_WT));
}

// A convolution effect in the second rack whose sound names an impulse that is gone: listed with
// its stored description, found under another case where a same-named file of another rate is
// passed over, and loaded in its place.
TEST_F(MissingFilesProcessorTest, AMissingImpulseIsListedFoundAndReloaded)
{
    const fs::path folder = testsupport::scratchDir("norva_missing_files_") / "impulses";
    fs::remove_all(folder);
    // This file has the exact name but a rate of 44100, while the record asks for 48000. The one
    // in Backup differs in case and has the right rate, so it has to win.
    writeWav(folder / "Other" / "Hall.wav", 44100, 2, 4096);
    writeWav(folder / "Backup" / "hall.WAV", 48000, 2, 4096);
    auto& controller = processor.controller();
    ASSERT_TRUE(controller.insertFXModule(1, 0, kFXConv, true, nullptr));
    auto* convolution = dynamic_cast<VellConv*>(processor.dsp->fxRack(1).module(0));
    ASSERT_NE(convolution, nullptr);
    nlohmann::json sound = nlohmann::json::object();
    convolution->toJson(sound, false);
    // The effect writes itself under a single key. The count is checked first because the next
    // line takes the first entry without knowing its name.
    ASSERT_EQ(sound.size(), 1u);
    nlohmann::json& node = sound.begin().value();
    node["pathToIR"] = "/gone/Impulses/Hall.wav";
    node["numChannels"] = 2;
    node["numFrames"] = 4096;
    node["sampleRate"] = 48000;
    // The load reports failure for the absent file, yet the effect keeps the path and the three
    // numbers, which the record shows below.
    EXPECT_FALSE(convolution->fromJson(sound));

    MissingFilesContext context;
    ASSERT_TRUE(context.refresh(&controller));
    ASSERT_EQ(context.records.size(), 1u);
    // The reference is good as long as the list stays as it is. The refresh after the replacement
    // empties the list, so nothing may read it from there on.
    const MissingFileRecord& record = context.records[0];
    EXPECT_EQ(record.moduleType, MissingFileRecord::kFXConv);
    // The index tells the rack as well as the slot: slot 0 of rack 1 gives 100, where the slot
    // alone would give 0.
    EXPECT_EQ(record.moduleIndex, 100);
    EXPECT_EQ(record.fileName, "Hall.wav");
    EXPECT_EQ(MissingFilesDataSource::cellText(record, 0), "CONVOLVE");
    EXPECT_EQ(record.channels, 2);
    EXPECT_EQ(record.frames, 4096);
    EXPECT_EQ(record.sampleRate, 48000);

    context.searchPaths = {folder.string()};
    ASSERT_TRUE(searchToEnd(context));
    EXPECT_EQ(context.records[0].foundPath, (folder / "Backup" / "hall.WAV").string());
    EXPECT_EQ(context.applyReplacements(controller.messageSender()), 1);
    processor.idleLoop->fire();
    EXPECT_TRUE(context.refresh(&controller));
    EXPECT_TRUE(context.records.empty());
    EXPECT_EQ(convolution->impulsePath(), (folder / "Backup" / "hall.WAV").string());
    EXPECT_EQ(convolution->display().fileError, 0);
    // The rate tells the two files apart: 44100 here would mean that the one in Other had been
    // loaded.
    EXPECT_EQ(convolution->display().sampleRate, 48000);

    // Takes the effect out of the shared processor, so that the rack is left without it.
    ASSERT_TRUE(controller.removeFXModule(1, 0, true));
}

}  // namespace missing_files_context_test
