// Feeds arbitrary bytes to the controller's setState and setComponentState (the first byte picks
// which): a state loads whole or is refused, a refused one leaves the controller's state exactly
// as it was, and nothing may crash, leak or throw into the host.

#include "tests/support/TempHome.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/memorystream.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/State/VellJson.h"

namespace {

nlohmann::json payloadOf(NorvaController& controller)
{
    auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
    if (controller.getState(stream.get()) != vst3::kResultOk)
        __builtin_trap();  // the controller's state must always be writable
    nlohmann::json payload;
    if (!VellJson::decompress(payload, stream->bytes().data(), stream->bytes().size()))
        __builtin_trap();
    return payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const testsupport::TempHome home;
    static auto host = vst3::IPtr<vst3::hosting::HostApplication>::adopt(
        new vst3::hosting::HostApplication("Norva Fuzz Host"));
    static auto controller = [] {
        auto made = vst3::IPtr<NorvaController>::adopt(new NorvaController(false));
        made->initialize(host->unknown());
        return made;
    }();
    if (size == 0)
        return 0;
    const bool component = (data[0] & 1) != 0;
    const nlohmann::json before = payloadOf(*controller);
    auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(data + 1, size - 1));
    const vst3::tresult result =
        component ? controller->setComponentState(stream.get()) : controller->setState(stream.get());
    if (result != vst3::kResultOk && result != vst3::kResultFalse)
        __builtin_trap();
    if (result != vst3::kResultOk && payloadOf(*controller) != before)
        __builtin_trap();
    return 0;
}
