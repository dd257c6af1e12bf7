/*
 * Checks how a key or a command number finds its handler. OnCmdMsg takes the number, a
 * notification code and an optional CCmdUI: without one the command's handler runs, with one the
 * command's state is asked for. Its result tells whether anything matched. CAcceleratorTable comes
 * before that step, turning a key and its modifiers into a command number, or 0 if no entry fits.
 */
#include "host/ui/CmdTarget.h"
#include "host/ui/KeyCodes.h"

#include <gtest/gtest.h>

namespace {

class Target : public CCmdTarget
{
public:
    Target()
    {
        onCommand(32789, [this] { ++runs; });
        // One handler serves the whole range and is passed the number, so 44017 can be told from
        // its neighbours.
        onCommandRange(44000, 44999, [this](UINT id) { lastMenuItem = id; });
        onCommand(
            1001, [this] { ++changes; }, EN_CHANGE);
        // The state is worked out at each query from the running flag, so changing the flag needs
        // no further call.
        onUpdate(32790, [this](CCmdUI* ui) {
            ui->Enable(running);
            ui->SetCheck(running ? 1 : 0);
        });
    }
    int runs = 0;
    UINT lastMenuItem = 0;
    int changes = 0;
    bool running = false;
};

TEST(CommandRouting, CommandsRangesNotificationsAndUpdates)
{
    Target target;
    EXPECT_TRUE(target.OnCmdMsg(32789, 0, nullptr));
    EXPECT_EQ(target.runs, 1);
    EXPECT_TRUE(target.OnCmdMsg(44017, 0, nullptr));
    EXPECT_EQ(target.lastMenuItem, 44017u);
    EXPECT_FALSE(target.OnCmdMsg(1001, 0, nullptr));  // a click is not a change
    EXPECT_TRUE(target.OnCmdMsg(1001, EN_CHANGE, nullptr));
    EXPECT_EQ(target.changes, 1);
    EXPECT_FALSE(target.OnCmdMsg(5, 0, nullptr));

    CCmdUI stopped(32790);
    EXPECT_TRUE(target.OnCmdMsg(32790, 0, &stopped));
    EXPECT_FALSE(stopped.enabled);
    EXPECT_EQ(stopped.checked, 0);
    target.running = true;
    // A fresh object, so the result can't be left over from the first query.
    CCmdUI running(32790);
    target.OnCmdMsg(32790, 0, &running);
    EXPECT_TRUE(running.enabled);
    EXPECT_EQ(running.checked, 1);
    // A command with a handler but no update handler is enabled; one without either is not known.
    CCmdUI run(32789);
    EXPECT_TRUE(target.OnCmdMsg(32789, 0, &run));
    EXPECT_TRUE(run.enabled && run.handled);
    CCmdUI unknown(7);
    EXPECT_FALSE(target.OnCmdMsg(7, 0, &unknown));
    EXPECT_FALSE(unknown.handled);
}

TEST(CommandRouting, AcceleratorsMatchKeyAndExactModifiers)
{
    CAcceleratorTable table({{FVIRTKEY, VK_F5, 32789}, {FVIRTKEY | FCONTROL, 'S', 57603}, {0, 'X', 1}});
    EXPECT_EQ(table.translate(VK_F5, false, false, false), 32789u);
    // An extra modifier spoils the match just as a missing one does: F5 with the first flag set
    // gives 0, and so does S without Control.
    EXPECT_EQ(table.translate(VK_F5, true, false, false), 0u);
    EXPECT_EQ(table.translate('S', false, true, false), 57603u);
    EXPECT_EQ(table.translate('S', false, false, false), 0u);
    EXPECT_EQ(table.translate('X', false, false, false), 0u);  // character entries are not keys
}

}  // namespace
