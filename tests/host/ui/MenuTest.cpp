/*
 * Exercises menus, menu labels, file filters and string resources as plain data, without opening a
 * window. The menu test builds a bar with one submenu, then reads and changes items by command
 * number or by position. The remaining tests feed short strings to the parsers and look at the
 * results, including input that is incomplete or unknown.
 */
#include "host/ui/CommonDialogs.h"
#include "host/ui/Menu.h"
#include "host/ui/Resources.h"

#include <gtest/gtest.h>

namespace {

TEST(Menu, ItemsByCommandReachIntoSubmenus)
{
    CMenu bar;
    bar.CreateMenu();
    auto engine = std::make_unique<CMenu>();
    engine->CreatePopupMenu();
    engine->AppendMenu(MF_STRING, 32789, "&Run");
    engine->AppendMenu(MF_SEPARATOR);
    engine->AppendMenu(MF_STRING | MF_GRAYED, 32842, "Soft Clipping");
    // The bar takes ownership here and engine is null afterwards, so the submenu is reached
    // through GetSubMenu from now on.
    bar.AppendMenu(MF_POPUP, std::move(engine), "E&ngine");
    bar.AppendMenu(MF_STRING, 57664, "&About...");

    EXPECT_EQ(bar.GetMenuItemCount(), 2);
    EXPECT_EQ(bar.GetMenuItemID(0), static_cast<UINT>(-1));  // a submenu
    CMenu* sub = bar.GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetMenuItemID(1), 0u);  // the separator
    // The bar finds the item inside its submenu and answers the state from before the change, so
    // the first check returns unchecked. An unknown command answers -1.
    EXPECT_EQ(bar.CheckMenuItem(32789, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(sub->GetMenuState(32789, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(bar.EnableMenuItem(32842, MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(bar.CheckMenuItem(4242, MF_CHECKED), static_cast<UINT>(-1));

    std::unique_ptr<CMenu> copy = bar.copy();
    EXPECT_TRUE(bar.RemoveMenu(32842, MF_BYCOMMAND));
    // sub still points at the bar's own submenu, so it sees the removal, while the copy made
    // before it doesn't.
    EXPECT_EQ(sub->GetMenuItemCount(), 2);
    EXPECT_EQ(copy->GetSubMenu(0)->GetMenuItemCount(), 3);  // the copy keeps its own items
    std::string text;
    copy->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "E&ngine");
    EXPECT_TRUE(bar.ModifyMenu(1, MF_BYPOSITION | MF_STRING, 32841, "&Donate"));
    EXPECT_EQ(bar.GetMenuItemID(1), 32841u);
}

TEST(Menu, LabelsTurnAmpersandsIntoMnemonicsAndDropTheKeyText)
{
    EXPECT_EQ(menuLabel("Ne&xt Program\tAlt+N"), "Ne_xt Program");
    EXPECT_EQ(menuLabel("Save && Quit"), "Save & Quit");
    // GTK takes a single underscore as the mnemonic mark, so a literal one has to be doubled.
    EXPECT_EQ(menuLabel("snake_case"), "snake__case");
}

TEST(FileFilter, PairsOfNamesAndPatterns)
{
    // Names and patterns alternate between the bars. Inside a pattern field, semicolons part the
    // entries and the blank after one is dropped.
    std::vector<FileFilter> filters =
        parseFileFilter("Audio Files (*.wav; *.mp3)|*.wav; *.mp3|Wave Files (*.wav)|*.wav|All Files|*.*||");
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].name, "Audio Files (*.wav; *.mp3)");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.wav", "*.mp3"}));
    EXPECT_EQ(filters[2].patterns, (std::vector<std::string>{"*.*"}));
    EXPECT_TRUE(parseFileFilter("").empty());
    EXPECT_EQ(parseFileFilter("Banks|*.fxb").size(), 1u);  // without the closing "||"
    // The bar after the name is enough to make a filter, even with no pattern behind it.
    EXPECT_EQ(parseFileFilter("Odd|").size(), 1u);
    EXPECT_TRUE(parseFileFilter("Odd").empty());  // a name without patterns
}

TEST(Resources, StringsByNumber)
{
    registerString(57345, "Ready");
    EXPECT_EQ(loadString(57345), "Ready");
    std::string text = "stale";
    EXPECT_FALSE(loadString(1, text));
    // A failed lookup clears the caller's string, so old text can't pass for a result.
    EXPECT_EQ(text, "");
    EXPECT_EQ(loadResourceBitmap("../etc/passwd"), nullptr);
}

}  // namespace
