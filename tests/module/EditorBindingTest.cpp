// Norva 2's editor opened through the standalone host's plug-in binding on a virtual display: the
// view is embedded with an X11 window id, runs on the binding's run loop, and leaves nothing
// registered when it closes.

#include "host/binding/PlugIF.h"
#include "host/binding/PlugInHost.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/binding/vst3/SpecVst3PlugIn.h"
#include "host/binding/vst3/Vst3Host.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempHome.h"
#include "support/WaitFor.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class Engine : public CPlugInHost
{
public:
    CPlugIn* NewPlugIn(const CCheckDll&, const char*) override { return new CSpecVst3PlugIn(this); }
};

// Runs the interface thread's main loop for a while, as the host's windows do.
void Pump(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + testsupport::scaledLimit(duration);
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string InstrumentClass(CPlugInHost& engine, const std::string& bundle)
{
    CPlugIF* shell = engine.Load(bundle.c_str(), nullptr);
    if (!shell)
        return {};
    char name[65] = {};
    std::string id;
    while (const void* info = shell->GetPlugIn()->ShellGetNextPlugin(name))
        if (std::string(name) == "Norva 2")
            id.assign(static_cast<const char*>(info), 16);
    engine.Remove(shell->GetIndex());
    return id;
}

// A mapped top-level window for the editors to embed in.
class ParentWindow
{
public:
    ParentWindow() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_) != 0)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1200, 800, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    ~ParentWindow()
    {
        if (window_)
            xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    bool Valid() const { return window_ != 0; }
    xcb_window_t Id() const { return window_; }
    void* Handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

}  // namespace

TEST(NorvaEditorBinding, OpensEmbeddedOnTheRunLoopAndClosesClean)
{
    testsupport::TempHome home;
    const char* bundle = std::getenv("NORVA_BUNDLE");
    ASSERT_NE(bundle, nullptr);
    ParentWindow parent;
    ASSERT_TRUE(parent.Valid());

    {
        Engine engine;
        const std::string id = InstrumentClass(engine, bundle);
        ASSERT_EQ(id.size(), 16u);
        CPlugIF* plugIF = engine.Load(bundle, id.data());
        ASSERT_NE(plugIF, nullptr);
        auto* synth = static_cast<CSpecVst3PlugIn*>(plugIF->GetPlugIn());

        // What the plug-in keeps registered without an editor (the controller's own timers).
        const int withoutEditor = synth->GetHostObject()->RunLoop().HandlerCount();
        ERect* rect = nullptr;
        ASSERT_EQ(synth->EditGetRect(&rect), 1);
        EXPECT_EQ(rect->right - rect->left, 1190);
        EXPECT_EQ(rect->bottom - rect->top, 740);
        ASSERT_EQ(synth->EditOpen(parent.Handle()), 1);
        EXPECT_GT(synth->GetHostObject()->RunLoop().HandlerCount(), withoutEditor)
            << "the editor runs on our loop";
        // The embedded window shows up once the server has it (slower on a loaded machine).
        std::string tree;
        for (int attempt = 0; attempt < 50 && tree.find("1190x740") == std::string::npos; ++attempt) {
            Pump(std::chrono::milliseconds(100));
            tree = testsupport::commandOutput("xwininfo -children -id " + std::to_string(parent.Id()));
        }
        EXPECT_NE(tree.find("1190x740"), std::string::npos) << tree;

        EXPECT_EQ(synth->EditClose(), 1);
        EXPECT_EQ(synth->GetHostObject()->RunLoop().HandlerCount(), withoutEditor)
            << "every handler of the editor unregistered";
        // The editor opens again on the same view.
        ASSERT_EQ(synth->EditOpen(parent.Handle()), 1);
        Pump(std::chrono::milliseconds(100));
        EXPECT_EQ(synth->EditClose(), 1);
        EXPECT_EQ(synth->GetHostObject()->RunLoop().HandlerCount(), withoutEditor);
        Pump(std::chrono::milliseconds(50));
    }
}

// The same editor through the engine's interface while the engine runs blocks: the interface
// keeps the size the view asks for and the view's resize answer from the open, and forgets both
// when it closes.
TEST(NorvaEditorBinding, TheEnginesInterfaceKeepsTheEditorsSizeAndResizeAnswer)
{
    testsupport::TempHome home;
    const char* bundle = std::getenv("NORVA_BUNDLE");
    ASSERT_NE(bundle, nullptr);
    ParentWindow parent;
    ASSERT_TRUE(parent.Valid());
    {
        CSpecPlugInHost engine;
        engine.SetBlockSize(256);
        const std::string id = InstrumentClass(engine, bundle);
        ASSERT_EQ(id.size(), 16u);
        auto* plugIF = static_cast<CSpecPlugIF*>(engine.Load(bundle, id.data()));
        ASSERT_NE(plugIF, nullptr);
        engine.StartAll();

        ERect* rect = nullptr;
        ASSERT_EQ(plugIF->EditGetRect(&rect), 1);
        EXPECT_EQ(rect->right - rect->left, 1190);
        EXPECT_EQ(rect->bottom - rect->top, 740);
        EXPECT_FALSE(plugIF->EditCanResize()) << "not asked before the editor opened";
        ASSERT_EQ(plugIF->EditOpen(parent.Handle()), 1);
        const bool viewResizes = plugIF->GetPlugIn()->EditCanResize();
        EXPECT_EQ(plugIF->EditCanResize(), viewResizes);

        // Blocks run on an audio thread while the interface thread pumps and closes the editor.
        std::atomic<bool> running{true};
        std::atomic<int> blocks{0};
        std::thread audio([&] {
            while (running.load()) {
                engine.Process(nullptr, 256, 0, 0);
                ++blocks;
            }
        });
        Pump(std::chrono::milliseconds(200));
        // The view asks for a size: the interface answers it without asking the plug-in.
        ASSERT_TRUE(plugIF->SizeWindow(1000, 600));
        ASSERT_EQ(plugIF->EditGetRect(&rect), 1);
        EXPECT_EQ(rect->right, 1000);
        EXPECT_EQ(rect->bottom, 600);
        EXPECT_EQ(plugIF->EditClose(), 1);
        running = false;
        audio.join();
        EXPECT_GT(blocks.load(), 0);
        EXPECT_FALSE(plugIF->EditCanResize());
        ASSERT_EQ(plugIF->EditGetRect(&rect), 1);
        EXPECT_EQ(rect->right - rect->left, 1190) << "the plug-in's own size again";
        engine.StopAll();
        Pump(std::chrono::milliseconds(50));
    }
}
