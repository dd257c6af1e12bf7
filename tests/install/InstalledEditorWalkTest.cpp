// The installed bundle's editor walked page by page in plugview-host's window, as a musician meets
// it after `scripts/install.sh` on a fresh home: every stop of the editor window suite's page walk
// (EditorPageWalk.h: each upper and lower page, the routing pop-over, each oscillator type, the
// second voice filter, the expanded FX page and matrix, the preset browser, the unison panel, the
// zone editor, the large LFO, pole-zero and remap curve editors, the wavetable editor, the clip
// player and the arpeggiator's pattern page) at 100 % and 200 %, each reached by the clicks, menus
// and keys a musician uses, through XTEST; then the PLAYBACK menus opened.
//
// The installed editor's view tree lies in another process; what it shows is held against the
// same build's editor opened in a window of this process on the same home, given the same clicks:
// each page's pixels must equal those of this editor, and the page checks (EditorPageChecks.h:
// option menus, captions and controls) run on this editor at each stop, so a finding there is one
// of the installed editor's. The clicks land where this editor's views are, and each step's page is
// checked here by its parameters before the windows are compared.
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/Controller/ControllerPair.h"
#include "tests/host/plugview/PlugViewHost.h"
#include "tests/support/PlugViewHostProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/ViewWalk.h"
#include "tests/support/WaitFor.h"
#include "tests/GUI/Windows/EditorPageWalk.h"

#include "resources/EmbeddedDescription.h"
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/CSwitch.h"
#include "sdk/gui/controls/MenuPopupView.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/x11/X11Frame.h"
#include "sdk/vst3/stringconvert.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Pages/LayoutParams.h"
#include "source/GUI/Views/ModSourceView.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/Parameters/ParamIds.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The editor window fixture and the page checks last: they include Xlib (with its image helpers and
// XTEST), whose macros would rename the toolkit's names.
#include "tests/GUI/Windows/EditorPageChecks.h"

namespace installed_editor_walk {

namespace fs = std::filesystem;
using namespace vgui;
using testsupport::forEachView;
using testsupport::shown;

// The installed host's window stands right of this process's window, both whole on the screen
// at 200 % (the suite runs on a 4800 x 1536 screen).
constexpr int kHostLeft = 2400;
// A point of the screen outside both windows, where the pointer rests while they are compared.
constexpr int kRestX = 4790;
constexpr int kRestY = 1530;

// The display: windows moved and grabbed, the pointer and keys driven through XTEST.
class Screen
{
public:
    Screen() : display_(XOpenDisplay(nullptr)) {}
    ~Screen()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    void move(unsigned long window, int x, int y)
    {
        XMoveWindow(display_, window, x, y);
        XSync(display_, False);
    }
    // The window's pixels as 0x00RRGGBB, row by row (empty when it cannot be read).
    std::vector<uint32_t> grab(unsigned long window, int& width, int& height)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable)
            return {};
        width = attributes.width;
        height = attributes.height;
        XImage* image =
            XGetImage(display_, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xffffffu;
        XDestroyImage(image);
        return pixels;
    }
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }
    void click()
    {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }
    // A key typed into the window under the pointer.
    void tap(const char* keysymName)
    {
        XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
        const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysymName));
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

struct Picture
{
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    bool operator==(const Picture&) const = default;
};

// Whether two pictures show the same: of one size, no channel of a pixel more than 8 apart. The
// wavetable editor's spectrum draws the soft edge of a level a few steps apart in the bundle's and
// this suite's builds; a text, a box or a control drawn or left out differs by far more (a caption's
// ink stands 48 and more from its background).
bool alike(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return false;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.pixels[i] == b.pixels[i])
            continue;
        for (int shift : {0, 8, 16})
            if (std::abs(int((a.pixels[i] >> shift) & 0xff) - int((b.pixels[i] >> shift) & 0xff)) > 8)
                return false;
    }
    return true;
}

