/*
 * Answers a plug-in's host queries with a name and turns down each request for an object, clearing
 * the caller's pointer so it holds no stray value.
 */
#include "tests/host/TestHostApplication.h"

#include "sdk/vst3/stringconvert.h"

namespace testhost {

vst3::tresult TestHostApplication::getName(vst3::String128 name)
{
    if (!name)
        return vst3::kInvalidArgument;
    vst3::copyToUtf16Field(name_, name, 128);
    return vst3::kResultOk;
}

vst3::tresult TestHostApplication::createInstance(vst3::TUID /*cid*/, vst3::TUID /*iid*/, void** obj)
{
    if (obj)
        *obj = nullptr;
    return vst3::kResultFalse;
}

} // namespace testhost
