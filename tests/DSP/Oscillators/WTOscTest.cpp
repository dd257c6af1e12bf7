// The wavetable oscillator: its per-block update, frame changes, warp stages, phase rules, the
// instruction-set paths and the spectra it renders.
#include "WTOscFixture.h"

#include "source/Core/State/ModuleParam.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/DSP/Resampling/InterpolationKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <cstdio>
#include <limits>

namespace {

using wtflags::has;

TEST(WTOsc, FastPathEqualsTheGeneralPathWithoutOffsets)
{
    for (int factor : {1, 2, 4}) {
        WTOscFixture fast(factor), general(factor);
        for (WTOscFixture* f : {&fast, &general}) {
            f->setFrames({WTOscFixture::saw(), WTOscFixture::sine(3)});
            f->table[WTOscState::kParamTablePos] = 0.3;
            f->setUnison(3);
        }
        // Flip at knob 0 takes the general path and changes nothing.
        general.setWarp(0, warp::kFlip, 0.0);
        fast.start(523.0);
        general.start(523.0);
        const auto a = fast.render(600);
        const auto b = general.render(600);
        EXPECT_TRUE(fast.osc->fastPath());
        EXPECT_FALSE(general.osc->fastPath());
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], 1e-6f) << factor << " at " << i;
    }
}

// Three frames, random phases, detuned and spread unison voices: the lanes' test material.
std::unique_ptr<WTOscFixture> detunedStereoUnison(int factor, int unison)
{
    auto f = std::make_unique<WTOscFixture>(factor);
    f->setFrames({WTOscFixture::saw(), WTOscFixture::sine(3), WTOscFixture::sine(9)});
    f->table[WTOscState::kParamTablePos] = 0.2;
    f->table[WTOscState::kParamRandomPhase] = 1.0;
    f->slot[OscState::kParamDetune] = 0.4;
    f->slot[OscState::kParamUnisonStereo] = 0.8;
    f->setUnison(unison);
    return f;
}

TEST(WTOsc, SideBySideReadsAndTheirMixEqualEachVoiceReadingAlone)
{
    // Every unison voice read side by side and mixed as it is read (a last group's rest idle; up
    // to four voices in groups of four on the AVX2 path too); a frame change, a detune change, a
    // table edit and a phase-offset glide drop the groups, which take the voices up again once
    // steady; a pitch moving every sample keeps them. Both channels equal the voices read alone
    // on the same path (the paths group voices eight or four at a time), and so do the records
    // other oscillators read while the groups run.
    std::vector<CpuPath> paths{CpuPath::Baseline};
    if (detectedCpuPath() == CpuPath::Avx2)
        paths.push_back(CpuPath::Avx2);
    for (int unison : {2, 3, 4, 5, 7, 8, 11, 12, 13, 16})
        for (int factor : {1, 2, 4}) {
            // Per path a fixture reading side by side (k) and one reading each voice alone
            // (paths.size() + k).
            std::vector<std::unique_ptr<WTOscFixture>> fixtures;
            for (size_t k = 0; k < 2 * paths.size(); ++k) {
                auto f = detunedStereoUnison(factor, unison);
                f->osc->setCpuPath(paths[k % paths.size()]);
                f->osc->setSideBySideReads(k < paths.size());
                fixtures.push_back(std::move(f));
            }
            const auto alone = [&](size_t k) -> WTOscFixture& { return *fixtures[paths.size() + k]; };
            std::vector<std::vector<float>> left(fixtures.size()), right(fixtures.size());
            const auto render = [&](int samples) {
                for (size_t k = 0; k < fixtures.size(); ++k) {
                    const auto out = fixtures[k]->render(samples, &right[k]);
                    left[k].insert(left[k].end(), out.begin(), out.end());
                }
            };
            const auto expectGrouped = [&](const char* when) {
                for (size_t k = 0; k < paths.size(); ++k) {
                    EXPECT_EQ(fixtures[k]->osc->sideBySideVoices(), unison) << when << ", unison " << unison;
                    EXPECT_EQ(alone(k).osc->sideBySideVoices(), 0);
                }
            };
            const auto edit = [&](auto&& change) {
                for (auto& f : fixtures)
                    change(*f);
            };
            for (auto& f : fixtures)
                f->start(97.0 * factor);
            render(300);
            expectGrouped("start");
            // The records the other oscillators read, without ending the groups.
            for (size_t k = 0; k < paths.size(); ++k)
                for (int i = 0; i < unison; ++i)
                    for (int j = 0; j < 4; ++j)
                        EXPECT_EQ((*fixtures[k]->osc->unisonState(i))[size_t(j)],
                                  (*alone(k).osc->unisonState(i))[size_t(j)])
                            << unison << " x" << factor << " voice " << i;
            expectGrouped("records read");
            edit([](WTOscFixture& f) {
                f.table[WTOscState::kParamTablePos] = 0.9;
                f.osc->tableParams().changedMask |= uint64_t(1) << WTOscState::kParamTablePos;
                f.slot[OscState::kParamDetune] = 0.7;
                f.slotParams.changedMask |= uint64_t(1) << OscState::kParamDetune;
            });
            render(800);
            expectGrouped("retuned");
            // Fine pitch moving every sample (an LFO on it): each voice takes its new step within
            // its level, and the groups keep reading.
            for (int n = 0; n < 400; ++n) {
                edit([n](WTOscFixture& f) {
                    f.slot[OscState::kParamFine] = 0.5 + 0.01 * std::sin(0.05 * n);
                    f.slotParams.changedMask |= uint64_t(1) << OscState::kParamFine;
                });
                render(1);
            }
            expectGrouped("pitch moving");
            // An octave up needs another level: the voices read alone through the level's
            // cross-fade, then side by side again.
            edit([](WTOscFixture& f) {
                f.slot[OscState::kParamOctave] = std::min(f.slot[OscState::kParamOctave] + 1.0 / 9.0, 1.0);
                f.slotParams.changedMask |= uint64_t(1) << OscState::kParamOctave;
            });
            render(1);
            for (size_t k = 0; k < paths.size(); ++k)
                EXPECT_EQ(fixtures[k]->osc->sideBySideVoices(), 0) << "octave up, unison " << unison;
            render(400);
            expectGrouped("octave up");
            edit([](WTOscFixture& f) {
                f.module.wavetable()->table().setFrame(2, WTOscFixture::sine(5).data());
            });
            render(200);
            expectGrouped("table edited");
            // Phases stored while the groups run are the voices' current ones; the groups
            // hand them back and take the voices up again on the next render.
            for (auto& f : fixtures)
                f->osc->storeUnisonPhases(true);
            for (size_t k = 0; k < paths.size(); ++k)
                for (int i = 0; i < unison; ++i)
                    EXPECT_EQ(fixtures[k]->module.wavetable()->storedPhase(i),
                              alone(k).module.wavetable()->storedPhase(i))
                        << i;
            render(100);
            expectGrouped("phases stored");
            edit([](WTOscFixture& f) {
                f.table[WTOscState::kParamInitialPhase] = 0.3;
                f.osc->tableParams().changedMask |= uint64_t(1) << WTOscState::kParamInitialPhase;
            });
            render(200);
            for (size_t k = 0; k < paths.size(); ++k) {
                EXPECT_EQ(fixtures[k]->osc->sideBySideVoices(), 0);
                const size_t a = paths.size() + k;
                ASSERT_EQ(left[k].size(), left[a].size());
                for (size_t i = 0; i < left[k].size(); ++i) {
                    ASSERT_EQ(left[k][i], left[a][i])
                        << int(paths[k]) << " " << unison << " x" << factor << " at " << i;
                    ASSERT_EQ(right[k][i], right[a][i])
                        << int(paths[k]) << " " << unison << " x" << factor << " at " << i;
                }
                for (int i = 0; i < unison; ++i)
                    EXPECT_EQ(fixtures[k]->osc->unisonVoice(i).phase, alone(k).osc->unisonVoice(i).phase)
                        << i;
            }
        }
}

