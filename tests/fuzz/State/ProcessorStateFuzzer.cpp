// Feeds arbitrary bytes to the processor's setState: a state loads whole or is refused, and a
// refused one leaves the sound exactly as it was (the next getState payload is unchanged).

#include "tests/support/TempHome.h"

#include "sdk/vst3/memorystream.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/NorvaDSP.h"

namespace {

nlohmann::json payloadOf(NorvaDSP& dsp)
{
    auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
    if (dsp.getState(stream.get()) != vst3::kResultOk)
        __builtin_trap();  // the sound must always be writable
    nlohmann::json payload;
    if (!VellJson::decompress(payload, stream->bytes().data(), stream->bytes().size()))
        __builtin_trap();
    return payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const testsupport::TempHome home;
    static auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    const nlohmann::json before = payloadOf(*dsp);
    auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(data, size));
    const vst3::tresult result = dsp->setState(stream.get());
    // The alerts of refused states go out with the poll answer.
    dsp->answerPollForMessages();
    if (result != vst3::kResultOk && payloadOf(*dsp) != before)
        __builtin_trap();
    return 0;
}
