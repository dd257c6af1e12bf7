// File selectors shown by a desktop dialog program: fake zenity and kdialog scripts on PATH answer
// a path, cancel or hang; the selector calls back exactly once, or never when its frame closed.
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/x11/ExternalFileSelector.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace vgui;
using namespace vgui::testing;
using vgui::X11::ExternalFileSelector;
namespace fs = std::filesystem;

namespace {

// A folder holding fake dialog programs, put alone on PATH for the test.
struct FakeTools
{
    fs::path dir;
    std::string oldPath;

    FakeTools()
    {
        // The process id in the name keeps test processes running at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("norva-selector-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Kept for the destructor to restore. While PATH holds this folder alone, an installed
        // dialog program cannot be picked up, and a script body has to use shell built-ins or
        // absolute paths such as /bin/sleep.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", dir.c_str(), 1);
    }
    ~FakeTools()
    {
        ::setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(dir);
    }

    // A program that records its arguments (one per line) and its process id, then runs body.
    void install(const std::string& name, const std::string& body) const
    {
        const auto path = dir / name;
        // The temporary stream closes at the end of this statement, before the script can be
        // started; a file still open for writing may be refused for execution. The arguments are
        // written before the process id, so once the id can be read the arguments are complete.
        std::ofstream(path) << "#!/bin/sh\n"
                            << "printf '%s\\n' \"$@\" > '" << (dir / "args").string() << "'\n"
                            << "echo $$ > '" << (dir / "pid").string() << "'\n"
                            << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    // One entry per line, so an argument containing a line break would come back as two.
    std::vector<std::string> arguments() const
    {
        std::ifstream in(dir / "args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    pid_t pid() const
    {
        std::ifstream in(dir / "pid");
        // Stays -1 while the script has not written its id yet, which is why callers wait for a
        // value above 0.
        pid_t p = -1;
        in >> p;
        return p;
    }
};

struct FileSelectorTest : ::testing::Test
{
    // Declared first, so PATH is switched before the other members are built and restored after
    // they are gone.
    FakeTools tools;
    FrameHarness h{{300, 200}};
    SharedPointer<PollRunLoop> loop = makeOwned<PollRunLoop>();

    // The selector is given just the frame, so the loop has to be set there before a dialog runs.
    // Tests turn this same loop to let the answer arrive.
    void SetUp() override { h.frame().setRunLoop(loop); }

    SharedPointer<ExternalFileSelector> make(CNewFileSelector::Style style)
    {
        return owned(new ExternalFileSelector(&h.frame(), style));
    }
    // Runs the loop until done() or five seconds passed.
    template <typename Fn>
    bool runUntil(Fn done)
    {
        const auto end = std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::seconds(5));
        // Short turns, so that done() is checked again soon even when nothing happens on the loop.
        while (!done() && std::chrono::steady_clock::now() < end)
            loop->runOnce(20);
        // Asks once more, so a condition met during the last turn still counts.
        return done();
    }
};

}  // namespace

TEST_F(FileSelectorTest, TheProgramsAnswerReachesOneCallback)
{
    struct Case
    {
        std::string body;
        bool multiple;
        std::vector<std::string> files;
    };
    // The line break ending the output is not part of a path, while spaces and non-ASCII
    // characters stay whole. With multiple selection, one line is one file. A non-zero exit code
    // discards even a path that was printed, as the exit 5 case shows.
    const Case cases[] = {
        {"printf '/tmp/a b/chosen é.wav\\n'", false, {"/tmp/a b/chosen é.wav"}},
        {"exit 1", false, {}},                          // cancelled
        {"printf '/tmp/x.wav\\n'; exit 5", false, {}},  // failed: no answer
        {"printf '/tmp/1.png\\n/tmp/2.png\\n'", true, {"/tmp/1.png", "/tmp/2.png"}},
    };
    for (const auto& c : cases) {
        tools.install("zenity", c.body);
        auto selector = make(CNewFileSelector::kSelectFile);
        selector->setAllowMultiFileSelection(c.multiple);
        // Holds one list per callback, so count and content are checked together: a cancel gives
        // one empty list, which differs from no callback at all.
        std::vector<std::vector<std::string>> calls;
        ASSERT_TRUE(selector->run([&](CNewFileSelector* s) {
            std::vector<std::string> files;
            for (uint32_t i = 0; i < s->getNumSelectedFiles(); ++i)
                files.push_back(s->getSelectedFile(i));
            calls.push_back(files);
        }));
        EXPECT_TRUE(selector->isRunning());
        EXPECT_FALSE(selector->run([](CNewFileSelector*) {})) << "one dialog at a time";
        ASSERT_TRUE(runUntil([&] { return !calls.empty(); })) << c.body;
        // An extra turn after the first callback gives a wrong second one the chance to show up.
        loop->runOnce(50);
        EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{c.files})) << c.body;
        EXPECT_FALSE(selector->isRunning());
        // The index just past the last file gives null: index 1 after one file, index 0 after a
        // cancel.
        EXPECT_EQ(selector->getSelectedFile(static_cast<uint32_t>(c.files.size())), nullptr);
    }
}