bool writePicture(const Picture& picture, const fs::path& path)
{
    vgui::testing::RgbaImage image;
    image.width = picture.width;
    image.height = picture.height;
    for (uint32_t p : picture.pixels)
        image.pixels.emplace_back((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, 255);
    return vgui::testing::writePNGFile(image, path.string());
}

// Where two pictures differ: the count of pixels and the rectangle around them, in the frame's
// coordinates.
std::string differenceOf(const Picture& a, const Picture& b, double zoom)
{
    if (a.width != b.width || a.height != b.height)
        return "the windows are " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    int count = 0, left = a.width, top = a.height, right = -1, bottom = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.pixels[size_t(y) * size_t(a.width) + size_t(x)] !=
                b.pixels[size_t(y) * size_t(a.width) + size_t(x)]) {
                ++count;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    return std::to_string(count) + " pixels differ within (" + std::to_string(int(left / zoom)) + ", " +
           std::to_string(int(top / zoom)) + ") - (" + std::to_string(int(right / zoom)) + ", " +
           std::to_string(int(bottom / zoom)) + ")";
}

// A sound of the init preset with the first eight effects in the first rack, saved as a user preset
// of the installed content folder: the FX pages show a full rack.
void writeTheWalksPreset(const fs::path& path)
{
    ConnectedProcessor pair;
    nlohmann::json sound = payloadOf(pair.processorState());
    nlohmann::json& fx = sound["FXRack0"]["FX"] = nlohmann::json::array();
    for (int32_t type = 0; type < 8; ++type)
        fx.push_back({{"type", type}});
    const Bytes withEffects = containerOf(sound);
    ASSERT_EQ(pair.dsp->setState(streamOf(withEffects).get()), vst3::kResultOk);
    ASSERT_EQ(pair.controller().setComponentState(streamOf(withEffects).get()), vst3::kResultOk);
    pair.controller().savePresetFile(path.c_str());
    ASSERT_TRUE(fs::exists(path));
}

struct InstalledEditorWalkTest : ::testing::Test, editor_window_test::EditorInWindow
{
    // The bundle installed by the install command into the suite's fresh home.
    static void SetUpTestSuite()
    {
        home = new testsupport::TempHome;
        const fs::path log = home->path() / "install.log";
        const std::string command =
            "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR -u XDG_CACHE_HOME "
            "NORVA_INSTALL_FROM='" NORVA_TREE_DIR "' bash '" NORVA_SOURCE_DIR "/scripts/install.sh' >'" +
            log.string() + "' 2>&1";
        installed = std::system(command.c_str()) == 0;
        content = new fs::path(home->path() / "Documents" / "Vell" / "Norva 2 Presets");
        if (installed)
            writeTheWalksPreset(*content / "Presets" / "User" / "Walk.NorvaPreset");
    }
    static void TearDownTestSuite()
    {
        delete content;
        delete home;
    }

    void SetUp() override
    {
        ASSERT_TRUE(installed) << "the install failed: see " << (home->path() / "install.log");
        ASSERT_TRUE(screen.ok());
        makeEditor();
        ASSERT_TRUE(showEditor());

        host = std::make_unique<testsupport::PlugViewHostProcess>(
            NORVA_PLUGVIEW_HOST, (home->path() / ".vst3" / "Norva2.vst3").string(),
            home->path() / "host.log");
        ASSERT_TRUE(runUntil([&] { return host->window() != 0; }, 30000)) << host->log();
        screen.move(host->window(), kHostLeft, 0);
        ASSERT_EQ(frame()->getModalView(), nullptr) << "an alert is open";
        // The installed editor has opened and drawn when it shows what this one shows.
        compare("the first page");
        ASSERT_FALSE(HasFailure());
    }

    double zoom() { return frame()->getZoom(); }
    double plain(vst3::ParamID id) { return processor.plain(id); }

    // A click on a point of the window (the frame's coordinates at its zoom, as localToFrame gives
    // them), in this window and then in the installed host's, and time for the host to show what
    // this window shows before the next step.
    void click(CPoint at)
    {
        const int x = int(at.x), y = int(at.y);
        screen.moveTo(x, y);
        pump(30);
        screen.click();
        pump(100);
        screen.moveTo(kHostLeft + x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        screen.click();
        showTheSame();
    }
    void click(CView& view)
    {
        CPoint middle = view.getViewSize().getCenter();
        view.getParentView()->localToFrame(middle);
        click(middle);
    }
    // A grid switch's cell, clicked.
    void clickCell(CControl& grid, int32_t cell, int32_t cells)
    {
        const CRect r = grid.getViewSize();
        CPoint at(r.left + r.getWidth() * (cell + 0.5) / cells, r.getCenter().y);
        grid.getParentView()->localToFrame(at);
        click(at);
    }
    // A key typed into both windows, the pointer over the header's left corner.
    void tap(const char* key)
    {
        screen.moveTo(2, 2);
        pump(30);
        screen.tap(key);
        pump(150);
        screen.moveTo(kHostLeft + 2, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        screen.tap(key);
        showTheSame();
    }
    // An entry of the menu a control opens, chosen by clicks; `levels` the titles of the submenus
    // on the way and of the entry.
    // A single title names an entry anywhere in the menu: the submenus on the way are found once
    // the menu has opened (some menus make their entries as they open).
    ::testing::AssertionResult choose(CControl* opener, std::vector<std::string> levels)
    {
        if (!opener)
            return ::testing::AssertionFailure() << "no menu to open";
        click(*opener);
        for (size_t level = 0; level < levels.size(); ++level) {
            if (!runUntil([&] {
                    auto* menu = dynamic_cast<MenuPopupView*>(frame()->getModalView());
                    return menu && menu->getNumLevels() > level;
                }))
                return ::testing::AssertionFailure() << "no menu at level " << level;
            auto* menu = dynamic_cast<MenuPopupView*>(frame()->getModalView());
            COptionMenu* items = menu->getLevelMenu(level);
            if (level == 0 && levels.size() == 1)
                if (std::vector<std::string> path = findEntry(*items, levels[0]); !path.empty())
                    levels = path;
            int32_t found = -1;
            std::string titles;
            for (int32_t i = 0; i < items->getNbEntries(); ++i) {
                if (found < 0 && items->getEntry(i)->getTitle() == levels[level])
                    found = i;
                titles += " \"" + items->getEntry(i)->getTitle() + "\"";
            }
            if (found < 0)
                return ::testing::AssertionFailure() << "no \"" << levels[level] << "\" among" << titles;
            CPoint entry = menu->getItemRect(level, found).getCenter();
            menu->localToFrame(entry);
            click(entry);
        }
        return ::testing::AssertionSuccess();
    }

    // The first control that matches and that a click on its middle reaches (a page's controls
    // share tags with the panels that other choices show in their place).
    CControl* control(const std::function<bool(CControl&)>& matches)
    {
        CControl* found = nullptr;
        forEachView(*frame(), [&](CView& v) {
            auto* c = dynamic_cast<CControl*>(&v);
            if (found || !c || !shown(*c) || !matches(*c))
                return;
            CPoint middle = c->getViewSize().getCenter();
            c->getParentView()->localToFrame(middle);
            if (frame()->getViewAt(middle, GetViewOptions().deep()) == c)
                found = c;
        });
        return found;
    }
    CControl* controlOf(vst3::ParamID id)
    {
        return control(
            [&](CControl& c) { return c.getTag() != -1 && VellVST3Editor::parameterIdOf(c) == id; });
    }
    CControl* controlTagged(const char* tagName)
    {
        const int32_t tag = editor->getDescription()->getTagForName(tagName);
        return control([&](CControl& c) { return tag != -1 && c.getTag() == tag; });
    }
    CControl* controlWithTooltip(const std::string& tooltip)
    {
        return control([&](CControl& c) { return c.getTooltipText() == tooltip; });
    }

    // How a musician sets each parameter of the page walk: the page selectors, tabs and buttons that
    // show a page or open a panel, the menus by the value's text, the switches by their cells.
    void reach(vst3::ParamID id, double value)
    {
        using namespace editor_page_walk;
        if (plain(id) == value)
            return;
        constexpr int32_t kNoUpperPage = 6;
        const char* browser = "UI::MainUI::kUIParamShowPresetBrowser";
        const char* expand = "UI::MainUI::kUIParamExpandedTopPanel";
        const char* clips = "UI::ClipPlayer::kUIParamShowClipPlayer";
        if (id == layout::kUpperPageID) {
            // Leaving the preset browser shows the last upper page; opening it shows none.
            if (plain(layout::kMainAreaID) == 3.)
                clickTagged(browser);
            if (value == kNoUpperPage) {
                clickTagged(browser);
            } else if (plain(id) != value) {
                ASSERT_NO_FATAL_FAILURE(clickCellOf(id, value));
            }
        } else if (id == layout::kLowerPageID) {
            clickTagged("UI::Arp::kUIParamShowArp");
        } else if (id == layout::kMainAreaID) {
            const double area = plain(id);
            if (area == 3.)
                clickTagged(browser);
            else if (area != 0.)
                clickTagged(expand);
            if (value == 3.) {
                clickTagged(browser);
            } else if (value != 0.) {
                reach(layout::kUpperPageID, value + 1.);
                clickTagged(expand);
            }
        } else if (id == layout::kPageID) {
            const double page = plain(id);
            if (page == 1.)
                clickTagged("UI::WTEditor::kUIParamCloseWTEditor");
            else if (page == 2.)
                clickTagged(clips);
            else if (page == 3.)
                clickTagged("UI::Arp::kUIParamHidePianoRoll");
            if (value == 1.) {
                reach(layout::kUpperPageID, 0.);
                clickTagged("UI::WTOsc::kUIParamOpenWTEditor");
            } else if (value == 2.) {
                clickTagged(clips);
            } else if (value == 3.) {
                reach(layout::kLowerPageID, 1.);
                clickTagged("UI::Arp::kUIParamShowPianoRoll");
            }
        } else if (id == kRoutingPopover) {
            if (value == 0.) {
                tap("Escape");
            } else {
                reach(layout::kUpperPageID, 1.);
                CView* display = routingDisplay();
                ASSERT_NE(display, nullptr) << "no routing display";
                click(*display);
            }
        } else if (id == kSelectedModSource) {
            ModSourceView* tab = nullptr;
            forEachView(*frame(), [&](CView& v) {
                if (auto* source = dynamic_cast<ModSourceView*>(&v);
                    !tab && source && shown(v) && source->getSource() == int32_t(value))
                    tab = source;
            });
            ASSERT_NE(tab, nullptr) << "no tab of the source " << value;
            click(*tab);
        } else if (id == kOpenLFOEditor && value != 0.) {
            // The button shows on an LFO's page.
            if (!controlOf(id))
                reach(kSelectedModSource, 6.);
            clickControlOf(id);
        } else if (auto closer = closerOf(id); closer && value == 0.) {
            clickControlOf(*closer);
        } else {
            // The arpeggiator's controls show on its lower page.
            if (id == kFirstArpShape && !controlOf(id))
                reach(layout::kLowerPageID, 1.);
            CControl* control = controlOf(id);
            ASSERT_NE(control, nullptr) << "no control of the parameter " << id << " shown";
            if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
                ASSERT_TRUE(choose(menu, {textOf(id, value)}));
            } else if (dynamic_cast<CHorizontalSwitch*>(control)) {
                ASSERT_NO_FATAL_FAILURE(clickCellOf(id, value));
            } else {
                click(*control);
            }
        }
        EXPECT_TRUE(runUntil([&] { return plain(id) == value; }))
            << "the parameter " << id << " reads " << plain(id) << " instead of " << value;
    }
    // The buttons that close a panel its open parameter shows.
    static std::optional<vst3::ParamID> closerOf(vst3::ParamID open)
    {
        constexpr vst3::ParamID kCloseLFOEditor = 445000049;
        constexpr vst3::ParamID kClosePoleZeroEditor = 455000000;
        constexpr vst3::ParamID kCloseCurveEditor = 409000000;
        if (open == editor_page_walk::kOpenLFOEditor)
            return kCloseLFOEditor;
        if (open == editor_page_walk::kOpenPoleZeroEditor)
            return kClosePoleZeroEditor;
        if (open == editor_page_walk::kOpenFirstRemapCurve)
            return kCloseCurveEditor;
        return std::nullopt;
    }
    // A stop reached from the resting editor, the windows compared there, and the stop left and the
    // resting pages shown again.
    void visit(const editor_page_walk::Stop& stop, const std::vector<editor_page_walk::Setting>& rest)
    {
        std::vector<editor_page_walk::Setting> before;
        for (const editor_page_walk::Setting& setting : stop.settings) {
            before.push_back({setting.id, plain(setting.id)});
            ASSERT_NO_FATAL_FAILURE(reach(setting.id, setting.plain));
        }
        CControl* opener = nullptr;
        if (!stop.opener.empty()) {
            opener = controlWithTooltip(stop.opener);
            ASSERT_NE(opener, nullptr) << "no button \"" << stop.opener << "\" shown";
            click(*opener);
            if (stop.close.empty()) {
                EXPECT_GE(opener->getValueNormalized(), 0.5f) << "the panel did not open";
            } else {
                ASSERT_NE(controlOf(stop.close.front()), nullptr) << "the panel did not open";
            }
        }
        const std::string where = stop.name + " at " + (zoom() == 2. ? "200 %" : "100 %");
        compare(where);
        // What the installed editor shows there is what this one shows: the page's checks run on it.
        for (const std::string& fault : editor_window_test::faultsOfThePage(*this, checked))
            findings.emplace(fault, where);
        if (opener && stop.close.empty()) {
            CControl* again = controlWithTooltip(stop.opener);
            ASSERT_NE(again, nullptr) << "the button \"" << stop.opener << "\" is covered";
            click(*again);
            EXPECT_LT(opener->getValueNormalized(), 0.5f) << "the panel stays open";
        }
        for (const vst3::ParamID close : stop.close)
            clickControlOf(close);
        for (auto setting = before.rbegin(); setting != before.rend(); ++setting)
            ASSERT_NO_FATAL_FAILURE(reach(setting->id, setting->plain));
        for (const editor_page_walk::Setting& setting : rest)
            ASSERT_NO_FATAL_FAILURE(reach(setting.id, setting.plain));
    }
    void clickTagged(const char* tagName)
    {
        CControl* control = controlTagged(tagName);
        ASSERT_NE(control, nullptr) << "no " << tagName << " shown";
        click(*control);
    }
    void clickControlOf(vst3::ParamID id)
    {
        CControl* control = controlOf(id);
        ASSERT_NE(control, nullptr) << "no control of the parameter " << id << " shown";
        click(*control);
    }
    // A cell of the switch of a parameter of steps + 1 values, clicked.
    void clickCellOf(vst3::ParamID id, double value)
    {
        CControl* grid = controlOf(id);
        ASSERT_NE(grid, nullptr) << "no switch of the parameter " << id << " shown";
        const int32_t cells = processor.controller().getParameterObject(id)->getInfo().stepCount + 1;
        clickCell(*grid, int32_t(value), cells);
    }
    // The routing page's first slot's display, which opens the routing pop-over.
    CView* routingDisplay()
    {
        CView* display = nullptr;
        forEachView(*frame(), [&](CView& v) {
            auto* box = v.asViewContainer();
            if (!display && box && shown(v) && box->getBackgroundColor() == CColor(63, 167, 214, 255) &&
                v.getWidth() == 70.)
                display = &v;
        });
        return display;
    }
    std::string textOf(vst3::ParamID id, double value)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        vst3::String128 text{};
        parameter->toString(parameter->toNormalized(value), text);
        return vst3::utf16ToUtf8(text, 128);
    }
    // The titles of the submenus down to the entry of this title, or nothing when no entry has it.
    static std::vector<std::string> findEntry(const COptionMenu& menu, const std::string& title)
    {
        for (int32_t i = 0; i < menu.getNbEntries(); ++i) {
            const CMenuItem* entry = menu.getEntry(i);
            if (const COptionMenu* sub = entry->getSubmenu()) {
                std::vector<std::string> path = findEntry(*sub, title);
                if (!path.empty()) {
                    path.insert(path.begin(), entry->getTitle());
                    return path;
                }
            } else if (entry->getTitle() == title) {
                return {title};
            }
        }
        return {};
    }

    // The shown option menu of the parameter with this title.
    COptionMenu* menuOfTitle(const std::string& title)
    {
        return dynamic_cast<COptionMenu*>(control([&](CControl& c) {
            if (!dynamic_cast<COptionMenu*>(&c) || c.getTag() == -1)
                return false;
            vst3::Parameter* parameter =
                processor.controller().getParameterObject(VellVST3Editor::parameterIdOf(c));
            return parameter && vst3::utf16ToUtf8(parameter->getInfo().title, 128) == title;
        }));
    }
    // Pixels inside the box's outline that stand out from its most common colour as a caption's ink
    // does.
    int inkIn(const Picture& picture, CView& box)
    {
        // Inside the box's outline.
        CRect r = box.getViewSize();
        r.inset(3., 3.);
        CPoint topLeft = r.getTopLeft(), bottomRight = r.getBottomRight();
        box.getParentView()->localToFrame(topLeft);
        box.getParentView()->localToFrame(bottomRight);
        std::map<uint32_t, int> colours;
        std::vector<uint32_t> inside;
        for (int y = std::max(0, int(topLeft.y)); y < std::min(picture.height, int(bottomRight.y)); ++y)
            for (int x = std::max(0, int(topLeft.x)); x < std::min(picture.width, int(bottomRight.x)); ++x)
                inside.push_back(picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)]);
        for (uint32_t p : inside)
            ++colours[p];
        uint32_t background = 0;
        int most = 0;
        for (const auto& [colour, count] : colours)
            if (count > most) {
                background = colour;
                most = count;
            }
        int ink = 0;
        for (uint32_t p : inside)
            for (int shift : {0, 8, 16})
                if (std::abs(int((p >> shift) & 0xff) - int((background >> shift) & 0xff)) >= 48) {
                    ++ink;
                    break;
                }
        return ink;
    }
    // A playback menu that shows its choice in its box, opens with an entry for each mode in both
    // windows, and closes on its current entry.
    void openThePlaybackMenu(const std::string& title)
    {
        COptionMenu* menu = menuOfTitle(title);
        ASSERT_NE(menu, nullptr) << "no menu \"" << title << "\" shown";
        const vst3::ParamID id = VellVST3Editor::parameterIdOf(*menu);
        const std::string choice = textOf(id, plain(id));
        EXPECT_GE(inkIn(stillHere(), *menu), 10) << title << " draws no text for \"" << choice << "\"";
        click(*menu);
        ASSERT_TRUE(runUntil([&] { return dynamic_cast<MenuPopupView*>(frame()->getModalView()); }))
            << title << " did not open";
        auto* popup = dynamic_cast<MenuPopupView*>(frame()->getModalView());
        COptionMenu* items = popup->getLevelMenu(0);
        const int32_t modes = processor.controller().getParameterObject(id)->getInfo().stepCount + 1;
        ASSERT_EQ(items->getNbEntries(), modes) << title << " lists its modes";
        int32_t current = -1;
        for (int32_t i = 0; i < items->getNbEntries(); ++i) {
            EXPECT_EQ(items->getEntry(i)->getTitle(), textOf(id, i)) << title << " entry " << i;
            if (items->getEntry(i)->getTitle() == choice)
                current = i;
        }
        compare(title + " open");
        ASSERT_GE(current, 0) << "no entry \"" << choice << "\"";
        CPoint entry = popup->getItemRect(0, current).getCenter();
        popup->localToFrame(entry);
        click(entry);
        EXPECT_TRUE(runUntil([&] { return frame()->getModalView() == nullptr; })) << title << " stays open";
        compare(title + " closed");
    }

    Picture grabHere()
    {
        Picture picture;
        window.capture(picture.pixels, picture.width, picture.height);
        for (uint32_t& p : picture.pixels)
            p &= 0xffffffu;
        return picture;
    }
    Picture grabHost()
    {
        Picture picture;
        picture.pixels = screen.grab(host->window(), picture.width, picture.height);
        return picture;
    }
    // This window once it stays still, the pointer resting outside both windows.
    Picture stillHere()
    {
        screen.moveTo(kRestX, kRestY);
        Picture picture = grabHere();
        for (int i = 0; i < 40; ++i) {
            pump(250);
            Picture again = grabHere();
            if (again == picture)
                break;
            picture = std::move(again);
        }
        return picture;
    }
    // Whether the installed host's window comes to show what this one shows within the time.
    bool showTheSame(int maxMs = 3000)
    {
        here = stillHere();
        return runUntil(
            [&] {
                there = grabHost();
                return alike(there, here);
            },
            maxMs);
    }
    // Both windows showing the same; on a difference both pictures are kept beside the home and
    // the difference is told.
    void compare(const std::string& where)
    {
        ++compared;
        if (showTheSame(20000))
            return;
        const std::string name = "walk-" + std::to_string(compared);
        const fs::path out = home->path().parent_path() / (home->path().filename().string() + "-pictures");
        fs::create_directories(out);
        writePicture(here, out / (name + "-here.png"));
        writePicture(there, out / (name + "-installed.png"));
        ADD_FAILURE() << "the installed editor differs on " << where << ": "
                      << differenceOf(here, there, zoom()) << " (" << (out / name).string() << "-*.png)";
    }

    static inline testsupport::TempHome* home = nullptr;
    static inline fs::path* content = nullptr;
    static inline bool installed = false;

    int compared = 0;
    // The page checks' findings, each with the first stop that shows it, and what they saw.
    std::map<std::string, std::string> findings;
    std::map<std::string, int> checked;
    Picture here;
    Picture there;
    Screen screen;
    std::unique_ptr<testsupport::PlugViewHostProcess> host;
};

