// Effect, FX rack, shape and MIDI map files written and read through a joined pair: the files
// as the command-line tools read them, the loads with their undo steps, and the files refused.
#include "Controller/Legacy/LegacyFxpImage.h"
#include "source/Controller/Legacy/LegacyMidiMap.h"
#include "source/Controller/Legacy/LegacyCurves.h"
#include "tests/Controller/ControllerPair.h"
#include "tests/Controller/RecordingPresenter.h"
#include "tests/support/ContainerTools.h"
#include "tests/support/BinaryTempHome.h"

#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/ParamIds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vst3;
using nlohmann::json;

namespace {

constexpr ParamID kEnvHold = 3000001;

// A pair whose alerts are recorded, with a scratch folder for its files.
struct PartsPair : Pair
{
    // The destructor body runs before the members are destroyed, so the controller drops the
    // presenter while it still exists.
    PartsPair() { controller->addDialogPresenter(&presenter); }
    ~PartsPair() { controller->removeDialogPresenter(&presenter); }

    std::string file(const std::string& name) const { return (folder / name).string(); }

    // A slot is rack * 100 + position. Slot 201 with index 2 gives the base plus 201002: the
    // second effect on rack 2.
    ParamID effectParam(int32_t slot, int32_t index) const
    {
        return kFXRackEffectParamBase + static_cast<ParamID>(slot) * 1000 + static_cast<ParamID>(index);
    }
    // An effect parameter edited on both sides, as the editor edits it.
    void editEffect(int32_t slot, int32_t index, double value)
    {
        // The first call changes only the controller's value and the second carries it to the
        // processor. Without both, a comparison of the two sides would fail for reasons unrelated
        // to the files.
        ASSERT_EQ(controller->setParamNormalized(effectParam(slot, index), value), kResultOk);
        ASSERT_EQ(controller->sendPrivateParamEdit(effectParam(slot, index), value), kResultOk);
    }
    json processorEffect(int32_t slot)
    {
        json state;
        // Asks the processor for its state of one effect, so the tests compare what it really
        // holds and not the controller's copy.
        controller->messageSender().sendAddToJson("", slot, -1, false, state, "NorvaFX");
        return state;
    }
    json processorRack(int32_t bus)
    {
        // The same request for a whole rack, with the bus number 0 to 2 in place of a slot.
        json state;
        controller->messageSender().sendAddToJson("FXRack", bus, -1, true, state, "NorvaFXRack");
        return state;
    }

    RecordingPresenter presenter;
    std::filesystem::path folder = testsupport::scratchDir("norva_sound_parts_");
};

json headerOf(const std::string& path)
{
    const Bytes bytes = fileBytes(path);
    json header;
    // A header that cannot be read fails the test but does not stop it, since the helper has to
    // return a value.
    EXPECT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
    return header;
}

}  // namespace

