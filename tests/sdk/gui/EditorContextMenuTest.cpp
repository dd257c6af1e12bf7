// The editor's context menu: opened after the right-button press that asked for it, with the
// "Zoom" command entries applying the allowed factors through the host, and closed cleanly with
// the editor.
#include "sdk/gui/controls/MenuPopupView.h"
#include "sdk/gui/testing/OffscreenPlatformFrame.h"
#include "sdk/gui/vst3/VSTGUIEditor.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace vgui;
using namespace vst3;

namespace {

// A host window that takes every size it is asked for, as most hosts do.
class AgreeingPlugFrame : public ImplementsInterfaces<IPlugFrame>
{
public:
    tresult resizeView(IPlugView* view, ViewRect* newSize) override
    {
        // The request is recorded first, then confirmed through onSize() within the same call. A
        // test can therefore check the request and the resulting frame size right after choosing a
        // zoom entry.
        requests.push_back({newSize->getWidth(), newSize->getHeight()});
        return view->onSize(newSize);
    }
    std::vector<std::pair<int32, int32>> requests;
};

// Records the presses that reach it.
struct PressRecorder : CView
{
    // Borrowed from the editor that owns the view; the log has to outlive any press sent to this
    // view.
    std::vector<std::string>* log;
    PressRecorder(const CRect& r, std::vector<std::string>* l) : CView(r), log(l) {}
    void onMouseDownEvent(MouseDownEvent& event) override
    {
        // Anything isRight() refuses is logged as left. The test with both buttons held expects
        // "view left", so a left and right combination does not count as a right press.
        log->push_back(event.buttonState.isRight() ? "view right" : "view left");
        event.consumed = true;
    }
};

// An editor on the offscreen platform that writes its context menu questions into the same log its
// child view writes presses to. The shared log shows the order of the two and whether the view got
// the press at all.
class MenuEditor : public VSTGUIEditor
{
public:
    MenuEditor() : VSTGUIEditor(nullptr) {}

    bool openOffscreen()
    {
        auto* frame = new CFrame({0, 0, 400, 300}, this);
        // The recorder covers the whole 400 x 300 frame, so the clicks in these tests land over a
        // child view and not on the bare frame.
        frame->addView(new PressRecorder({0, 0, 400, 300}, &log));
        return openFrame(frame, nullptr, PlatformType::kOffscreen, nullptr);
    }
    void closeNow() { closeFrame(); }

    // An open menu is the frame's modal view. The cast gives null when there is no modal view or
    // one of another kind. The frame must exist, so this cannot be called after closeNow().
    MenuPopupView* openMenu() const { return dynamic_cast<MenuPopupView*>(getFrame()->getModalView()); }

