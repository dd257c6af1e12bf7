/*
 * Turns a filter type number into a newly allocated model. makeFilterModel hands the number to
 * makeModel, which picks one of five helpers by range, and the helper derives the class and its
 * constructor arguments from the number's place in a run of neighbouring types. The caller owns
 * the result, whose coefficients have already been set once. The runs must stay in step with the
 * rows of FilterTypeInfo.cpp, because a row's position there is the type, and with the range in
 * filterTypeHasModel.
 */
#include "FilterModelFactory.h"

#include "VellFilterAddBass.h"
#include "VellFilterAllpassChain.h"
#include "VellFilterBandReject.h"
#include "VellFilterButterworth.h"
#include "VellFilterComb.h"
#include "VellFilterCombBank.h"
#include "VellFilterDJMixer.h"
#include "VellFilterDualSection.h"
#include "VellFilterEqualizer.h"
#include "VellFilterExp.h"
#include "VellFilterFlangePhaser.h"
#include "VellFilterFormant.h"
#include "VellFilterLadder.h"
#include "VellFilterMorph.h"
#include "VellFilterPZ.h"
#include "VellFilterPhaser.h"
#include "VellFilterResonantBand.h"
#include "VellFilterReverb.h"
#include "VellFilterRingMod.h"
#include "VellFilterSampleHold.h"
#include "VellFilterSEM.h"
#include "VellFilterScream.h"
#include "VellFilterWasp.h"