TEST(WTOsc, TableEditsMidNoteAreHeardAtTheNextSample)
{
    // The per-sample check that nothing changed must see each kind of table edit between two
    // samples, steady voices reading ahead or not.
    struct Edit
    {
        const char* name;
        void (*apply)(WavetableFrames&);
        float level;    // what one voice plays after the edit (NaN: not checked)
        int32_t frame;  // the frame unison voice 0 plays after the edit
    };
    const float any = std::numeric_limits<float>::quiet_NaN();
    const Edit edits[] = {
        {"the played frame rewritten in place",
         [](WavetableFrames& t) { t.setFrame(2, WTOscFixture::constant(0.5f).data()); }, 0.5f, 2},
        {"a new table of the same size",
         [](WavetableFrames& t) {
             std::vector<float> all;
             for (int i = 0; i < 3; ++i) {
                 const auto frame = WTOscFixture::constant(-0.25f);
                 all.insert(all.end(), frame.begin(), frame.end());
             }
             t.replaceFrames(all.data(), 3);
         },
         -0.25f, 2},
        {"the table cut to one frame", [](WavetableFrames& t) { t.setFrameCount(1); }, any, 0},
    };
    for (int unison : {1, 4})
        for (const Edit& e : edits) {
            WTOscFixture f;
            f.setFrames({WTOscFixture::saw(), WTOscFixture::sine(3), WTOscFixture::sine(9)});
            f.table[WTOscState::kParamTablePos] = 1.0;
            f.setUnison(unison);
            f.start(97.0);
            f.render(300);
            ASSERT_EQ(f.osc->unisonVoice(0).currentFrame, 2) << e.name;
            e.apply(f.module.wavetable()->table());
            // A constant frame plays its value (one voice) or a constant mix (several), from the
            // first sample on.
            const auto out = f.render(8);
            EXPECT_EQ(f.osc->unisonVoice(0).currentFrame, e.frame) << e.name << ", unison " << unison;
            if (std::isnan(e.level))
                continue;
            for (float x : out)
                EXPECT_NEAR(x, unison == 1 ? e.level : out[0], 5e-3f) << e.name << ", unison " << unison;
        }
}

TEST(WTOsc, LoneVoiceReadsEqualTheGeneralLoops)
{
    // One unison voice reads in a small function of its own while it is steady, reading ahead of
    // the renders once it has been steady for a while; through a frame fade, a level change with
    // its cross-fade, a phase-offset glide, and what ends a read-ahead (a table edit in place, a
    // retrigger, a pitch step, a phase set from outside, a change of path) it gives what the
    // general loops give, bit for bit.
    std::vector<CpuPath> paths{CpuPath::Baseline};
    if (detectedCpuPath() == CpuPath::Avx2)
        paths.push_back(CpuPath::Avx2);
    for (CpuPath path : paths)
        for (int factor : {1, 2, 4}) {
            WTOscFixture single(factor), general(factor);
            std::vector<float> a, b;
            int32_t mostHeld = 0;
            const auto each = [&](const auto& change) {
                for (WTOscFixture* f : {&single, &general})
                    change(*f);
            };
            const auto render = [&](int samples) {
                for (int i = 0; i < samples; ++i)
                    each([&](WTOscFixture& f) {
                        const auto out = f.render(1);
                        std::vector<float>& to = &f == &single ? a : b;
                        to.insert(to.end(), out.begin(), out.end());
                    });
                mostHeld = std::max(mostHeld, single.osc->readAheadSubSamples());
            };
            const auto renderSteadily = [&](int samples) {
                mostHeld = 0;
                for (int i = 0; i < samples; ++i)
                    render(1);
                EXPECT_GT(mostHeld, 0) << "no read-ahead, x" << factor;
            };
            const auto changeTable = [](WTOscFixture& f, int32_t k, double value) {
                f.table[size_t(k)] = value;
                f.osc->tableParams().changedMask |= uint64_t(1) << k;
            };
            each([&](WTOscFixture& f) {
                f.setFrames({WTOscFixture::saw(), WTOscFixture::sine(3), WTOscFixture::sine(9)});
                f.table[WTOscState::kParamTablePos] = 0.2;
                f.osc->setCpuPath(path);
                f.start(97.0);
            });
            general.osc->setSingleVoiceReads(false);
            renderSteadily(300);
            each([&](WTOscFixture& f) { changeTable(f, WTOscState::kParamTablePos, 0.9); });
            render(400);
            each([](WTOscFixture& f) { f.setFrequency(1500.0); });
            render(300);
            // The frame played is rewritten in place: its pyramid keeps its memory.
            each([](WTOscFixture& f) {
                f.module.wavetable()->table().setFrame(2, WTOscFixture::sine(5).data());
            });
            renderSteadily(200);
            each([](WTOscFixture& f) { f.osc->refresh(60, 0.0f, WTOsc::kRefreshNewPhases); });
            renderSteadily(200);
            each([](WTOscFixture& f) { f.setFrequency(1510.0); });
            renderSteadily(200);
            each([](WTOscFixture& f) { f.osc->unisonVoice(0).phase = 0.125; });
            renderSteadily(200);
            // Another position within the same frame keeps the level, phase and step.
            each([&](WTOscFixture& f) { changeTable(f, WTOscState::kParamTablePos, 0.95); });
            renderSteadily(200);
            each([&](WTOscFixture& f) {
                f.osc->setCpuPath(paths.back() == path ? paths.front() : paths.back());
            });
            render(200);
            each([&](WTOscFixture& f) { changeTable(f, WTOscState::kParamInitialPhase, 0.3); });
            render(300);
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(a[i], b[i]) << int(path) << " x" << factor << " at " << i;
            EXPECT_EQ(single.osc->unisonVoice(0).phase, general.osc->unisonVoice(0).phase);
        }
}