    std::vector<std::string> log;
    // Decides whether the editor offers an entry of its own; the Zoom entries do not depend on it.
    bool offerReset = false;

protected:
    bool open(void*, PlatformType, IPlatformFrameConfig*) override { return false; }
    void close() override {}
    SharedPointer<COptionMenu> createContextMenu(const CPoint& where, CView* view) override
    {
        // Captures the state at the moment of the question, for example "asked at 120,80 during
        // the press over a view". The optional parts appear only when they apply, so comparing the
        // whole string also proves that no menu was open yet.
        log.push_back("asked at " + std::to_string(int(where.x)) + "," + std::to_string(int(where.y)) +
                      (getFrame()->inEventProcessing() ? " during the press" : " outside") +
                      (openMenu() ? " with a menu open" : "") + (view != getFrame() ? " over a view" : ""));
        // Null means no entries from this editor, which does not prevent a menu: with zoom factors
        // set, one still opens.
        if (!offerReset)
            return nullptr;
        auto menu = makeOwned<COptionMenu>();
        menu->addEntry("Reset");
        return menu;
    }
};

// The position is in the frame's zoomed coordinates. At a zoom of 1.5, a press at 300,150 reaches
// createContextMenu() as 200,100.
MouseDownEvent press(CPoint where, MouseButton button)
{
    MouseDownEvent e;
    e.mousePosition = where;
    e.buttonState = MouseEventButtonState(button);
    return e;
}

struct EditorContextMenuTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // The factory has to be registered before an editor opens, because openFrame() with
        // kOffscreen relies on it for the platform frame.
        CFrame::registerPlatformFrameFactory(PlatformType::kOffscreen, [](IPlatformFrameCallback* cb,
                                                                          const CRect& size, void*,
                                                                          IPlatformFrameConfig*) {
            return SharedPointer<IPlatformFrame>(makeOwned<vgui::testing::OffscreenPlatformFrame>(cb, size));
        });
    }

    // adopt() takes over the reference that new created, without adding another.
    IPtr<MenuEditor> editor = IPtr<MenuEditor>::adopt(new MenuEditor);
    IPtr<AgreeingPlugFrame> plugFrame = IPtr<AgreeingPlugFrame>::adopt(new AgreeingPlugFrame);

    void SetUp() override
    {
        // The host is attached before opening, so a size request made while opening lands in the
        // recorder and can be cleared below. The tests then count requests from zero.
        editor->setFrame(plugFrame.get());
        ASSERT_TRUE(editor->openOffscreen());
        plugFrame->requests.clear();  // the opening's own size
    }
    // Detaches the host while both objects are still alive; plugFrame is declared after editor and
    // so is destroyed before it.
    void TearDown() override { editor->setFrame(nullptr); }

    // Sends a full click, the press and then its release at the same point with the same buttons.
    // A menu asked for by the press is open when this returns.
    void send(MouseDownEvent e)
    {
        editor->getFrame()->platformOnEvent(e);
        MouseUpEvent up;
        up.mousePosition = e.mousePosition;
        up.buttonState = e.buttonState;
        editor->getFrame()->platformOnEvent(up);
    }
};

}  // namespace

TEST_F(EditorContextMenuTest, ARightClickOpensTheMenuAfterItsPressAndZoomEntriesApplyTheirFactor)
{
    editor->setAllowedZoomFactors({1., 1.5, 2.});
    editor->offerReset = true;
    send(press({120, 80}, MouseButton::Right));
    EXPECT_EQ(editor->log, (std::vector<std::string>{"asked at 120,80 during the press over a view"}))
        << "the view under the click does not get the press, and no menu is open while it is dispatched";
    auto* popup = editor->openMenu();
    ASSERT_TRUE(popup) << "the menu is open once the press has been dispatched";
    auto* root = popup->getLevelMenu(0);
    // The editor's own entry comes first, then a separator, then the Zoom submenu.
    ASSERT_EQ(root->getNbEntries(), 3);
    EXPECT_EQ(root->getEntry(0)->getTitle(), "Reset");
    EXPECT_TRUE(root->getEntry(1)->isSeparator());
    auto* zoomMenu = root->getEntry(2)->getSubmenu();
    ASSERT_TRUE(zoomMenu);
    EXPECT_EQ(root->getEntry(2)->getTitle(), "Zoom");
    std::vector<std::string> titles;
    for (const auto& item : zoomMenu->getItems()) {
        auto* command = dynamic_cast<CCommandMenuItem*>(item.get());
        ASSERT_TRUE(command);
        EXPECT_TRUE(command->isCommandCategory("Zoom"));
        // A star marks a checked entry, so one list comparison covers titles, order and the
        // current factor: at zoom 1 the first title reads "100%*".
        titles.push_back(item->getTitle() + (item->isChecked() ? "*" : ""));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"100%*", "150%", "200%"}));

    // Index 1 is the factor 1.5, so the host is asked for 400 * 1.5 = 600 by 300 * 1.5 = 450.
    popup->choose(zoomMenu, 1);
    EXPECT_EQ(editor->getZoomFactor(), 1.5);
    EXPECT_EQ(plugFrame->requests, (std::vector<std::pair<int32, int32>>{{600, 450}}));
    EXPECT_EQ(editor->getFrame()->getViewSize(), CRect(0, 0, 600, 450));

    // At 150 % the menu opens at the click's unzoomed point; the current factor is checked; the
    // same factor again asks the host for nothing.
    send(press({300, 150}, MouseButton::Right));
    ASSERT_TRUE(editor->openMenu());
    EXPECT_EQ(editor->log.back(), "asked at 200,100 during the press over a view");
    // Fetched again because the second click opened a new menu; the earlier pointer belongs to the
    // first one.
    zoomMenu = editor->openMenu()->getLevelMenu(0)->getEntry(2)->getSubmenu();
    EXPECT_TRUE(zoomMenu->getEntry(1)->isChecked());
    editor->openMenu()->choose(zoomMenu, 1);
    EXPECT_EQ(plugFrame->requests.size(), 1u);
}

