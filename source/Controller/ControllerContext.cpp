/*
 * Builds the controller's shared content record and treats its file-kind menus as one group. The
 * menus are created first, as a member, and the preset manager is then built over the presets
 * menu. forEach() is the one route by which teardown, rescans and clearing of selections reach the
 * menus, so a menu added to the set has to be added there too. On destruction the preset rebuild
 * stops first, then pending update messages are cancelled before the references go.
 */
#include "source/Controller/ControllerContext.h"

#include "sdk/vst3/updatehandler.h"

ControllerContext::ControllerContext(bool effect)
    : isFX(effect ? 1 : 0), presetName(vst3::IPtr<vst3::StringObject>::adopt(new vst3::StringObject)),
      presetAuthor(vst3::IPtr<vst3::StringObject>::adopt(new vst3::StringObject)),
      presetDescription(vst3::IPtr<vst3::StringObject>::adopt(new vst3::StringObject)),
      clipSelection(vst3::IPtr<ClipSelection>::adopt(new ClipSelection)),
      arpClipSelection(vst3::IPtr<ClipSelection>::adopt(new ClipSelection)),
      lassoSelection(vst3::IPtr<LassoSelection>::adopt(new LassoSelection))
{
    // The manager gets a plain pointer to the presets menu. That works because fileMenus is
    // declared before presetManager: it is built earlier and destroyed later.
    presetManager = vst3::IPtr<PresetManager>::adopt(new PresetManager(fileMenus.presets.get()));
    // The paths a fresh sound plays (one point in the middle), until the processor reports others.
    for (LFOPathData& path : lfoPaths)
        path.reset();
}

ControllerContext::~ControllerContext()
{
    // A pending change message holds the manager; it must not outlive the rebuild's menu.
    presetManager->stopRebuild();
    vst3::UpdateHandler::instance().cancelUpdates(presetManager->unknownCast());
}

namespace {

template <typename T>
vst3::IPtr<T> makeMenu()
{
    return vst3::IPtr<T>::adopt(new T);
}

// Returns the base type, so that menus of different classes fit into the one fxTypes array.
template <typename T>
vst3::IPtr<MenuData> makeFXMenu()
{
    return vst3::IPtr<MenuData>::adopt(new T);
}

template <typename T, size_t N>
void makeMenus(std::array<vst3::IPtr<T>, N>& menus)
{
    for (auto& menu : menus)
        menu = makeMenu<T>();
}

}  // namespace

ControllerContext::FileMenus::FileMenus()
{
    presets = makeMenu<PresetMenuData>();
    clipBanks = makeMenu<ClipBankMenuData>();
    arpBanks = makeMenu<ArpBankMenuData>();
    makeMenus(clips);
    makeMenus(arpClips);
    makeMenus(wavetables);
    makeMenus(multiSamples);
    makeMenus(samples);
    noises = makeMenu<NoiseMenuData>();
    makeMenus(shapes);
    makeMenus(lfoPaths);
    impulses = makeMenu<ImpulseMenuData>();
    curves = makeMenu<CurveMenuData>();
    pzFilterSingle = makeMenu<PZFilterSingleMenuData>();
    pzFilterMulti[0] = makeMenu<PZFilterMultiMenuData>();
    pzFilterMulti[1] = makeMenu<PZFilterMultiMenuData>();
    makeMenus(fxRacks);
    // The position is the effect type's number, from distortion at 0 to the mid/side splitter at
    // 15. Reordering the list would give effects the wrong menus.
    fxTypes = {makeFXMenu<FXDistortionMenuData>(), makeFXMenu<FXFlangerMenuData>(),
               makeFXMenu<FXPhaserMenuData>(),     makeFXMenu<FXChorusMenuData>(),
               makeFXMenu<FXDelayMenuData>(),      makeFXMenu<FXCompressorMenuData>(),
               makeFXMenu<FXReverbMenuData>(),     makeFXMenu<FXEQMenuData>(),
               makeFXMenu<FXFilterMenuData>(),     makeFXMenu<FXHyperMenuData>(),
               makeFXMenu<FXBodeMenuData>(),       makeFXMenu<FXConvMenuData>(),
               makeFXMenu<FXUtilsMenuData>(),      makeFXMenu<FXSplitMenuData>(),
               makeFXMenu<FXSplit3MenuData>(),     makeFXMenu<FXSplitMSMenuData>()};
    // The third oscillator's menu has to exist as well, since forEach() dereferences all three.
    pzFilterMulti[2] = makeMenu<PZFilterMultiMenuData>();
    styles = makeMenu<StyleMenuData>();
}

ControllerContext::FileMenus::~FileMenus()
{
    // The destructor's body runs before the members are released, so each menu is still there to
    // be visited.
    forEach([](MenuData& menu) { vst3::UpdateHandler::instance().cancelUpdates(menu.unknownCast()); });
}

// There is no null check: every reference must have been filled by the constructor and stay
// filled.
void ControllerContext::FileMenus::forEach(const std::function<void(MenuData&)>& visit) const
{
    const auto all = [&](const auto& menus) {
        for (const auto& menu : menus)
            visit(*menu);
    };
    visit(*presets);
    visit(*clipBanks);
    visit(*arpBanks);
    all(clips);
    all(arpClips);
    all(wavetables);
    all(multiSamples);
    all(samples);
    visit(*noises);
    all(shapes);
    all(lfoPaths);
    visit(*impulses);
    visit(*curves);
    visit(*pzFilterSingle);
    all(pzFilterMulti);
    all(fxRacks);
    all(fxTypes);
    visit(*styles);
}

void ControllerContext::invalidateFileMenus()
{
    // Each menu is marked stale before its refresh, so the refresh meets the mark.
    fileMenus.forEach([](MenuData& menu) {
        menu.invalidate();
        menu.refresh(nullptr, false);
    });
}

void ControllerContext::resetMenuSelections()
{
    fileMenus.forEach([](MenuData& menu) { menu.clearSelection(false); });
}