TEST_F(FileSelectorTest, SettingsBecomeTheProgramsArgumentsWithoutAShell)
{
    // Run by a shell, the title would leave a file behind.
    const std::string title = "Import $(touch '" + (tools.dir / "x").string() + "'); `x`";
    struct Case
    {
        std::string program;
        CNewFileSelector::Style style;
        std::vector<std::string> arguments;
    };
    // The expected lists fix several rules. The default extension, PNG, comes before the added
    // JPEG although it is set later. The save name is joined to the folder for the save style
    // alone, and the directory style passes no filters. For a bare folder, zenity gets a trailing
    // slash and kdialog does not.
    const Case cases[] = {
        {"zenity",
         CNewFileSelector::kSelectFile,
         {"--file-selection", "--title=" + title, "--filename=/tmp/start dir/", "--file-filter=PNG | *.png",
          "--file-filter=JPEG | *.jpg"}},
        {"zenity",
         CNewFileSelector::kSelectSaveFile,
         {"--file-selection", "--title=" + title, "--save", "--filename=/tmp/start dir/Init.NorvaPreset",
          "--file-filter=PNG | *.png", "--file-filter=JPEG | *.jpg"}},
        {"zenity",
         CNewFileSelector::kSelectDirectory,
         {"--file-selection", "--title=" + title, "--directory", "--filename=/tmp/start dir/"}},
        {"kdialog",
         CNewFileSelector::kSelectFile,
         {"--title", title, "--getopenfilename", "/tmp/start dir", "PNG (*.png)", "JPEG (*.jpg)"}},
        {"kdialog",
         CNewFileSelector::kSelectSaveFile,
         {"--title", title, "--getsavefilename", "/tmp/start dir/Init.NorvaPreset", "PNG (*.png)",
          "JPEG (*.jpg)"}},
        {"kdialog",
         CNewFileSelector::kSelectDirectory,
         {"--title", title, "--getexistingdirectory", "/tmp/start dir"}},
    };
    for (const auto& c : cases) {
        // A single program may be in the folder, since the one found decides which argument style
        // is used. Removing a file that does not exist is no error here.
        fs::remove(tools.dir / "zenity");
        // Cancelling is enough, because the script records its arguments before the body runs.
        tools.install(c.program, "exit 1");
        auto selector = make(c.style);
        selector->setTitle(title);
        selector->setInitialDirectory("/tmp/start dir");
        selector->setDefaultSaveName("Init.NorvaPreset");
        selector->addFileExtension(CFileExtension("JPEG", "jpg"));
        selector->setDefaultExtension(CFileExtension("PNG", "png"));
        bool ended = false;
        ASSERT_TRUE(selector->run([&](CNewFileSelector*) { ended = true; }));
        ASSERT_TRUE(runUntil([&] { return ended; }));
        // The callback has come, so the script has ended and its argument file is complete.
        auto args = tools.arguments();
        EXPECT_EQ(args, c.arguments) << c.program << " " << c.style;
        EXPECT_FALSE(fs::exists(tools.dir / "x")) << "nothing was run by a shell";
        fs::remove(tools.dir / c.program);
    }
}

