// Loads a VST3 bundle through its exports and prints its factory, classes and, for each
// processor, its buses and controller class. Usage: vst3_probe <bundle.vst3> [--indices N]
// (--indices inspects N class indices even when countClasses reports fewer).
#include "sdk/vst3/funknown.h"
#include "sdk/vst3/ivstaudioprocessor.h"
#include "sdk/vst3/ivstcomponent.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/stringconvert.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hosting/vst3module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vst3;

namespace {

// Factory strings sit in fixed-size char arrays that may be filled to the end without a
// terminator. strnlen stops at the first zero or at size, so the size passed must be the length of
// the array: 64 for a vendor, 256 for a URL.
std::string field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

// Walks the four pairs of media type and direction. A bus that refuses its info is skipped without
// stopping the walk, so the printed index stays the component's own bus index. inspectProcessor
// calls this between initialize and terminate.
void printBuses(IComponent* component)
{
    for (MediaType type : {kAudio, kEvent})
        for (BusDirection dir : {kInput, kOutput})
            for (int32 i = 0; i < component->getBusCount(type, dir); ++i) {
                BusInfo info{};
                if (component->getBusInfo(type, dir, i, info) != kResultOk)
                    continue;
                std::printf("    bus %s %s %d: \"%s\" channels=%d type=%s flags=%u\n",
                            type == kAudio ? "audio" : "event", dir == kInput ? "in" : "out", i,
                            utf16ToUtf8(info.name, 128).c_str(), info.channelCount,
                            info.busType == kMain ? "main" : "aux", info.flags);
            }
}

// Takes one class through the component life cycle: create, initialize, query, terminate, release.
// terminate runs only after a successful initialize, while release runs either way because the
// instance was created.
void inspectProcessor(IPluginFactory* factory, const PClassInfo& info, vst3::hosting::HostApplication* host)
{
    void* obj = nullptr;
    if (factory->createInstance(info.cid, IComponent::iid.data(), &obj) != kResultOk || !obj) {
        std::printf("    created: no\n");
        return;
    }
    auto* component = static_cast<IComponent*>(obj);
    std::printf("    created: yes\n");
    const tresult init = component->initialize(host->unknown());
    std::printf("    initialize: %s\n", init == kResultOk ? "ok" : "failed");
    if (init == kResultOk) {
        TUID controller{};
        if (component->getControllerClassId(controller) == kResultOk)
            std::printf("    controller: %s\n", FUID::fromTUID(controller).toString().c_str());
        void* processor = nullptr;
        // A successful queryInterface adds a reference. The probe needs just the answer, so it
        // gives the reference back at once; the component stays alive through its own.
        if (component->queryInterface(IAudioProcessor::iid.data(), &processor) == kResultOk) {
            std::printf("    audio processor: yes\n");
            static_cast<IAudioProcessor*>(processor)->release();
        }
        printBuses(component);
        component->terminate();
    }
    component->release();
}

// The same life cycle for a class asked for as an IEditController. main sends here whatever is not
// in the audio effect category, so a class of some other kind that refuses this interface prints
// "created: no".
void inspectController(IPluginFactory* factory, const PClassInfo& info, vst3::hosting::HostApplication* host)
{
    void* obj = nullptr;
    if (factory->createInstance(info.cid, IEditController::iid.data(), &obj) != kResultOk || !obj) {
        std::printf("    created: no\n");
        return;
    }
    auto* controller = static_cast<IEditController*>(obj);
    std::printf("    created: yes\n");
    const tresult init = controller->initialize(host->unknown());
    std::printf("    initialize: %s\n", init == kResultOk ? "ok" : "failed");
    if (init == kResultOk) {
        std::printf("    parameters: %d\n", controller->getParameterCount());
        controller->terminate();
    }
    controller->release();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <bundle.vst3> [--indices N]\n", argv[0]);
        return 2;
    }
    // -1 means that no count was given and countClasses decides. The scan stops one short of the
    // end so that argv[i + 1] exists; a trailing --indices without a number is therefore ignored,
    // and the last of several wins.
    int indices = -1;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--indices") == 0)
            indices = std::atoi(argv[i + 1]);

    vst3::hosting::Vst3Module module(argv[1]);
    if (!module.isLoaded()) {
        std::fprintf(stderr, "error: %s\n", module.error().c_str());
        return 1;
    }
    IPluginFactory* factory = module.factory();
    PFactoryInfo fi{};
    factory->getFactoryInfo(&fi);
    std::printf("module: %s\n", module.libraryPath().c_str());
    std::printf("factory: vendor=\"%s\" url=\"%s\" email=\"%s\" flags=%d\n", field(fi.vendor, 64).c_str(),
                field(fi.url, 256).c_str(), field(fi.email, 128).c_str(), fi.flags);
    const int32 count = factory->countClasses();
    std::printf("countClasses: %d\n", count);

    IPluginFactory2* factory2 = nullptr;
    // The second factory interface is optional. The pointer starts as null and is tested before
    // each use, so a factory without it merely loses the extra line for each class.
    factory->queryInterface(IPluginFactory2::iid.data(), reinterpret_cast<void**>(&factory2));
    // The host object is reference counted: it is handed to each initialize call and ends with
    // release below, not with delete.
    auto* host = new vst3::hosting::HostApplication("Norva Test Host");
    for (int32 index = 0; index < (indices >= 0 ? indices : count); ++index) {
        PClassInfo info{};
        // An index without a class prints "none" and the loop goes on, which lets --indices look
        // past gaps and beyond the reported count.
        if (factory->getClassInfo(index, &info) != kResultOk) {
            std::printf("class %d: none\n", index);
            continue;
        }
        std::printf("class %d: cid=%s category=\"%s\" name=\"%s\" cardinality=%d\n", index,
                    FUID::fromTUID(info.cid).toString().c_str(), field(info.category, 32).c_str(),
                    field(info.name, 64).c_str(), info.cardinality);
        PClassInfo2 info2{};
        if (factory2 && factory2->getClassInfo2(index, &info2) == kResultOk)
            std::printf(
                "    subCategories=\"%s\" vendor=\"%s\" version=\"%s\" sdkVersion=\"%s\" classFlags=%u\n",
                field(info2.subCategories, 128).c_str(), field(info2.vendor, 64).c_str(),
                field(info2.version, 64).c_str(), field(info2.sdkVersion, 64).c_str(), info2.classFlags);
        // The bound of 32 is the size of the category array, so the comparison stays inside it
        // even without a terminator.
        if (std::strncmp(info.category, kVstAudioEffectClass, 32) == 0)
            inspectProcessor(factory, info, host);
        else
            inspectController(factory, info, host);
    }
    // Both releases come before the return, which destroys module. Releasing factory2 runs code
    // from the bundle's library, so the library must still be loaded here.
    host->release();
    if (factory2)
        factory2->release();
    return 0;
}