TEST(WTOsc, SteadyPairsEqualTheRenders)
{
    // At two sub-samples a lone steady voice hands out its pairs without a render while nothing
    // render watches changed. Through changes render alone takes up (a pitch step, a phase set from
    // outside, a table position, a declick, the ratio mode following another oscillator whose pitch
    // moves) the pairs handed out, and the renders the voice falls back to, equal an oscillator
    // that only renders, bit for bit. The same for runs of pairs taken in one call, of lengths
    // that do and do not fill the read-ahead (a declick then fades from the pair a run held last).
    for (const int32_t runLength : {0, 1, 5, 13, 32}) {
        SCOPED_TRACE(testing::Message() << "runs of " << runLength);
        struct Side
        {
            WTOscFixture osc{2};
            WTOscFixture followed{2};  // the pitch source of the ratio mode
            std::vector<float> out;
            int32_t pairs = 0;  // pairs handed out without a render
            std::array<float, 4 * 32> run{};
            int32_t runCount = 0;  // pairs of the last run
            int32_t runLeft = 0;   // of them not yet played
        };
        std::array<std::unique_ptr<Side>, 2> sides;  // 0 takes the pairs, 1 only renders
        for (auto& side : sides) {
            side = std::make_unique<Side>();
            WTOscFixture& f = side->osc;
            f.setFrames({WTOscFixture::saw(), WTOscFixture::sine(3), WTOscFixture::sine(9)});
            f.table[WTOscState::kParamTablePos] = 0.2;
            side->followed.module.setParamNormalized(OscState::kParamEnable, 1.0, 1);
            f.links.modules[1] = &side->followed.module;
            f.links.oscillators[1] = side->followed.osc.get();
            f.slot[OscState::kParamPitchSource] =
                plainToNormalized(1.0, f.module.param(OscState::kParamPitchSource).spec);
            side->followed.start(300.0);
            f.start(97.0);
        }
        const auto renderSteps = [&](int samples) {
            for (auto& side : sides)
                side->pairs = 0;
            for (int i = 0; i < samples; ++i)
                for (size_t k = 0; k < sides.size(); ++k) {
                    Side& side = *sides[k];
                    side.followed.render(1);
                    const float* pair = nullptr;
                    if (k == 0 && runLength == 0) {
                        pair = side.osc.osc->playSteadyPair();
                    } else if (k == 0) {
                        // A run never reaches past the samples asked for: changes come between calls.
                        const int32_t n = std::min(runLength, samples - i);
                        if (side.runLeft == 0 && side.osc.osc->playSteadyRun(n, side.run.data()))
                            side.runCount = side.runLeft = n;
                        if (side.runLeft > 0) {
                            const float* lanes = side.run.data() + 4 * (side.runCount - side.runLeft--);
                            EXPECT_EQ(lanes[0], lanes[2]);
                            EXPECT_EQ(lanes[1], lanes[3]);
                            pair = lanes;
                        }
                    }
                    float l[2], r[2];
                    if (pair != nullptr) {
                        ++side.pairs;
                    } else {
                        side.osc.osc->render(side.osc.context, {l, r}, side.osc.sources);
                        EXPECT_EQ(l[0], r[0]);
                        EXPECT_EQ(l[1], r[1]);
                        pair = l;
                    }
                    side.out.insert(side.out.end(), pair, pair + 2);
                }
        };
        const auto slotParam = [](WTOscFixture& f, int32_t k, double value) {
            f.slot[size_t(k)] = value;
            f.slotParams.changedMask |= uint64_t(1) << k;
        };
        struct Change
        {
            const char* name;
            std::function<void(Side&)> apply;
            bool pairsAfter;  // the voice goes back to handing out pairs
        };
        const Change changes[] = {
            {"none", [](Side&) {}, true},
            {"pitch step", [](Side& s) { s.osc.setFrequency(1500.0); }, true},
            {"phase set from outside", [](Side& s) { s.osc.osc->unisonVoice(0).phase = 0.4; }, true},
            {"table position",
             [](Side& s) {
                 s.osc.table[WTOscState::kParamTablePos] = 0.9;
                 s.osc.osc->tableParams().changedMask |= uint64_t(1) << WTOscState::kParamTablePos;
             },
             true},
            {"declick", [](Side& s) { s.osc.osc->requestDeclick(); }, true},
            {"ratio mode", [&](Side& s) { slotParam(s.osc, OscState::kParamPitchMode, 1.0); }, false},
            {"followed pitch moves", [](Side& s) { s.followed.setFrequency(450.0); }, false},
            {"ratio mode off", [&](Side& s) { slotParam(s.osc, OscState::kParamPitchMode, 0.0); }, true},
        };
        for (const Change& c : changes) {
            for (auto& side : sides)
                c.apply(*side);
            renderSteps(300);
            EXPECT_EQ(sides[0]->pairs > 0, c.pairsAfter) << c.name;
            ASSERT_EQ(sides[0]->out, sides[1]->out) << c.name;
        }
    }
}

TEST(WTOsc, LaneRunsEqualTheRenders)
{
    // A run of renders of a voice whose unison voices all play in the lanes, taken in one call
    // (read voice by voice along time where the lanes' last group has idle lanes, four renders at
    // a time and a shorter rest), equals the renders one by one bit for bit: both channels, the
    // records other oscillators read, and the renders after it (phases and the held pair).
    std::vector<CpuPath> paths{CpuPath::Baseline};
    if (detectedCpuPath() == CpuPath::Avx2)
        paths.push_back(CpuPath::Avx2);
    for (CpuPath path : paths)
        for (int unison : {2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 16}) {
            SCOPED_TRACE(testing::Message() << "path " << int(path) << ", unison " << unison);
            std::array<std::unique_ptr<WTOscFixture>, 2> sides;  // 0 takes runs, 1 only renders
            for (auto& f : sides) {
                f = detunedStereoUnison(2, unison);
                f->osc->setCpuPath(path);
                f->start(1234.5);  // a step that wraps the phases within a run
            }
            for (auto& f : sides)
                f->render(20);
            ASSERT_EQ(sides[0]->osc->sideBySideVoices(), unison);
            for (const int32_t runLength : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 31}) {
                SCOPED_TRACE(testing::Message() << "runs of " << runLength);
                std::array<float, 4 * 32> run{};
                ASSERT_TRUE(sides[0]->osc->playLanesRun(runLength, run.data()));
                for (int32_t k = 0; k < runLength; ++k) {
                    float l[2], r[2];
                    sides[1]->osc->render(sides[1]->context, {l, r}, sides[1]->sources);
                    const float* pair = run.data() + 4 * k;
                    ASSERT_EQ(pair[0], l[0]) << "render " << k;
                    ASSERT_EQ(pair[1], l[1]) << "render " << k;
                    ASSERT_EQ(pair[2], r[0]) << "render " << k;
                    ASSERT_EQ(pair[3], r[1]) << "render " << k;
                }
                for (int i = 0; i < unison; ++i)
                    for (int j = 0; j < 2; ++j)
                        ASSERT_EQ((*sides[0]->osc->unisonState(i))[size_t(j)],
                                  (*sides[1]->osc->unisonState(i))[size_t(j)])
                            << "voice " << i;
                std::array<std::vector<float>, 2> left, right;
                for (size_t s = 0; s < sides.size(); ++s)
                    left[s] = sides[s]->render(3, &right[s]);
                ASSERT_EQ(left[0], left[1]);
                ASSERT_EQ(right[0], right[1]);
            }
            // A declick fades from the pair a run held last.
            std::array<float, 4 * 32> run{};
            ASSERT_TRUE(sides[0]->osc->playLanesRun(6, run.data()));
            sides[1]->render(6);
            std::array<std::vector<float>, 2> left;
            for (size_t s = 0; s < sides.size(); ++s) {
                sides[s]->osc->refresh(60, 0.0f, WTOsc::kRefreshNewPhases);
                left[s] = sides[s]->render(40);
            }
            ASSERT_EQ(left[0], left[1]);
        }
}