TEST_F(FileSelectorTest, ADelegateIsNotifiedWithTheEndMessage)
{
    struct Delegate : CBaseObject
    {
        std::vector<std::string> seen;
        CMessageResult notify(CBaseObject* sender, IdStringPtr message) override
        {
            auto* selector = dynamic_cast<CNewFileSelector*>(sender);
            // Other messages and senders that are not selectors are passed back as unknown and
            // leave no entry.
            if (message != CNewFileSelector::kSelectEndMessage || !selector)
                return kMessageUnknown;
            // An end without files is recorded as an empty string, so it would still end the wait
            // below and then fail the comparison.
            seen.push_back(selector->getNumSelectedFiles() ? selector->getSelectedFile(0) : "");
            return kMessageNotified;
        }
    };
    tools.install("zenity", "printf '/tmp/folder\\n'");
    auto delegate = makeOwned<Delegate>();
    auto selector = make(CNewFileSelector::kSelectDirectory);
    ASSERT_TRUE(selector->run(delegate.get()));
    ASSERT_TRUE(runUntil([&] { return !delegate->seen.empty(); }));
    EXPECT_EQ(delegate->seen, (std::vector<std::string>{"/tmp/folder"}));
}

TEST_F(FileSelectorTest, ClosingTheFrameOrCancellingEndsTheProgram)
{
    // The first pass cancels through the selector, the second destroys the frame under it.
    for (bool closeFrame : {false, true}) {
        // An id left from the previous pass would satisfy the wait below before the new program
        // had started.
        fs::remove(tools.dir / "pid");
        // Has its own frame, which can be destroyed in the middle of the test while the fixture's
        // loop keeps running.
        auto local = std::make_unique<FrameHarness>(CPoint(100, 100));
        local->frame().setRunLoop(loop);
        // exec replaces the shell with sleep under the same process id, so the recorded id is that
        // of the long-running program itself.
        tools.install("zenity", "exec /bin/sleep 30");
        auto selector = owned(new ExternalFileSelector(&local->frame(), CNewFileSelector::kSelectFile));
        int calls = 0;
        // Starts at a value the callback is not expected to write, so a final 0 proves that the
        // callback set it.
        uint32_t files = 99;
        ASSERT_TRUE(selector->run([&](CNewFileSelector* s) {
            ++calls;
            files = s->getNumSelectedFiles();
        }));
        ASSERT_TRUE(runUntil([&] { return tools.pid() > 0; }));
        const pid_t pid = tools.pid();
        // Signal 0 delivers nothing and just tests whether the process exists.
        ASSERT_EQ(::kill(pid, 0), 0) << "the program runs";
        if (closeFrame)
            local = nullptr;  // closes its frame
        else
            selector->cancel();
        // An ended child that nobody has waited for would still be found, so a failing kill()
        // shows that it was also reaped. The loop has not turned since, so this must happen inside
        // cancel() or the frame's closing.
        EXPECT_NE(::kill(pid, 0), 0) << "the program is gone and reaped";
        loop->runOnce(50);
        EXPECT_FALSE(selector->isRunning());
        // A cancel is reported once with no files, while a closed frame leaves the callback
        // uncalled even after another loop turn.
        EXPECT_EQ(calls, closeFrame ? 0 : 1);
        if (!closeFrame) {
            EXPECT_EQ(files, 0u) << "a cancel chooses nothing";
        }
        if (closeFrame) {
            // The selector outlives its frame. A new run() then returns false but still calls its
            // handler before returning, which takes the count from 0 to 1.
            EXPECT_FALSE(selector->run([&](CNewFileSelector*) { ++calls; })) << "no frame any more";
            EXPECT_EQ(calls, 1) << "refused at once";
        }
    }
}

TEST_F(FileSelectorTest, WithoutAProgramTheEndComesAtOnce)
{
    // Nothing was installed, so the folder on PATH holds no program to find.
    auto selector = make(CNewFileSelector::kSelectSaveFile);
    int calls = 0;
    // False does not mean silence: the handler has already run once, with no files, when run()
    // returns. The loop is not turned here, so a delayed call would leave the count at 0.
    EXPECT_FALSE(selector->run([&](CNewFileSelector* s) {
        ++calls;
        EXPECT_EQ(s->getNumSelectedFiles(), 0u);
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(selector->isRunning());
    EXPECT_EQ(CNewFileSelector::create(&h.frame()), nullptr) << "the offscreen frame shows no dialog";
}