TEST_F(EditorContextMenuTest, WithoutEntriesTheClickGoesOnAndOtherButtonsNeverAsk)
{
    // No menu and no zoom factors: nothing opens and the view gets the press.
    send(press({10, 10}, MouseButton::Right));
    // The order matters: the editor is asked first, and the press goes on to the view only because
    // no menu came of it.
    EXPECT_EQ(editor->log,
              (std::vector<std::string>{"asked at 10,10 during the press over a view", "view right"}));
    EXPECT_EQ(editor->openMenu(), nullptr);

    editor->log.clear();
    // A menu would now be offered if the editor were asked, so the missing "asked" lines show that
    // these presses never raise the question.
    editor->offerReset = true;
    send(press({10, 10}, MouseButton::Left));
    auto both = press({10, 10}, MouseButton::Left);
    both.buttonState.add(MouseButton::Right);
    send(both);
    EXPECT_EQ(editor->log, (std::vector<std::string>{"view left", "view left"}));
    EXPECT_EQ(editor->openMenu(), nullptr);
}

TEST_F(EditorContextMenuTest, ClosingTheEditorWithTheMenuOpenCallsNothingBack)
{
    // The editor offers nothing itself here, so the menu consists of zoom entries alone.
    editor->setAllowedZoomFactors({1., 2.});
    send(press({50, 50}, MouseButton::Right));
    ASSERT_TRUE(editor->openMenu());
    // The popup is still the modal view when the frame closes. No entry may be applied on the way
    // out, so the zoom stays at 1 and the host gets no request.
    editor->closeNow();
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->getZoomFactor(), 1.);
    EXPECT_TRUE(plugFrame->requests.empty());
}

TEST(CommandMenuItemZoomTest, OnlyZoomEntriesWithAnAllowedIndexAreTaken)
{
    auto editor = IPtr<MenuEditor>::adopt(new MenuEditor);
    // Dropping -1 and NaN closes the gaps: 2.0 moves from index 3 to index 1. A tag counts in the
    // filtered list, so tag 2 is already out of range below.
    editor->setAllowedZoomFactors({0.5, -1., std::numeric_limits<double>::quiet_NaN(), 2.});
    EXPECT_EQ(editor->getAllowedZoomFactors(), (std::vector<double>{0.5, 2.}))
        << "unusable factors are dropped";
    struct Case
    {
        std::string category;
        int32_t tag;
        bool taken;
        double zoom;
    };
    // The cases share one editor, so their order counts. The refused ones run first, while the
    // zoom is still 1; then tag 1 sets 2.0 and tag 0 sets 0.5.
    for (const auto& c :
         {Case{"Edit", 0, false, 1.}, Case{"Zoom", -1, false, 1.}, Case{"Zoom", 2, false, 1.},
          Case{"Zoom", 2048, false, 1.}, Case{"Zoom", 1, true, 2.}, Case{"Zoom", 0, true, 0.5}}) {
        auto item =
            makeOwned<CCommandMenuItem>(CCommandMenuItem::Desc{"x", c.tag, editor.get(), c.category, {}});
        EXPECT_EQ(item->execute(), c.taken) << c.category << " " << c.tag;
        EXPECT_EQ(editor->getZoomFactor(), c.zoom) << c.category << " " << c.tag;
    }
}