TEST(WTOsc, PackedRunsEqualEachVoicesOwnRun)
{
    // Runs of voices of up to eight unison voices read side by side in one pack (their lanes at
    // any place in it, across its groups) equal each voice's own run (its lanes, or a lone
    // voice's read-ahead) bit for bit: both channels, the records other oscillators read, and
    // the renders after it (phases, the held pair, a lone voice's next render held from the
    // pack). Voices of more unison voices keep their own runs.
    std::vector<CpuPath> paths{CpuPath::Baseline};
    if (detectedCpuPath() == CpuPath::Avx2)
        paths.push_back(CpuPath::Avx2);
    const InterpolationKernel& kernel = InterpolationKernel::instance();
    auto pack = std::make_unique<LanePack>();
    for (CpuPath path : paths)
        for (int unison = 1; unison <= LanePack::kMaxVoices + 1; ++unison) {
            SCOPED_TRACE(testing::Message() << "path " << int(path) << ", unison " << unison);
            if (unison > LanePack::kMaxVoices) {
                auto f = detunedStereoUnison(2, unison);
                f->osc->setCpuPath(path);
                f->start(440.0);
                f->render(20);
                pack->clear();
                EXPECT_EQ(f->osc->joinPack(*pack), -1);
                EXPECT_EQ(f->osc->sideBySideVoices(), unison) << "its own lanes run";
                continue;
            }
            // Three voices a side: this unison count around one of three voices, at pitches that
            // wrap the phases within a run; side 0 reads in the pack, side 1 on its own.
            const std::array<int, 3> counts{unison, 3, unison};
            const std::array<double, 3> pitches{1234.5, 97.25, 3520.0};
            std::array<std::array<std::unique_ptr<WTOscFixture>, 3>, 2> sides;
            for (auto& side : sides)
                for (size_t v = 0; v < side.size(); ++v) {
                    side[v] = detunedStereoUnison(2, counts[v]);
                    side[v]->osc->setCpuPath(path);
                    side[v]->start(pitches[v]);
                    side[v]->render(20);
                }
            for (const int32_t runLength : {1, 7, 31}) {
                SCOPED_TRACE(testing::Message() << "runs of " << runLength);
                pack->clear();
                std::array<int32_t, 3> first{};
                for (size_t v = 0; v < first.size(); ++v) {
                    first[v] = sides[0][v]->osc->joinPack(*pack);
                    ASSERT_GE(first[v], 0) << "voice " << v;
                }
                pack->read(kernel, runLength);
                for (size_t v = 0; v < first.size(); ++v) {
                    std::array<std::array<float, 4 * 32>, 2> runs{};
                    if (!sides[0][v]->osc->leavePack(*pack, first[v], runLength, runs[0].data()))
                        for (int32_t k = 0; k < runLength; ++k)  // a lone voice's, both channels'
                            for (int32_t j = 0; j < 4; ++j)
                                runs[0][size_t(4 * k + j)] = pack->reads[k][j & 1][first[v]];
                    WTOsc& own = *sides[1][v]->osc;
                    ASSERT_TRUE(counts[v] > 1 ? own.playLanesRun(runLength, runs[1].data())
                                              : own.playSteadyRun(runLength, runs[1].data()));
                    ASSERT_EQ(runs[0], runs[1]) << "voice " << v;
                    for (int i = 0; i < counts[v]; ++i)
                        for (size_t j = 0; j < 2; ++j)
                            ASSERT_EQ((*sides[0][v]->osc->unisonState(i))[j], (*own.unisonState(i))[j])
                                << "voice " << v << ", unison voice " << i;
                    std::array<std::vector<float>, 2> left, right;
                    for (size_t s = 0; s < sides.size(); ++s)
                        left[s] = sides[s][v]->render(3, &right[s]);
                    ASSERT_EQ(left[0], left[1]) << "voice " << v;
                    ASSERT_EQ(right[0], right[1]) << "voice " << v;
                }
            }
            // A pack without room for a voice's lanes, or of another path, leaves it out.
            pack->lanes = LanePack::kMaxLanes - counts[0] + 1;
            pack->path = path;
            EXPECT_EQ(sides[0][0]->osc->joinPack(*pack), -1);
            pack->lanes = 1;
            pack->path = path == CpuPath::Avx2 ? CpuPath::Baseline : CpuPath::Avx2;
            EXPECT_EQ(sides[0][0]->osc->joinPack(*pack), -1);
        }
}

TEST(WTOsc, SteppedFrameChangeWaitsForTheRunningFadeAndDelaysOnlyWithoutWarps)
{
    struct Case
    {
        int warp1;
        int delay;
    };
    for (const Case& c : {Case{warp::kNoWarp, 64}, Case{warp::kSync, 64}, Case{warp::kDistTube, 0}}) {
        WTOscFixture f;
        f.setFrames(
            {WTOscFixture::constant(0.1f), WTOscFixture::constant(0.2f), WTOscFixture::constant(0.3f)});
        f.setWarp(0, c.warp1, 0.0, 0.0);
        f.start(100.0);
        f.render(1);
        const WTUnisonVoice& v = f.osc->unisonVoice(0);
        EXPECT_EQ(v.currentFrame, 0);
        f.table[WTOscState::kParamTablePos] = 0.5;  // frame 1
        f.osc->tableParams().changedMask |= uint64_t(1) << WTOscState::kParamTablePos;
        f.render(1);
        EXPECT_EQ(v.targetFrame, 1);
        EXPECT_GT(v.remaining, 0);
        EXPECT_EQ(v.delay, std::max(c.delay - 1, 0)) << c.warp1;
        // A move during the fade is taken only after it ends.
        f.table[WTOscState::kParamTablePos] = 1.0;  // frame 2
        f.osc->tableParams().changedMask |= uint64_t(1) << WTOscState::kParamTablePos;
        f.render(2);
        EXPECT_EQ(v.targetFrame, 1);
        int blocks = 0;
        while (v.targetFrame != 2 && blocks++ < 5000)
            f.render(1);
        EXPECT_EQ(v.targetFrame, 2);
        f.render(2000);
        EXPECT_EQ(v.currentFrame, 2);
        // The kernel's gain at DC is within a few tenths of a percent of 1.
        EXPECT_NEAR(f.render(1)[0], 0.3f, 2e-3f);
    }
}