TEST(ControllerSoundParts, EffectFilesNameTheirTypeAndLoadOnlyIntoTheirOwnType)
{
    PartsPair p;
    NorvaController& c = *p.controller;
    ASSERT_TRUE(c.insertFXModule(0, 0, kFXDelay, false, nullptr));
    ASSERT_TRUE(c.insertFXModule(0, 1, kFXReverb, false, nullptr));
    ASSERT_TRUE(c.insertFXModule(0, 2, kFXDistortion, false, nullptr));
    // Edited before saving, so the file carries 0.75 and the later loads have a value to be
    // recognised by.
    p.editEffect(0, 1, 0.75);
    const std::string delay = p.file("Echo.NorvaFX");
    const std::string distortion = p.file("Crunch.NorvaFX");
    c.saveFXPreset(delay.c_str(), 0);
    c.saveFXPreset(distortion.c_str(), 2);
    // Saving also makes the saved values the defaults of the effect's parameters.
    EXPECT_DOUBLE_EQ(c.getParameterObject(p.effectParam(0, 1))->getInfo().defaultNormalizedValue, 0.75);

    // The files as the tools read them: the type in header and body, "fxType" only past type 0.
    const json body = json::parse(testsupport::payloadThroughTools(fileBytes(delay), "echo"));
    // The header's hash is the MD5 of the payload, as the tools compute it from the file.
    EXPECT_EQ(headerOf(delay)["hash"], testsupport::payloadMd5(fileBytes(delay), "echo"));
    EXPECT_EQ(body["fileType"], "NorvaFX");
    EXPECT_EQ(body["fxType"], "FXDelay");
    EXPECT_EQ(body["type"], kFXDelay);
    EXPECT_TRUE(body.contains("FXDelay"));
    EXPECT_EQ(headerOf(delay)["fxType"], "FXDelay");
    EXPECT_FALSE(headerOf(distortion).contains("fxType"));

    // Into the reverb slot: refused with the file named, the reverb unchanged.
    const json reverb = p.processorEffect(1);
    c.loadFX(delay.c_str(), 1);
    ASSERT_EQ(p.presenter.shown.size(), 1u);
    EXPECT_EQ(p.presenter.shown[0].title, "Error");
    EXPECT_EQ(p.presenter.shown[0].message, "Invalid data in FX preset " + delay);
    EXPECT_EQ(p.processorEffect(1), reverb);
    // A file that cannot be read has its own message, distinct from the one for a file of the
    // wrong type.
    c.loadFX(p.file("Missing.NorvaFX").c_str(), 0);
    ASSERT_EQ(p.presenter.shown.size(), 2u);
    EXPECT_EQ(p.presenter.shown[1].message, "Could not read FX data from " + p.file("Missing.NorvaFX"));

    // Into a delay: both sides take the file's values, and the load is one undo step.
    p.editEffect(0, 1, 0.125);
    const json edited = p.processorEffect(0);
    const size_t steps = c.getUndoManager().size();
    c.loadFX(delay.c_str(), 0);
    // Exactly one step for the load, however many parameters it changes.
    EXPECT_EQ(c.getUndoManager().size(), steps + 1);
    EXPECT_DOUBLE_EQ(p.value(p.effectParam(0, 1)), 0.75);
    EXPECT_EQ(p.processorEffect(0)["FXDelay"], body["FXDelay"]);
    c.getUndoManager().undo();
    EXPECT_DOUBLE_EQ(p.value(p.effectParam(0, 1)), 0.125);
    // The undo must reach the processor as well, whose whole state is compared and not just the
    // one parameter.
    EXPECT_EQ(p.processorEffect(0), edited);
    // A failed save alerts, keeps the old file and adopts no defaults.
    p.editEffect(0, 1, 0.5);
    const double kept = c.getParameterObject(p.effectParam(0, 1))->getInfo().defaultNormalizedValue;
    // The failed saves below must not adopt the 0.5 just edited. If the default were 0.5 already,
    // that could not be told apart.
    ASSERT_NE(kept, 0.5);
    // The folder "Missing" does not exist, so neither file can be created.
    for (const std::string& target : {p.file("Missing/Echo.NorvaFX"), p.file("Missing/Chain.NorvaFXRack")}) {
        SCOPED_TRACE(target);
        // A rack path ends in "Rack", so it does not match here and goes to the rack saver.
        if (target.ends_with("NorvaFX"))
            c.saveFXPreset(target.c_str(), 0);
        else
            c.saveFXRack(target.c_str(), 0);
        // These alerts wait in the dialog queue and do not go straight to the presenter. The test
        // takes them out itself, which is why the presenter still counts two at the end.
        DialogRequest request;
        ASSERT_TRUE(c.getControllerContext().dialogQueue.tryPop(request));
        EXPECT_EQ(request.message, target);
        EXPECT_DOUBLE_EQ(c.getParameterObject(p.effectParam(0, 1))->getInfo().defaultNormalizedValue, kept);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    // Slots that name no effect change nothing.
    for (int32_t slot : {-1, 3, 100, 300})
        c.loadFX(delay.c_str(), slot);
    EXPECT_EQ(p.presenter.shown.size(), 2u);
}

TEST(ControllerSoundParts, RackFilesReplaceABusAndKeepItsLock)
{
    PartsPair p;
    NorvaController& c = *p.controller;
    ASSERT_TRUE(c.insertFXModule(0, 0, kFXChorus, false, nullptr));
    ASSERT_TRUE(c.insertFXModule(0, 1, kFXEQ, false, nullptr));
    // A value to look for after the rack has been copied through the file to another bus.
    p.editEffect(1, 2, 0.625);
    const std::string rack = p.file("Chain.NorvaFXRack");
    c.saveFXRack(rack.c_str(), 0);
    const json body = json::parse(testsupport::payloadThroughTools(fileBytes(rack), "chain"));
    EXPECT_EQ(body["fileType"], "NorvaFXRack");
    EXPECT_EQ(headerOf(rack)["fileType"], "NorvaFXRack");
    ASSERT_EQ(body["FXRack"]["FX"].size(), 2u);

    ASSERT_TRUE(c.insertFXModule(2, 0, kFXReverb, false, nullptr));
    // The lock does not keep an explicit load out: the rack's contents are replaced below and the
    // lock is still set afterwards.
    c.setModuleLock("FXRack", 2, true, true, true);
    // Taken with the reverb in place and the lock set, as the state that the undo has to bring
    // back.
    const json before = p.processorRack(2);
    c.loadFXRack(rack.c_str(), 2);
    EXPECT_EQ(c.getNumFXModules(2), 2);
    EXPECT_EQ(c.getFXModuleType(2, 0), kFXChorus);
    EXPECT_EQ(c.getFXModuleType(2, 1), kFXEQ);
    EXPECT_DOUBLE_EQ(p.value(p.effectParam(201, 2)), 0.625);
    // The processor's bus holds the same effects; plain values agree to rounding.
    const json loaded = p.processorRack(2)["FXRack"]["FX"];
    const json source = p.processorRack(0)["FXRack"]["FX"];
    ASSERT_EQ(loaded.size(), 2u);
    // The chorus was never edited and compares exactly. The equalizer's edited frequency passed
    // through the file, hence the tolerance.
    EXPECT_EQ(loaded[0], source[0]);
    EXPECT_EQ(loaded[1]["type"], kFXEQ);
    EXPECT_NEAR(loaded[1]["FXEQ"]["plainParams"]["kParamFreq2"].get<double>(),
                source[1]["FXEQ"]["plainParams"]["kParamFreq2"].get<double>(), 1e-6);
    EXPECT_TRUE(c.isFXRackLocked(2));
    EXPECT_FALSE(c.isFXRackLocked(0));
    EXPECT_FALSE(c.isFXRackLocked(1));
    // The rack is named after the file, without folder and extension.
    EXPECT_EQ(c.getControllerContext().fxRackNames[2], "Chain");

    // Undo brings the reverb back; redo reads the file again.
    c.getUndoManager().undo();
    EXPECT_EQ(c.getNumFXModules(2), 1);
    EXPECT_EQ(c.getFXModuleType(2, 0), kFXReverb);
    EXPECT_EQ(p.processorRack(2), before);
    c.getUndoManager().redo();
    EXPECT_EQ(c.getNumFXModules(2), 2);

    // An empty list empties the rack; an entry of unknown type is skipped; files of another kind
    // and unreadable files change nothing and say nothing.
    struct Case
    {
        const char* name;
        json effects;
        const char* fileType;
        int32_t modules;
    };
    json odd = json::array();
    // Type 16 is the unknown entry. The chorus behind it must still load, and lands at position 0
    // because the skipped entry leaves no gap.
    odd.push_back(json{{"type", 16}});
    odd.push_back(p.processorRack(0)["FXRack"]["FX"][0]);
    for (const Case& k : {Case{"Empty.NorvaFXRack", json::array(), "NorvaFXRack", 0},
                          Case{"Odd.NorvaFXRack", odd, "NorvaFXRack", 1},
                          Case{"Other.NorvaFXRack", json::array(), "NorvaFX", 1}}) {
        // Rack 1 carries over from case to case: the file of the wrong kind is expected to leave
        // the chorus that the previous case put there.
        SCOPED_TRACE(k.name);
        json document = {{"FXRack", {{"FX", k.effects}}}};
        c.saveJsonFile(document, p.file(k.name).c_str(), k.fileType);
        c.loadFXRack(p.file(k.name).c_str(), 1);
        EXPECT_EQ(c.getNumFXModules(1), k.modules);
        if (k.modules == 1) {
            EXPECT_EQ(c.getFXModuleType(1, 0), kFXChorus);
        } else {
            // Puts an effect back after the empty file, so the next case starts from a filled
            // rack.
            ASSERT_TRUE(c.insertFXModule(1, 0, kFXChorus, false, nullptr));
        }
    }
    c.loadFXRack(p.file("Missing.NorvaFXRack").c_str(), 1);
    EXPECT_EQ(c.getNumFXModules(1), 1);
    EXPECT_TRUE(p.presenter.shown.empty());
    // An object without rack data does raise an alert, unlike the files above that were refused in
    // silence.
    c.applyFXRackJson(json::object(), 1);
    ASSERT_EQ(p.presenter.shown.size(), 1u);
    EXPECT_EQ(p.presenter.shown[0].message, "Could not load FX rack data");
}

TEST(ControllerSoundParts, ShapeFilesReachTheCurveAndUndo)
{
    PartsPair p;
    NorvaController& c = *p.controller;
    // Fetches an LFO's curve from the processor, so the checks see what arrived there.
    auto curve = [&](int32_t lfo) {
        json state;
        c.messageSender().sendAddToJson("LFO", lfo, 0, true, state, "VellShape");
        return state;
    };
    // A rising ramp of two points.
    json ramp = {
        {"LFO", {{"numPoints", 1}, {"xVals", {0.0, 1.0}}, {"yVals", {0.0, 1.0}}, {"curveVals", {0.5, 0.5}}}}};
    const std::string path = p.file("Ramp.VellShape");
    c.saveJsonFile(ramp, path.c_str(), "VellShape");
    const json file = json::parse(testsupport::payloadThroughTools(fileBytes(path), "ramp"));
    EXPECT_EQ(file["fileType"], "VellShape");
    EXPECT_EQ(headerOf(path)["fileType"], "VellShape");

    // Refused arguments and files change nothing.
    const json before = curve(2);
    const size_t steps = c.getUndoManager().size();
    // A negative module or curve number, a null module name and a null path are each refused
    // without adding an undo step.
    c.loadShape(path.c_str(), "LFO", -1, 0);
    c.loadShape(path.c_str(), "LFO", 2, -1);
    c.loadShape(path.c_str(), nullptr, 2, 0);
    c.loadShape(nullptr, "LFO", 2, 0);
    // The same valid contents under the extension SHP are refused, so the name takes part in
    // choosing how a file is read.
    std::filesystem::copy_file(path, p.file("curve.SHP"));
    c.loadShape(p.file("curve.SHP").c_str(), "LFO", 2, 0);
    json other = ramp;
    // The right extension with another file type inside is refused as well.
    c.saveJsonFile(other, p.file("Other.VellShape").c_str(), "VellPath");
    c.loadShape(p.file("Other.VellShape").c_str(), "LFO", 2, 0);
    EXPECT_EQ(c.getUndoManager().size(), steps);
    EXPECT_EQ(curve(2), before);

    // Loaded into LFO 2 as one undo step.
    c.loadShape(path.c_str(), "LFO", 2, 0);
    EXPECT_EQ(c.getUndoManager().size(), steps + 1);
    // For this curve numPoints is one less than the entries in xVals: the ramp's two points are
    // stored as 1.
    EXPECT_EQ(curve(2)["LFO"]["numPoints"], 1);
    // LFO 1 is compared with the earlier state of LFO 2, which works because both start with the
    // same curve.
    EXPECT_EQ(curve(1), before);
    c.getUndoManager().undo();
    EXPECT_EQ(curve(2), before);
    c.getUndoManager().redo();
    EXPECT_EQ(curve(2)["LFO"]["numPoints"], 1);

    // First-generation shape files and bare curve blocks reach the curve; a shape file cut short
    // changes nothing.
    legacytest::RecordWriter shp(32 + LegacyCurveRecord::kSize);
    std::memcpy(const_cast<uint8_t*>(shp.bytes().data()), "NORVASHP", 8);
    // Offsets count from the record behind the 32-byte header. The x values start at 3840 and the
    // y values at 7680, 8 bytes each, so the extra 8 selects point 1. The point count sits at
    // 11528.
    shp.setDouble(32 + 3840 + 8, 0.25).setDouble(32 + 7680 + 8, 1.0).setInt32(32 + 11528, 3);
    const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed to a load.
        std::ofstream(p.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.file(name);
    };
    const json lfo3 = curve(3);
    // One byte short of the full record is already enough for a refusal.
    c.loadShape(write("Cut.shp", std::vector<uint8_t>(shp.bytes().begin(), shp.bytes().end() - 1)).c_str(),
                "LFO", 3, 0);
    EXPECT_EQ(curve(3), lfo3);
    c.loadShape(write("Old.shp", shp.bytes()).c_str(), "LFO", 3, 0);
    EXPECT_EQ(curve(3)["LFO"]["numPoints"], 3);
    EXPECT_EQ(curve(3)["LFO"]["xVals"][1], 0.25);
    EXPECT_EQ(curve(3)["LFO"]["yVals"][1], 1.0);
    legacytest::RecordWriter block(2056);
    // The bare block has no header. Its x values count in 65536ths, so 32768 is read back as 0.5,
    // while y is stored as it is.
    block.setDouble(512 + 8, 32768.0).setDouble(1024 + 8, 0.75);
    std::vector<uint8_t> blockBytes = block.bytes();
    // This byte holds the point count, which comes back as numPoints below.
    blockBytes[2048] = 2;
    blockBytes[2049] = 8;
    c.loadShape(write("Block.SHP", blockBytes).c_str(), "LFO", 3, 0);
    EXPECT_EQ(curve(3)["LFO"]["numPoints"], 2);
    EXPECT_EQ(curve(3)["LFO"]["xVals"][1], 0.5);
    EXPECT_EQ(curve(3)["LFO"]["yVals"][1], 0.75);
}

TEST(ControllerSoundParts, MidiMapFiles)
{
    PartsPair p;
    NorvaController& c = *p.controller;
    const std::string path = p.file("Map.NorvaMIDIMap");
    // Nothing mapped: an alert and no file, an existing one kept.
    std::ofstream(path) << "old";
    c.saveMidiMap(path.c_str());
    ASSERT_EQ(p.presenter.shown.size(), 1u);
    EXPECT_EQ(p.presenter.shown[0].title, "Save MIDI Map Failed");
    EXPECT_EQ(p.presenter.shown[0].message, "There are no parameters mapped to a MIDI CC.");
    // The three bytes of "old" are still there, so the refused save did not even truncate the
    // file.
    EXPECT_EQ(fileBytes(path).size(), 3u);

    c.learnMidiCC(kEnvHold, 74, false);
    // With one parameter mapped, the save goes through and replaces the old contents.
    c.saveMidiMap(path.c_str());
    const json body = json::parse(testsupport::payloadThroughTools(fileBytes(path), "map"));
    EXPECT_EQ(body["fileType"], "NorvaMIDIMap");
    EXPECT_EQ(headerOf(path)["fileType"], "NorvaMIDIMap");
    json written;
    c.writeMidiMapJson(written);
    EXPECT_EQ(body["midiMap"], written["midiMap"]);

    // A second, independent pair with an empty map, so whatever it holds after loading came from
    // the file.
    PartsPair q;
    EXPECT_TRUE(q.controller->loadMidiMapFile(path.c_str()));
    json read;
    q.controller->writeMidiMapJson(read);
    // Written out again, the map must equal the first controller's, which shows that nothing is
    // lost on the way through the file.
    EXPECT_EQ(read, written);
    // Another kind of file, a missing one and a first-generation one leave the map as it is.
    json other = {{"midiMap", json::array()}};
    q.controller->saveJsonFile(other, q.file("Other.NorvaFXRack").c_str(), "NorvaFXRack");
    std::ofstream(q.file("Old.NorvaMIDIMap")) << std::string(64, '\1');
    for (const std::string& refused :
         {q.file("Other.NorvaFXRack"), q.file("Missing.NorvaMIDIMap"), q.file("Old.NorvaMIDIMap")}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(q.controller->loadMidiMapFile(refused.c_str()));
        json kept;
        q.controller->writeMidiMapJson(kept);
        // Compared after every refusal, since a load that cleared the map before checking the file
        // would fail here.
        EXPECT_EQ(kept, written);
    }
    // 64 bytes are no first-generation map: its size is named.
    ASSERT_FALSE(q.presenter.shown.empty());
    // The 64-byte file is the last one tried, so its alert is the last one shown.
    EXPECT_EQ(q.presenter.shown.back().title, "Error");
    EXPECT_EQ(q.presenter.shown.back().message,
              "This Norva 1 MIDI CC Map has an invalid size and may be corrupt.");

    // A first-generation map: the master volume and envelope 1's attack on controller 7.
    std::vector<uint8_t> legacyMap(248, 0);
    // The position in the file selects the parameter and the byte gives the controller. Positions
    // 0 and 35 are set to controller 7, while 255 at 36 and the zeros elsewhere produce no
    // mapping.
    legacyMap[0] = 7;
    legacyMap[35] = 7;
    legacyMap[36] = 255;
    const std::string old = q.file("First.NorvaMIDIMap");
    std::ofstream(old, std::ios::binary)
        .write(reinterpret_cast<const char*>(legacyMap.data()),
               static_cast<std::streamsize>(legacyMap.size()));
    ASSERT_TRUE(q.controller->loadMidiMapFile(old.c_str()));
    json converted;
    q.controller->writeMidiMapJson(converted);
    // Parameters that share a controller are gathered in one entry. The earlier mapping to
    // controller 74 is gone, so the load replaces the map and does not add to it.
    EXPECT_EQ(converted["midiMap"],
              json::array({{{"ccNum", 7}, {"paramIDs", {legacyMidiParamID(0), legacyMidiParamID(35)}}}}));
}

TEST(ControllerSoundParts, FirstGenerationRacksAndEffectsLoadIntoTheProcessor)
{
    PartsPair p;
    NorvaController& c = *p.controller;
    // A rack of version 0.17 with the reverb first and its size at 0.8.
    std::vector<float> floats(1165, 0.0f);
    floats[1] = 0.17f;
    // Entry e is the place of effect e in the chain. Effect 6, the reverb, gets place 0, and
    // effects 0 and 1, the distortion and the flanger, follow at places 1 and 2.
    const float positions[] = {1, 2, 3, 4, 5, 6, 0, 7, 8, 9};
    for (size_t e = 0; e < 10; ++e)
        floats[103 + e] = positions[e];
    // The size is stored as a fraction from 0 to 1 and comes back as a percentage: 0.8 becomes 80,
    // within the rounding of a float.
    floats[82 - 78] = 0.8f;
    legacytest::RecordWriter rackFile(4 * floats.size());
    for (size_t i = 0; i < floats.size(); ++i)
        rackFile.setFloat(4 * i, floats[i]);
    const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(p.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.file(name);
    };
    const std::string rack = write("Old.fxr", rackFile.bytes());
    c.loadFXRack(rack.c_str(), 1);
    // All ten effects of the old chain become modules of the rack, in the order given by their
    // places.
    ASSERT_EQ(c.getNumFXModules(1), 10);
    EXPECT_EQ(c.getFXModuleType(1, 0), kFXReverb);
    EXPECT_EQ(c.getFXModuleType(1, 1), kFXDistortion);
    const json loaded = p.processorRack(1)["FXRack"]["FX"];
    ASSERT_EQ(loaded.size(), 10u);
    EXPECT_NEAR(loaded[0]["FXReverb"]["plainParams"]["kParamSize"].get<double>(), 80.0, 1e-4);
    EXPECT_EQ(c.getControllerContext().fxRackNames[1], "Old");

    // The flanger's preset of the same generation into the flanger at slot 102, as one undo step.
    ASSERT_EQ(c.getFXModuleType(1, 2), kFXFlanger);
    std::vector<float> flanger(200, 0.0f);
    flanger[1] = 0.17f;
    // The depth goes in as 0.5 and is expected back as 50 percent.
    flanger[106 - 78] = 0.5f;  // depth
    legacytest::RecordWriter effectFile(4 * flanger.size());
    for (size_t i = 0; i < flanger.size(); ++i)
        effectFile.setFloat(4 * i, flanger[i]);
    const std::string effect = write("Sweep.fxs", effectFile.bytes());
    const size_t steps = c.getUndoManager().size();
    c.loadFX(effect.c_str(), 102);
    EXPECT_EQ(c.getUndoManager().size(), steps + 1);
    EXPECT_NEAR(p.processorEffect(102)["FXFlanger"]["plainParams"]["kParamDepth"].get<double>(), 50.0, 1e-4);
    // A file cut short changes nothing and says nothing.
    const std::vector<uint8_t> cut(effectFile.bytes().begin(), effectFile.bytes().begin() + 64);
    const json flangerState = p.processorEffect(102);
    c.loadFX(write("Cut.fxs", cut).c_str(), 102);
    // The flanger keeps the state it got from the complete file.
    EXPECT_EQ(p.processorEffect(102), flangerState);
    EXPECT_TRUE(p.presenter.shown.empty());
}