namespace {

// The two standard types (first, second) of each two-section type from 18 on.
constexpr int kDualSections[13][2] = {{4, 8},  {5, 9},   {5, 12},  {5, 14},  {5, 16},  {9, 12}, {9, 14},
                                      {9, 16}, {12, 14}, {12, 16}, {14, 14}, {14, 16}, {16, 16}};

// Within each run the offset gives a constructor number that starts at 1: type 6 makes
// VellFilterButterworth(3, false), type 10 the same 3 with true, and type 15 a Peak with 2.
std::unique_ptr<VellFilterBase> makeStandardModel(int type)
{
    using Band = VellFilterResonantBand::Kind;
    if (type >= 0 && type <= 3)
        return std::make_unique<VellFilterLadder>(type + 1);
    if (type >= 4 && type <= 7)
        return std::make_unique<VellFilterButterworth>(type - 3, false);
    if (type >= 8 && type <= 11)
        return std::make_unique<VellFilterButterworth>(type - 7, true);
    if (type == 12 || type == 13)
        return std::make_unique<VellFilterResonantBand>(Band::BandPass, type - 11);
    if (type == 14 || type == 15)
        return std::make_unique<VellFilterResonantBand>(Band::Peak, type - 13);
    if (type == 16 || type == 17)
        return std::make_unique<VellFilterResonantBand>(Band::Notch, type - 15);
    return nullptr;
}

std::unique_ptr<VellFilterBase> makeMultiModel(int type)
{
    using S = VellFilterMorph::Shape;
    // Type 23 reads row 5, {9, 12}, so its sections are standard types 9 and 12. The range test
    // also keeps the index inside the 13 rows.
    if (type >= 18 && type <= 30)
        return std::make_unique<VellFilterDualSection>(kDualSections[type - 18][0],
                                                       kDualSections[type - 18][1]);
    constexpr S kMorphs[4][3] = {{S::Low, S::Band, S::High},
                                 {S::Low, S::Peak, S::High},
                                 {S::Low, S::Notch, S::High},
                                 {S::Band, S::Peak, S::Notch}};
    if (type >= 31 && type <= 38) {
        // Two neighbouring types share a row and differ in the last argument: type 36 has offset
        // 5, so it takes row 5 / 2 = 2 (Low, Notch, High) and 1 + 5 % 2 = 2.
        const S* m = kMorphs[(type - 31) / 2];
        return std::make_unique<VellFilterMorph>(m[0], m[1], m[2], 1 + (type - 31) % 2);
    }
    return nullptr;
}

std::unique_ptr<VellFilterBase> makeFlangeModel(int type)
{
    using Comb = VellFilterComb;
    using K = filters::LoopFilterKind;
    constexpr Comb::Loop kLoops[4] = {Comb::Loop::None, Comb::Loop::Low, Comb::Loop::High,
                                      Comb::Loop::LowHigh};
    // Each run in this function starts at an odd number, so one parity test serves them all: odd
    // types are positive, even ones are not. A run starting at an even number would get its signs
    // swapped.
    const bool positive = (type - 39) % 2 == 0;
    if (type >= 39 && type <= 46)
        return std::make_unique<Comb>(Comb::Structure::Feedback, positive, kLoops[(type - 39) / 2]);
    if (type >= 47 && type <= 54)
        return std::make_unique<Comb>(Comb::Structure::Flange, positive, kLoops[(type - 47) / 2]);
    // The first design number grows by 2 for each pair of types. Type 60 has offset 5, and 5 / 2
    // rounds down to 2, which gives 2 + 2 * 2 = 6 with positive false.
    if (type >= 55 && type <= 62)
        return std::make_unique<VellFilterPhaser>(
            VellFilterPhaser::Design{2 + 2 * ((type - 55) / 2), positive});
    constexpr K kPhaserLoops[3] = {K::Low, K::High, K::LowHigh};
    // Here the first number stays at 8 and the pair picks the loop filter: type 66 has offset 3,
    // so it takes entry 1, High.
    if (type >= 63 && type <= 68)
        return std::make_unique<VellFilterPhaser>(
            VellFilterPhaser::Design{8, positive, kPhaserLoops[(type - 63) / 2]});
    if (type == 69 || type == 70)
        return std::make_unique<VellFilterFlangePhaser>(positive);
    return nullptr;
}

std::unique_ptr<VellFilterBase> makeMiscModel(int type)
{
    using Eq = VellFilterEqualizer::Shape;
    using Comb = VellFilterComb;
    constexpr Eq kEqualizers[5] = {Eq::LowShelf6, Eq::LowShelf12, Eq::Bell, Eq::HighShelf6, Eq::HighShelf12};
    if (type >= 71 && type <= 75)
        return std::make_unique<VellFilterEqualizer>(kEqualizers[type - 71]);
    constexpr VellFilterFormant::Voice kVoices[3] = {VellFilterFormant::Voice::MaleToFemale,
                                                     VellFilterFormant::Voice::FemaleToChild,
                                                     VellFilterFormant::Voice::FemaleShifted};
    if (type >= 86 && type <= 88)
        return std::make_unique<VellFilterFormant>(kVoices[type - 86]);
    // Parity picks the loop and the half of the run picks the last argument: 90 is SoftLow with 1,
    // 91 SoftBand with 1, 92 SoftLow with 2 and 93 SoftBand with 2.
    if (type >= 90 && type <= 93)
        return std::make_unique<Comb>(Comb::Structure::Feedback, true,
                                      type % 2 == 0 ? Comb::Loop::SoftLow : Comb::Loop::SoftBand,
                                      type <= 91 ? 1 : 2);
    // The runs 71..75, 86..88 and 90..93 have returned by now, so they have no case here.
    switch (type) {
    case 76:
    case 77:
        return std::make_unique<VellFilterRingMod>(type == 77);
    case 78:
    case 79:
        return std::make_unique<VellFilterSampleHold>(type == 79);
    case 80:
        return std::make_unique<VellFilterCombBank>();
    case 81:
        return std::make_unique<VellFilterAllpassChain>();
    case 82:
        return std::make_unique<VellFilterReverb>();
    case 83:
        return std::make_unique<VellFilterScream>(VellFilterScream::Output::Band);
    case 84:
        return std::make_unique<VellFilterSEM>();
    case 85:
        return std::make_unique<VellFilterAddBass>();
    case 89:
        return std::make_unique<VellFilterBandReject>();
    case 94:
        return std::make_unique<VellFilterScream>(VellFilterScream::Output::ThreeStageLow);
    case 95:
        return std::make_unique<VellFilterScream>(VellFilterScream::Output::ThreeStageBand);
    default:
        return nullptr;
    }
}

std::unique_ptr<VellFilterBase> makeN2Model(int type)
{
    using Voicing = VellFilterLadder::Voicing;
    constexpr Voicing kLadders[4] = {Voicing::Transistor, Voicing::Acid, Voicing::Tap, Voicing::Dirty};
    // All four pass 4, the number type 3 also gets, and differ only in the voicing: type 101 takes
    // entry 2, Tap.
    if (type >= 99 && type <= 102)
        return std::make_unique<VellFilterLadder>(4, kLadders[type - 99]);
    switch (type) {
    case 96:
        return std::make_unique<VellFilterWasp>();
    case 97:
        return std::make_unique<VellFilterDJMixer>();
    case 98:
        return std::make_unique<VellFilterPhaser>(
            VellFilterPhaser::Design{8, true, filters::LoopFilterKind::None, false, false});
    case 103:
        return std::make_unique<VellFilterPZ>();
    // Passes the same three arguments as type 41 gets from makeFlangeModel.
    case 104:
        return std::make_unique<VellFilterComb>(VellFilterComb::Structure::Feedback, true,
                                                VellFilterComb::Loop::Low);
    case 105:
    case 106:
        return std::make_unique<VellFilterExp>(type == 106);
    default:
        return nullptr;
    }
}

// Tests only upper bounds, in rising order, so each range begins where the one before it ended. A
// type above 106 falls through to makeN2Model, whose default case gives nullptr.
std::unique_ptr<VellFilterBase> makeModel(int type)
{
    if (type < 0)
        return nullptr;
    if (type <= 17)
        return makeStandardModel(type);
    if (type <= 38)
        return makeMultiModel(type);
    if (type <= 70)
        return makeFlangeModel(type);
    if (type <= 95)
        return makeMiscModel(type);
    return makeN2Model(type);
}

}  // namespace

bool filterTypeHasModel(int type)
{
    // VellFilter::prepareType uses the new models without a null check, so a number may be inside
    // this range only if a helper makes a model for it.
    return type >= 0 && type <= 106;
}

std::unique_ptr<VellFilterBase> makeFilterModel(int type)
{
    auto model = makeModel(type);
    // A number without a model skips the setup and comes back as nullptr. For the others the
    // settings carry only the type, and everything else keeps the FilterSettings defaults.
    if (model) {
        FilterSettings settings;
        settings.type = type;
        model->setCoefficients(settings);
    }
    return model;
}