TEST(WTOsc, CrossFadeModeMixesNeighbouringFrames)
{
    struct Case
    {
        double position;  // of the table
        float expected;
    };
    // Three frames: 0.1, 0.2, 0.3; position p x 0.999999 x 3 frames.
    const Case cases[] = {{1.0 / 3.0 + 1e-6, 0.2f}, {0.5, 0.25f}, {1.0, 0.3f}, {0.0, 0.1f}};
    for (const Case& c : cases) {
        WTOscFixture f;
        f.setFrames(
            {WTOscFixture::constant(0.1f), WTOscFixture::constant(0.2f), WTOscFixture::constant(0.3f)});
        f.table[WTOscState::kParamXfadeMode] = 1.0;
        f.table[WTOscState::kParamTablePos] = c.position;
        f.start(100.0);
        EXPECT_NEAR(f.render(4)[3], c.expected, 2e-3f) << c.position;
    }
    // At the last frame both readers hold it.
    WTOscFixture f;
    f.setFrames({WTOscFixture::constant(0.1f), WTOscFixture::constant(0.3f)});
    f.table[WTOscState::kParamXfadeMode] = 1.0;
    f.table[WTOscState::kParamTablePos] = 1.0;
    f.start(100.0);
    f.render(1);
    const WTUnisonVoice& v = f.osc->unisonVoice(0);
    EXPECT_EQ(v.readers[0].pyramid, v.readers[1].pyramid);
}

TEST(WTOsc, FlipAtKnobEnds)
{
    // Working amount 0 flips nothing; working amount 1 (knob 0.5) flips all but phase 0.
    for (double knob : {0.0, 0.5}) {
        WTOscFixture plain, flipped;
        for (WTOscFixture* f : {&plain, &flipped})
            f->setFrames({WTOscFixture::saw()});
        flipped.setWarp(0, warp::kFlip, knob);
        plain.start(441.0);
        flipped.start(441.0);
        const auto a = plain.render(300);
        const auto b = flipped.render(300);
        for (size_t i = 1; i < a.size(); ++i)
            ASSERT_NEAR(b[i], knob == 0.0 ? a[i] : -a[i], 1e-6f) << knob << " " << i;
    }
}

TEST(WTOsc, SyncAtAmountZeroStillResetsEveryBaseCycleWithItsWindow)
{
    WTOscFixture f;
    f.setFrames({WTOscFixture::constant(1.0f)});
    f.setWarp(0, warp::kSync, 0.0, 0.2);  // window of 0.2 cycles
    f.start(441.0);                       // 100 samples per cycle
    const auto out = f.render(400);
    const WTUnisonVoice& v = f.osc->unisonVoice(0);
    EXPECT_EQ(v.stepMultiplier, 1.0);
    // Near the cycle edges the window pulls the level down, in the middle it leaves it.
    float edge = 1.0f, middle = 0.0f;
    for (int i = 100; i < 400; ++i) {
        const int inCycle = i % 100;
        if (inCycle == 1 || inCycle == 99)
            edge = std::min(edge, std::fabs(out[size_t(i)]));
        if (inCycle == 50)
            middle = std::max(middle, std::fabs(out[size_t(i)]));
    }
    EXPECT_LT(edge, 0.2f);
    EXPECT_NEAR(middle, 1.0f, 5e-3f);
}

TEST(WTOsc, FrequencyClampsAndTheHzOffsetOfTheRatioMode)
{
    struct Case
    {
        int factor;
        double hz;
        double expectedHz;
    };
    for (const Case& c : {Case{1, 30000.0, 14700.0}, Case{2, 30000.0, 18000.0}, Case{4, 30000.0, 18000.0},
                          Case{1, 0.001, 0.013333333}, Case{1, 440.0, 440.0}}) {
        WTOscFixture f(c.factor);
        f.start(c.hz);
        f.render(1);
        EXPECT_NEAR(f.osc->unisonVoice(0).baseStep * 44100.0 * c.factor, c.expectedHz, c.expectedHz * 1e-6)
            << c.factor << " " << c.hz;
    }
    // The Hz offset moves the frequency only in the Ratio mode.
    for (double mode : {0.0, 1.0}) {
        WTOscFixture f;
        f.slot[OscState::kParamPitchMode] = mode;
        f.slot[OscState::kParamPitchRatio] = 1.0 / 64.0;
        f.slot[OscState::kParamHzOffset] = 0.6;  // +200 Hz
        f.start(440.0);
        f.render(1);
        const double hz = f.osc->unisonVoice(0).baseStep * 44100.0;
        // The sample period is formed in single precision.
        EXPECT_NEAR(hz, mode == 1.0 ? 640.0 : 440.0, 1e-4) << mode;
        // Pitch and offset changing in one block still update the step.
        f.setFrequency(220.0);
        f.slot[OscState::kParamHzOffset] = 0.55;
        f.render(1);
        EXPECT_NEAR(f.osc->unisonVoice(0).baseStep * 44100.0, mode == 1.0 ? 320.0 : 220.0, 1e-4) << mode;
    }
}

// A fine pitch moving at every sample (an LFO on it) against the full block update (an unchanged
// octave row marked changed with it) and against the per-sample pitch: the same samples from the
// lanes and a lone voice, the pitch within 0.01 cent, and a lone sine's phase as the per-sample
// frequencies add up.
TEST(WTOsc, AFinePitchMovingEverySampleFollowsThePerSampleReference)
{
    constexpr double kHz = 110.0;
    constexpr double kCent = 1.0 / 1200.0;  // in octaves
    const auto fineAt = [](int n) { return 0.5 + 0.4 * std::sin(2.0 * M_PI * n / 331.0); };
    for (int unison : {1, 3, 8, 16})
        for (CpuPath path : {CpuPath::Baseline, detectedCpuPath()}) {
            auto moving = detunedStereoUnison(2, unison);
            auto reference = detunedStereoUnison(2, unison);
            for (auto* f : {moving.get(), reference.get()}) {
                f->osc->setCpuPath(path);
                f->start(kHz);
            }
            for (int n = 0; n < 3000; ++n) {
                for (auto* f : {moving.get(), reference.get()}) {
                    f->slot[OscState::kParamFine] = fineAt(n);
                    f->slotParams.changedMask |= uint64_t(1) << OscState::kParamFine;
                }
                reference->slotParams.changedMask |= uint64_t(1) << OscState::kParamOctave;
                std::vector<float> right, referenceRight;
                const auto left = moving->render(1, &right);
                const auto referenceLeft = reference->render(1, &referenceRight);
                ASSERT_EQ(left, referenceLeft) << "unison " << unison << " path " << int(path) << " at " << n;
                ASSERT_EQ(right, referenceRight)
                    << "unison " << unison << " path " << int(path) << " at " << n;
                const double expected = std::log2(kHz) + (2.0 * fineAt(n) - 1.0) / 12.0;
                ASSERT_NEAR(moving->osc->liveValue(), expected, 0.01 * kCent)
                    << "unison " << unison << " path " << int(path) << " at " << n;
            }
            if (unison > 1)
                EXPECT_EQ(moving->osc->sideBySideVoices(), unison) << "the lanes kept reading";
        }

    // A lone sine from phase 0: each sub-sample against the sine at the phase the per-sample steps
    // add up to. The moving pitch adds nothing to the reads' own error at a fixed pitch.
    const auto worstError = [&](bool moving) {
        WTOscFixture sine(2);
        sine.start(kHz);
        double phase = 0.0;
        double worst = 0.0;
        for (int n = 0; n < 20000; ++n) {
            const double fine = moving ? fineAt(n) : 0.5;
            sine.slot[OscState::kParamFine] = fine;
            sine.slotParams.changedMask |= uint64_t(1) << OscState::kParamFine;
            const double step = std::exp2(std::log2(kHz) + (2.0 * fine - 1.0) / 12.0) / (2.0 * 44100.0);
            for (float x : sine.render(1)) {
                worst = std::max(worst, std::fabs(double(x) - std::sin(2.0 * M_PI * phase)));
                phase += step;
                phase -= std::floor(phase);
            }
        }
        return worst;
    };
    const double fixed = worstError(false);
    const double moving = worstError(true);
    EXPECT_LT(fixed, 1e-2);
    EXPECT_LT(moving, 1.1 * fixed + 1e-4) << "fixed pitch " << fixed;
}