// Each stop of the editor window suite's page walk (EditorPageWalk.h), reached by clicks and keys in
// the installed bundle's editor and in this process's at 100 % and 200 %, shows the same pixels in
// both windows, and passes the page checks (EditorPageChecks.h): no option menu's box without its
// text, no knob or unlabelled switch without a caption, no two texts closer than 2 px, no caption
// over no control, no text cut by its box or panel.
TEST_F(InstalledEditorWalkTest, EveryPageOfTheInstalledEditorShowsWhatTheCheckedEditorShows)
{
    ASSERT_TRUE(choose(controlTagged("UI::MainUI::kUIParamPresetMenu"), {"User", "Walk"}));
    pump(500);
    ASSERT_NE(processor.dsp->fxRack(0).module(7), nullptr) << "the walk's preset did not load";
    // The first envelope's tab chosen, so that the walk can come back to it (no tab chooses the
    // sound's resting "no source").
    ModSourceView* firstTab = nullptr;
    forEachView(*frame(), [&](CView& v) {
        if (auto* source = dynamic_cast<ModSourceView*>(&v); !firstTab && source && shown(v))
            firstTab = source;
    });
    ASSERT_NE(firstTab, nullptr);
    click(*firstTab);
    std::vector<editor_page_walk::Setting> rest;
    for (vst3::ParamID id : {layout::kPageID, layout::kMainAreaID, layout::kLowerPageID, layout::kUpperPageID,
                             editor_page_walk::kSelectedModSource})
        rest.push_back({id, plain(id)});

    for (const std::string zoomed : {"100%", "200%"}) {
        if (zoomed != "100%") {
            ASSERT_TRUE(choose(controlTagged("UI::MainUI::kUIParamWindowZoomSizeMenu"), {zoomed}));
            ASSERT_TRUE(runUntil([&] { return zoom() == 2.; })) << "no 200 %";
        }
        for (const editor_page_walk::Stop& stop : editor_page_walk::editorStops()) {
            SCOPED_TRACE(stop.name + " at " + zoomed);
            ASSERT_NO_FATAL_FAILURE(visit(stop, rest));
        }
    }
    for (const auto& [fault, where] : findings)
        ADD_FAILURE() << fault << " on " << where;
    // After the walk, the PLAYBACK menus of the arpeggiator's lower page and of the clip player.
    ASSERT_NO_FATAL_FAILURE(reach(layout::kLowerPageID, 1.));
    ASSERT_NO_FATAL_FAILURE(openThePlaybackMenu("Arp 1 Playback Mode"));
    ASSERT_NO_FATAL_FAILURE(reach(layout::kPageID, 2.));
    ASSERT_NO_FATAL_FAILURE(openThePlaybackMenu("Clip 1 Playback Mode"));
}

}  // namespace installed_editor_walk
