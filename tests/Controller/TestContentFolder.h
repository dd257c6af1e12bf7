// A valid content folder of the test's own, under a temporary home, named by the preferences
// while it lives.
#pragma once

#include "source/Core/Prefs.h"
#include "support/TempHome.h"

#include <filesystem>

struct TestContentFolder
{
    TestContentFolder()
    {
        // The folders that make a content folder valid.
        for (const char* folder : {"Multisamples", "Presets", "Samples", "Skins/Default", "System", "Tables"})
            std::filesystem::create_directories(path() / folder);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, path().string() + "/");
    }
    ~TestContentFolder() { Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, ""); }
    TestContentFolder(const TestContentFolder&) = delete;
    TestContentFolder& operator=(const TestContentFolder&) = delete;

    std::filesystem::path path() const { return home.path() / "content"; }

    testsupport::TempHome home;
};
