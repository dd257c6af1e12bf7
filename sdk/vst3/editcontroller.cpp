#include "sdk/vst3/editcontroller.h"

namespace vst3 {

tresult EditController::initialize(FUnknown* context)
{
    return initializeBase(context);
}

tresult EditController::terminate()
{
    componentHandler_.reset();
    return terminateBase();
}

tresult EditController::setComponentState(IBStream* /*state*/)
{
    return kNotImplemented;
}

tresult EditController::setState(IBStream* /*state*/)
{
    return kNotImplemented;
}

tresult EditController::getState(IBStream* /*state*/)
{
    return kNotImplemented;
}

int32 EditController::getParameterCount()
{
    return 0;
}

tresult EditController::getParameterInfo(int32 /*paramIndex*/, ParameterInfo& /*info*/)
{
    return kResultFalse;
}

tresult EditController::getParamStringByValue(ParamID /*id*/, ParamValue /*valueNormalized*/,
                                              String128 /*string*/)
{
    return kResultFalse;
}

tresult EditController::getParamValueByString(ParamID /*id*/, TChar* /*string*/,
                                              ParamValue& /*valueNormalized*/)
{
    return kResultFalse;
}

ParamValue EditController::normalizedParamToPlain(ParamID /*id*/, ParamValue valueNormalized)
{
    return valueNormalized;
}

ParamValue EditController::plainParamToNormalized(ParamID /*id*/, ParamValue plainValue)
{
    return plainValue;
}

ParamValue EditController::getParamNormalized(ParamID /*id*/)
{
    return 0.0;
}

tresult EditController::setParamNormalized(ParamID /*id*/, ParamValue /*value*/)
{
    return kResultFalse;
}

tresult EditController::setComponentHandler(IComponentHandler* handler)
{
    if (componentHandler_.get() == handler)
        return kResultTrue;
    componentHandler_ = IPtr<IComponentHandler>::share(handler);
    return kResultTrue;
}

IPlugView* EditController::createView(FIDString /*name*/)
{
    return nullptr;
}

tresult EditController::connect(IConnectionPoint* other)
{
    return connectBase(other);
}

tresult EditController::disconnect(IConnectionPoint* other)
{
    return disconnectBase(other);
}

tresult EditController::notify(IMessage* /*message*/)
{
    return kResultFalse;
}

}  // namespace vst3