// A run of renders whose fine pitch alone moves, played in one call, against the same renders one
// at a time: the same floats in the lanes and from the lone voice, on both paths, where a new step
// needs another level (the run stops there and the renders take the rest) and where none does.
TEST(WTOsc, AFineRunPlaysAsItsRendersOneByOne)
{
    constexpr int kRun = 31;
    // Around 88 Hz at two sub-samples a step's level changes at 86.1 Hz: one semitone down crosses it.
    const auto fineAt = [](int n, double depth) { return 0.5 + depth * std::sin(2.0 * M_PI * n / 701.0); };
    std::vector<CpuPath> paths{CpuPath::Baseline};
    if (detectedCpuPath() == CpuPath::Avx2)
        paths.push_back(CpuPath::Avx2);
    for (int unison : {1, 3, 8, 16})
        for (CpuPath path : paths)
            for (double depth : {0.45, 0.05}) {
                SCOPED_TRACE(testing::Message()
                             << "unison " << unison << " path " << int(path) << " depth " << depth);
                auto run = detunedStereoUnison(2, unison);
                auto reference = detunedStereoUnison(2, unison);
                for (auto* f : {run.get(), reference.get()}) {
                    f->osc->setCpuPath(path);
                    f->start(88.0);
                    f->render(40);
                }
                int cut = 0, whole = 0;
                for (int n = 0; n < 2000; n += kRun) {
                    std::array<double, kRun> fines;
                    for (int k = 0; k < kRun; ++k)
                        fines[size_t(k)] = fineAt(n + k, depth);
                    // The modulation has written the run's values, the last in the row.
                    const double before = run->slot[OscState::kParamFine];
                    run->slot[OscState::kParamFine] = fines[kRun - 1];
                    run->slotParams.changedMask |= uint64_t(1) << OscState::kParamFine;
                    std::array<float, 4 * kRun> pairs;
                    const int played = run->osc->playFineRun(kRun, fines.data(), pairs.data());
                    if (played < kRun)
                        run->slot[OscState::kParamFine] = played > 0 ? fines[size_t(played - 1)] : before;
                    (played == kRun ? whole : cut) += 1;
                    std::vector<float> right;
                    for (int k = 0; k < kRun; ++k) {
                        if (k >= played) {
                            run->slot[OscState::kParamFine] = fines[size_t(k)];
                            run->slotParams.changedMask |= uint64_t(1) << OscState::kParamFine;
                            const auto left = run->render(1, &right);
                            std::copy(left.begin(), left.end(), pairs.begin() + 4 * k);
                            std::copy(right.begin(), right.end(), pairs.begin() + 4 * k + 2);
                            right.clear();
                        }
                        reference->slot[OscState::kParamFine] = fines[size_t(k)];
                        reference->slotParams.changedMask |= uint64_t(1) << OscState::kParamFine;
                        std::vector<float> referenceRight;
                        const auto referenceLeft = reference->render(1, &referenceRight);
                        const std::array<float, 4> expected{referenceLeft[0], referenceLeft[1],
                                                            referenceRight[0], referenceRight[1]};
                        for (int j = 0; j < 4; ++j)
                            ASSERT_EQ(pairs[size_t(4 * k + j)], expected[size_t(j)])
                                << "at " << n + k << " (run played " << played << ")";
                    }
                }
                EXPECT_GT(whole, 0);
                if (depth > 0.1)
                    EXPECT_GT(cut, 0) << "a level change ended some runs";
            }
}

TEST(WTOsc, GrowingUnisonCopiesVoiceZeroWithNewPhases)
{
    WTOscFixture f;
    f.table[WTOscState::kParamRandomPhase] = 1.0;
    f.setWarp(0, warp::kDistTube, 0.7);
    f.start(300.0);
    f.render(10);
    EXPECT_EQ(f.osc->unisonCount(), 1);
    f.setUnison(16);
    f.render(1);
    EXPECT_EQ(f.osc->unisonCount(), 16);
    const WTUnisonVoice& first = f.osc->unisonVoice(0);
    for (int i = 1; i < 16; ++i) {
        const WTUnisonVoice& v = f.osc->unisonVoice(i);
        EXPECT_EQ(v.mode1, first.mode1) << i;
        EXPECT_EQ(v.currentFrame, first.currentFrame);
        EXPECT_NE(v.phase, first.phase) << i;
        EXPECT_GT(v.step, 0.0);
    }
    // Out-of-range plain counts are held to 1..16.
    f.module.param(OscState::kParamUnison).plain = 40.0;
    f.slotParams.changedMask |= uint64_t(1) << OscState::kParamUnison;
    f.render(1);
    EXPECT_EQ(f.osc->unisonCount(), 16);
    f.module.param(OscState::kParamUnison).plain = 0.0;
    f.slotParams.changedMask |= uint64_t(1) << OscState::kParamUnison;
    f.render(1);
    EXPECT_EQ(f.osc->unisonCount(), 1);
}

TEST(WTOsc, BadValuesAndShrinkingTablesStaySilentOrBounded)
{
    WTOscFixture f;
    f.setFrames({WTOscFixture::saw(), WTOscFixture::sine(), WTOscFixture::sine(5), WTOscFixture::saw()});
    f.setUnison(16);
    f.table[WTOscState::kParamTablePos] = 1.0;
    f.setWarp(0, warp::kBendPos, 0.9);
    f.setWarp(1, warp::kSelfPD, 1.0);
    f.start(20000.0);
    f.render(100);
    // NaN and infinite automation, extreme pitches, a table cut to one frame mid-note.
    f.slot[OscState::kParamDetune] = std::nan("");
    f.slot[OscState::kParamOctave] = std::numeric_limits<double>::infinity();
    f.table[WTOscState::kParamTablePos] = std::nan("");
    f.table[WTOscState::kParamWarp] = -std::numeric_limits<double>::infinity();
    f.table[WTOscState::kParamInitialPhase] = std::nan("");
    f.osc->tableParams().changedMask = ~uint64_t(0);
    f.slotParams.changedMask = ~uint64_t(0);
    f.module.wavetable()->table().setFrameCount(1);
    f.setFrequency(1e9);
    for (float s : f.render(500))
        ASSERT_TRUE(std::isfinite(s) && std::fabs(s) < 10.0f);
    f.setFrequency(-1e9);
    for (float s : f.render(100))
        ASSERT_TRUE(std::isfinite(s));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f.osc->unisonVoice(i).currentFrame, 0);
}

