#include "FilterModelFactory.h"

#include "VellFilterButterworth.h"
#include "VellFilterLadder.h"
#include "VellFilterResonantBand.h"

namespace {

std::unique_ptr<VellFilterBase> makeModel(int type)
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

}  // namespace

bool filterTypeHasModel(int type)
{
    return type >= 0 && type <= 17;
}

std::unique_ptr<VellFilterBase> makeFilterModel(int type)
{
    auto model = makeModel(type);
    if (model) {
        FilterSettings settings;
        settings.type = type;
        model->setCoefficients(settings);
    }
    return model;
}
