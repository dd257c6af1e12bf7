#include "source/Entry/N2PluginFactory.h"

#include "platform/KnownFolders.h"
#include "platform/ProcessInfo.h"
#include "resources/EmbeddedDescription.h"
#include "sdk/fft/Fft.h"
#include "sdk/vst3/ivstaudioprocessor.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/moduleinit.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/BackgroundTaskQueue.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Prefs.h"
#include "source/Core/ProductInfo.h"
#include "source/Core/SampleLoadingPool.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <cstring>
#include <memory>

using namespace vst3;

namespace {

using product::kVendor;
using product::kVendorEmail;
using product::kVendorUrl;
using product::kVersion;
constexpr const char* kHideFXPreference = "Hide FX Plug-In from FL Studio";
constexpr const char* kHiddenHostExecutable = "\\FL64.exe";

N2PluginFactory* gFactory = nullptr;

// The worker of the background queue must not outlive the module.
ModuleTerminator gStopBackgroundTasks([] { BackgroundTaskQueue::instance().stop(); });

// The wavetable transforms run on measured plans once a background thread has made them from the
// wisdom kept in the user's cache folder (measuring the first time); until then on estimated ones.
std::string fftWisdomPath()
{
    std::string folder;
    if (!getKnownFolderPath(platform::KnownFolder::Cache, folder))
        return {};
    folder += "/Vell/Norva 2";
    if (!isDirectory(folder) && !createDirectories(folder))
        return {};
    return folder + "/FFT Wisdom";
}
ModuleInitializer gArmMeasuredPlans([] {
    std::vector<std::pair<int, fft::Kind>> sizes;
    for (int n = 256; n <= 4096; n *= 2)
        sizes.emplace_back(n, fft::Kind::Real);
    fft::measureInBackground(fftWisdomPath(), std::move(sizes));
});
ModuleTerminator gStopMeasuredPlans([] { fft::stopMeasuringInBackground(); });

// The editor: the controllers' editor views show the description the module carries. The
// product's view classes enter the view factory when the first editor opens: a module loaded only
// to scan or to play never builds the factory.
ModuleInitializer gInstallEditor([] {
    NorvaController::setEditorViewFactory([](NorvaController& controller) {
        registerNorvaViewCreators();
        return createNorvaEditor(controller, embeddedDescriptionFrame());
    });
});

// The very last step of the module's exit: the sample-loading threads are stopped and joined.
constexpr uint32 kLastTerminator = 2147483647;
ModuleTerminator gStopSampleLoading([] { SampleLoadingPool::shutdown(); }, kLastTerminator);
// After everything else has stopped, the transforms' plans go with the module.
ModuleTerminator gReleaseTransforms([] { fft::releaseAllSetups(); }, kLastTerminator + 1);

FUnknown* createInstrumentProcessor(void* /*context*/)
{
    auto* processor = new NorvaDSP(false);
    processor->setControllerClass(norva_ids::kInstrumentController);
    return static_cast<IAudioProcessor*>(processor);
}

FUnknown* createFXProcessor(void* /*context*/)
{
    auto* processor = new NorvaDSP(true);
    processor->setControllerClass(norva_ids::kEffectController);
    return static_cast<IAudioProcessor*>(processor);
}

FUnknown* createInstrumentController(void* /*context*/)
{
    return static_cast<IEditController*>(new NorvaController(false));
}

FUnknown* createFXController(void* /*context*/)
{
    return static_cast<IEditController*>(new NorvaController(true));
}

PClassInfo2 classInfo(const Uid& cid, const char* category, const char* name, const char* subCategories)
{
    return makeClassInfo2(cid.data(), PClassInfo::kManyInstances, category, name, 0, subCategories, "",
                          kVersion, kVstVersionString);
}

}  // namespace

N2PluginFactory::N2PluginFactory()
    : CPluginFactory(makeFactoryInfo(kVendor, kVendorUrl, kVendorEmail, PFactoryInfo::kUnicode))
{}

N2PluginFactory::~N2PluginFactory()
{
    if (gFactory == this)
        gFactory = nullptr;
}

int32 N2PluginFactory::countClasses()
{
    return hideFX ? 2 : CPluginFactory::countClasses();
}

bool N2PluginFactory::shouldHideFX(bool preferenceOn, const char* executablePath)
{
    return preferenceOn && executablePath && std::strstr(executablePath, kHiddenHostExecutable) != nullptr;
}

void N2PluginFactory::registerClasses()
{
    static const PClassInfo2 instrumentProcessor =
        classInfo(norva_ids::kInstrumentProcessor, kVstAudioEffectClass, "Norva 2", "Instrument|Synth");
    static const PClassInfo2 instrumentController =
        classInfo(norva_ids::kInstrumentController, kVstComponentControllerClass, "Norva 2", "");
    static const PClassInfo2 effectProcessor =
        classInfo(norva_ids::kEffectProcessor, kVstAudioEffectClass, "Norva 2 FX", "Fx");
    static const PClassInfo2 effectController =
        classInfo(norva_ids::kEffectController, kVstComponentControllerClass, "Norva 2 FX", "");

    // The order is part of the interface: hiding the effect drops the last two.
    registerClass(instrumentProcessor, createInstrumentProcessor);
    registerClass(instrumentController, createInstrumentController);
    registerClass(effectProcessor, createFXProcessor);
    registerClass(effectController, createFXController);
}

IPluginFactory* N2PluginFactory::getFactory()
{
    if (gFactory) {
        gFactory->addRef();
        return gFactory;
    }
    auto factory = std::make_unique<N2PluginFactory>();
    if (Prefs::instance().getBool(kHideFXPreference)) {
        const auto path = platform::executablePath(1024);
        factory->hideFX = path && shouldHideFX(true, path->c_str());
    }
    gFactory = factory.get();
    factory->registerClasses();
    return factory.release();
}

extern "C" __attribute__((visibility("default"))) IPluginFactory* GetPluginFactory()
{
    // Nothing may throw into the host: a factory that cannot be built is reported as none.
    try {
        return N2PluginFactory::getFactory();
    } catch (...) {
        return nullptr;
    }
}