TEST(WTOsc, PhaseStartMemoryAndLegato)
{
    WTOscFixture f;
    f.table[WTOscState::kParamInitialPhase] = 0.25;
    f.start(100.0);
    EXPECT_DOUBLE_EQ(f.osc->unisonVoice(0).phase, 0.25);
    // Stored phases in the contiguous mode: the next note starts where the last one stopped.
    f.module.wavetable()->setParamNormalized(WTOscState::kParamPhaseMemory, 0.5, 1);
    ASSERT_EQ(f.module.wavetable()->phaseMemoryMode(), WTOscState::kPhaseMemoryContiguous);
    f.render(37);
    f.osc->storeUnisonPhases(false);
    const double stopped = f.osc->unisonVoice(0).phase;
    f.start(100.0);
    EXPECT_NEAR(f.osc->unisonVoice(0).phase, stopped, 1e-12);
    // Wrap Phase: a phase above one cycle is wrapped; without it the value is clamped.
    f.table[WTOscState::kParamWrapPhase] = 1.0;
    f.table[WTOscState::kParamInitialPhase] = 1.25;
    EXPECT_DOUBLE_EQ(f.osc->framePosition(true), 0.25);
    EXPECT_DOUBLE_EQ(f.osc->framePosition(false), 1.25);
    f.table[WTOscState::kParamWrapPhase] = 0.0;
    EXPECT_DOUBLE_EQ(f.osc->framePosition(true), 1.0);
    // New random phases on refresh with flag 8.
    f.table[WTOscState::kParamRandomPhase] = 1.0;
    f.table[WTOscState::kParamInitialPhase] = 0.0;
    f.osc->refresh(60, 0.375f, WTOsc::kRefreshNewPhases);
    EXPECT_DOUBLE_EQ(f.osc->unisonVoice(0).phase, 0.375);
}

TEST(WTOsc, AStartWritesItsVoicesWhenFirstNeeded)
{
    // A start without stored phases draws its random phases at once and writes the voices only
    // when something first needs them (a slot switched off may never play): a start left unplayed
    // and replaced by the next plays as one whose voices were written; stored phases are those of
    // the start; the ratio mode's first render takes the followed pitch.
    const auto twoStarts = [](bool readBetween) {
        auto f = std::make_unique<WTOscFixture>(2);
        f->setFrames({WTOscFixture::saw(), WTOscFixture::sine(3), WTOscFixture::sine(9)});
        f->setUnison(7);
        f->table[WTOscState::kParamRandomPhase] = 0.8;
        f->table[WTOscState::kParamTablePos] = 0.9;
        f->start(200.0);
        f->render(50);
        f->start(250.0);
        if (readBetween)
            (void)f->osc->unisonVoice(3);
        f->table[WTOscState::kParamTablePos] = 0.1;
        f->start(300.0);
        return f;
    };
    auto written = twoStarts(true);
    auto replaced = twoStarts(false);
    replaced->osc->storeUnisonPhases(true);
    for (int32_t i = 0; i < Oscillator::kMaxUnison; ++i)
        EXPECT_NEAR(double(replaced->module.wavetable()->storedPhase(i)) / double(WTOscState::kPhaseUnit),
                    replaced->osc->unisonVoice(i).phase, 1e-12)
            << i;
    EXPECT_EQ(written->render(300), replaced->render(300));

    WTOscFixture f{2};
    WTOscFixture followed{2};
    followed.module.setParamNormalized(OscState::kParamEnable, 1.0, 1);
    f.links.modules[1] = &followed.module;
    f.links.oscillators[1] = followed.osc.get();
    f.slot[OscState::kParamPitchSource] =
        plainToNormalized(1.0, f.module.param(OscState::kParamPitchSource).spec);
    f.slot[OscState::kParamPitchMode] = 1.0;
    followed.start(300.0);
    followed.render(1);
    f.start(97.0);
    f.render(1);
    const double first = f.osc->unisonVoice(0).baseStep;
    followed.render(1);
    f.render(1);
    EXPECT_GT(first * 88200.0, 100.0);
    EXPECT_EQ(first, f.osc->unisonVoice(0).baseStep);
}

TEST(WTOsc, UnisonPositionOffsets)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(WTOsc::unisonPositionOffset(i, 0.4f, 0.5f), 0.4f);
    EXPECT_FLOAT_EQ(WTOsc::unisonPositionOffset(1, 0.6f, 1.0f), 0.1f);
    EXPECT_FLOAT_EQ(WTOsc::unisonPositionOffset(2, 0.6f, 1.0f), 0.85f);
    EXPECT_EQ(WTOsc::unisonPositionOffset(1, 0.2f, 1.0f), 0.0f);
}

TEST(WTOsc, Avx2AndBaselinePathsAgree)
{
    if (detectedCpuPath() != CpuPath::Avx2)
        GTEST_SKIP() << "no AVX2 on this processor";
    struct Case
    {
        int mode;
        // The folds amplify by up to 2000: a small amount keeps the comparison fair.
        double amount;
    };
    const Case cases[] = {{warp::kNoWarp, 0.6},       {warp::kSync, 0.6},      {warp::kBendPosNeg, 0.6},
                          {warp::kEvenOdd, 0.6},      {warp::kFilterLPF, 0.6}, {warp::kDistSinFold, 0.1},
                          {warp::kDistSoftClip, 0.6}, {warp::kSelfPD, 0.6},    {warp::kPWM, 0.6}};
    for (const Case& c : cases) {
        const int mode = c.mode;
        WTOscFixture a(2), b(2);
        for (WTOscFixture* f : {&a, &b}) {
            f->setFrames({WTOscFixture::saw(), WTOscFixture::sine(7)});
            f->setUnison(8);
            f->table[WTOscState::kParamTablePos] = 0.6;
            f->setWarp(0, mode, c.amount, 0.4);
        }
        a.osc->setCpuPath(CpuPath::Baseline);
        b.osc->setCpuPath(CpuPath::Avx2);
        a.start(1234.0);
        b.start(1234.0);
        const auto x = a.render(2000);
        const auto y = b.render(2000);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(x[i], y[i], 1e-5f * std::max(1.0f, std::fabs(x[i]))) << mode << " " << i;
    }
}

