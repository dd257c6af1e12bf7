/*
 * Checks the host's built-in resources by what a caller gets back for a number or a name. Strings,
 * menus, toolbars and images are looked up after registerHostResources has run. Menu and
 * accelerator checks share command numbers, so 32796 and 32831 tie a menu entry to its key. Images
 * arrive as cairo surfaces, which the tests destroy after measuring them.
 */
#include "host/resources/HostResources.h"
#include "host/ui/Resources.h"

#include "support/CommandOutput.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

TEST(HostResources, StringsMenusAndToolbarsByNumber)
{
    registerHostResources();
    EXPECT_EQ(loadString(57345), "Ready");
    // Controller names sit at 300 plus the controller number, so 307 names controller 7 and 427
    // names controller 127.
    EXPECT_EQ(loadString(300 + 7), "Volume");
    EXPECT_EQ(loadString(300 + 127), "Poly");
    std::string none;
    EXPECT_FALSE(loadString(300 + 3, none));  // controller 3 has no name
    EXPECT_EQ(loadString(152), "Keyboard Bar Configuration");

    std::unique_ptr<CMenu> menu = buildMainMenu();
    // Fatal, because position 2 is read next and needs a menu of the expected length.
    ASSERT_EQ(menu->GetMenuItemCount(), 6);
    std::string text;
    menu->GetMenuString(2, text, MF_BYPOSITION);
    EXPECT_EQ(text, "E&ngine");
    // An unknown command, tested below as all bits set, would have the grayed bit too, so this
    // also fails if the entry is missing.
    EXPECT_EQ(menu->GetMenuState(32831, MF_BYCOMMAND) & MF_GRAYED, 0u);
    menu->GetMenuString(32796, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "Ne&xt Program\tAlt+N");
    EXPECT_NE(menu->GetMenuState(33000, MF_BYCOMMAND), static_cast<UINT>(-1));  // the programs placeholder
    EXPECT_NE(menu->GetMenuState(32825, MF_BYCOMMAND), static_cast<UINT>(-1));  // inside the recorder submenu

    CAcceleratorTable keys = hostAccelerators();
    // The last flag is Alt, matching the Alt+N shown in the menu text of the same command.
    EXPECT_EQ(keys.translate('N', false, false, true), 32796u);
    EXPECT_EQ(keys.translate(0x7A, false, false, false), 32831u);  // F11

    // Each toolbar's image strip holds one 16 x 15 image per button.
    for (UINT id : {128u, 159u}) {
        const ToolbarResource* toolbar = findToolbar(id);
        ASSERT_NE(toolbar, nullptr);
        int buttons = 0;
        // Zero entries take no image and aren't counted: two commands with a zero between them
        // need a strip 32 pixels wide, not 48.
        for (UINT command : toolbar->ids)
            buttons += command != 0;
        cairo_surface_t* strip = loadResourceBitmap(toolbar->imageName);
        ASSERT_NE(strip, nullptr) << id;
        EXPECT_EQ(cairo_image_surface_get_width(strip), 16 * buttons);
        EXPECT_EQ(cairo_image_surface_get_height(strip), 15);
        cairo_surface_destroy(strip);
    }
}

TEST(HostResources, GeneratedImagesHaveTheirSizesAndAreValidPng)
{
    registerHostResources();
    struct Case
    {
        const char* name;
        int width;
        int height;
    };
    // A numbered image is asked for with a hash before its number; its file, checked below, is
    // 146.png.
    const Case cases[] = {{"VWHEEL", 21, 200},
                          {"#146", 48, 48},
                          {"OBM_UPARROWD", 17, 17},
                          {"OBM_RGARROWI", 17, 17},
                          {"CURSOR_KNOB", 32, 32}};
    for (const Case& c : cases) {
        cairo_surface_t* image = loadResourceBitmap(c.name);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(cairo_image_surface_get_width(image), c.width) << c.name;
        EXPECT_EQ(cairo_image_surface_get_height(image), c.height) << c.name;
        cairo_surface_destroy(image);
    }
    // In quiet mode pngcheck prints nothing for valid files, so the whole output is the exit code
    // line. Error output is merged in, which makes a missing file or a missing tool show up in the
    // comparison.
    std::string report = testsupport::commandOutput("pngcheck -q '" + hostImageFolder() + "/VWHEEL.png' '" +
                                                    hostImageFolder() + "/146.png' 2>&1; echo rc=$?");
    EXPECT_EQ(report, "rc=0\n");
}

TEST(HostResources, ContributionTextInBothForms)
{
    std::optional<std::string> text = loadTextResource(67, "TXT");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("contribution"), std::string::npos);
    std::optional<std::string> page = loadTextResource(67, "HTML");
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("<a href="), std::string::npos);
    // An unknown number and an unknown type both give an empty optional.
    EXPECT_FALSE(loadTextResource(68, "TXT"));
    EXPECT_FALSE(loadTextResource(67, "EXE"));
}

}  // namespace