// Spectra: a windowed transform in double precision.
std::vector<double> magnitudeDb(const std::vector<float>& signal, int n)
{
    std::vector<std::complex<double>> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * M_PI * i / n;
        // Periodic four-term Blackman-Harris window.
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        x[size_t(i)] = signal[signal.size() - size_t(n) + size_t(i)] * w;
    }
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[size_t(i)], x[size_t(j)]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / len);
        for (int i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (int k = 0; k < len / 2; ++k) {
                const auto u = x[size_t(i + k)], v = x[size_t(i + k + len / 2)] * wk;
                x[size_t(i + k)] = u + v;
                x[size_t(i + k + len / 2)] = u - v;
                wk *= w;
            }
        }
    }
    std::vector<double> db(size_t(n / 2));
    for (int k = 0; k < n / 2; ++k)
        db[size_t(k)] = 20.0 * std::log10(std::abs(x[size_t(k)]) + 1e-30);
    return db;
}

struct SpectrumResult
{
    double peakHz;
    double spuriousDb;  // strongest component outside the harmonics, relative to the fundamental
};

// Renders a table at a frequency and finds the fundamental (parabolic peak of the dB spectrum) and
// the strongest bin below half the host rate that lies farther than 6 bins from every harmonic.
SpectrumResult analyse(const std::vector<float>& frame, double rate, int factor, double hz)
{
    constexpr int kN = 16384;
    WTOscFixture f(factor, float(rate));
    f.setFrames({frame});
    f.start(hz);
    const int subSamples = f.subSamples();
    const auto out = f.render(kN / subSamples + 2048 / subSamples);
    const double outRate = rate * subSamples;
    const auto db = magnitudeDb(out, kN);
    const double bin = outRate / kN;
    const int k0 = int(std::lround(hz / bin));
    int peak = k0;
    for (int k = std::max(1, k0 - 4); k <= k0 + 4; ++k)
        if (db[size_t(k)] > db[size_t(peak)])
            peak = k;
    const double a = db[size_t(peak - 1)], b = db[size_t(peak)], c = db[size_t(peak + 1)];
    const double delta = 0.5 * (a - c) / (a - 2 * b + c);
    SpectrumResult r{(peak + delta) * bin, -300.0};
    const double limit = rate * 0.5;  // the band the voice hands on
    for (int k = 8; k < kN / 2 && k * bin < limit; ++k) {
        const double harmonic = k * bin / hz;
        if (std::fabs(harmonic - std::round(harmonic)) * hz < 6.0 * bin)
            continue;
        r.spuriousDb = std::max(r.spuriousDb, db[size_t(k)] - b);
    }
    return r;
}

TEST(WTOscSpectrum, SineIsInTuneAndClean)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int factor : {1, 2, 4}) {
            const double hz = 440.0 * std::exp2(3.0 / 12.0);
            const SpectrumResult r = analyse(WTOscFixture::sine(), rate, factor, hz);
            EXPECT_LT(std::fabs(1200.0 * std::log2(r.peakHz / hz)), 1.0) << rate << " x" << factor;
            EXPECT_LT(r.spuriousDb, -90.0) << rate << " x" << factor;
        }
}

TEST(WTOscSpectrum, SawAliasingPerFactor)
{
    // The strongest non-harmonic component of a saw from C1 to C8, tabled for the record.
    for (int factor : {1, 2, 4}) {
        std::string line = "factor " + std::to_string(factor) + ":";
        for (int octave = 1; octave <= 8; ++octave) {
            const double hz = 32.70319566257483 * std::exp2(octave - 1);
            const SpectrumResult r = analyse(WTOscFixture::saw(), 44100.0, factor, hz);
            char text[32];
            std::snprintf(text, sizeof text, " C%d %.1f dB", octave, r.spuriousDb);
            line += text;
            EXPECT_LT(std::fabs(1200.0 * std::log2(r.peakHz / hz)), 1.0) << factor << " C" << octave;
            EXPECT_LT(r.spuriousDb, -20.0) << factor << " C" << octave;
        }
        std::printf("%s\n", line.c_str());
    }
}

// Non-harmonic power below 20 kHz against the whole output's, in dB: the slot's output at twice
// the host rate through a 65,536-point Blackman-Harris transform, the bins within 6 of a harmonic
// of `hz` counted as harmonic.
double nonHarmonicDb(const std::vector<float>& out, double outRate, double hz)
{
    constexpr int kN = 65536;
    const std::vector<double> db = magnitudeDb(out, kN);
    const double bin = outRate / kN;
    double other = 0.0, whole = 0.0;
    for (int k = 8; k < kN / 2; ++k) {
        const double power = std::pow(10.0, db[size_t(k)] / 10.0);
        const double h = k * bin / hz;
        if (k * bin < 20000.0 && std::fabs(h - std::round(h)) * hz >= 6.0 * bin)
            other += power;
        whole += power;
    }
    return 10.0 * std::log10(other / whole);
}

// Warped saws from C2 to C8 at High (2x) and Ultra (4x) at 48 kHz: the non-harmonic power each
// leaves below 20 kHz, tabled for the record. A sync's resets are band-limited where they fall
// between sub-samples, with or without its edge window and with a phase warp after it, and a Bend
// reads the levels its local rate asks for: at most -50 dB at High and -60 dB at Ultra up to C7
// (a hard reset gave -34 to -16 dB at High, a Bend read at the unbent step's level -35 dB).
TEST(WTOscSpectrum, WarpedSawAliasingPerFactor)
{
    struct Warp
    {
        const char* name;
        int mode;
        double amount;
        double second;
        int mode2;
        double amount2;
        bool bounded;
    };
    for (const Warp w : {Warp{"sync 50%", warp::kSync, 0.5, 0.0, warp::kNoWarp, 0.0, true},
                         Warp{"sync 50% var 10%", warp::kSync, 0.5, 0.1, warp::kNoWarp, 0.0, true},
                         Warp{"sync 50%, bend+ 50% 2", warp::kSync, 0.5, 0.0, warp::kBendPos, 0.5, true},
                         Warp{"bend+ 50%", warp::kBendPos, 0.5, 0.0, warp::kNoWarp, 0.0, true},
                         Warp{"bend- 50%", warp::kBendNeg, 0.5, 0.0, warp::kNoWarp, 0.0, true}})
        for (int factor : {2, 4}) {
            std::string line = std::string(w.name) + (factor == 2 ? " High:" : " Ultra:");
            for (int key = 36; key <= 108; key += 12) {
                const double hz = 440.0 * std::exp2((key - 69) / 12.0);
                WTOscFixture f(factor, 48000.0f);
                f.setFrames({WTOscFixture::saw()});
                f.setWarp(0, w.mode, w.amount, w.second);
                if (w.mode2 != warp::kNoWarp)
                    f.setWarp(1, w.mode2, w.amount2);
                f.start(hz);
                f.render(4096);
                const double db = nonHarmonicDb(f.render(65536 / f.subSamples()), 96000.0, hz);
                char text[32];
                std::snprintf(text, sizeof text, " %d %.1f dB", key, db);
                line += text;
                if (w.bounded && key <= 96) {
                    EXPECT_LT(db, factor == 2 ? -50.0 : -60.0) << w.name << " x" << factor << " key " << key;
                }
            }
            std::printf("%s\n", line.c_str());
        }
}

}  // namespace
