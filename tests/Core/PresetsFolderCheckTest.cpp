/*
 * Builds a scratch tree of complete, missing, looping, dangling and partial folders and compares
 * the exact text presetsFolderProblem gives for each. A usable folder gives an empty string;
 * otherwise the text is the path as passed, a newline and the reason, except that an empty path
 * gets a sentence of its own. The permission case runs last because it alters the complete folder
 * that earlier rows use.
 */
#include "source/Core/PresetsFolderCheck.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path completeContentFolder(const fs::path& folder)
{
    // Taking the parts from the shared list keeps this folder complete when the list changes.
    for (const char* part : kPresetsFolderParts)
        fs::create_directories(folder / part);
    return folder;
}

TEST(PresetsFolderCheck, NamesTheFolderAndWhatKeepsItFromServing)
{
    const fs::path root = testsupport::scratchDir("norva_folder_check_");
    const fs::path good = completeContentFolder(root / "Norva 2 Presets");
    std::ofstream(root / "a file") << "not a folder";
    fs::create_symlink(root / "loop", root / "loop");
    fs::create_symlink(root / "gone", root / "dangling");
    fs::create_directories(root / "partial/Presets");
    // Skins exists without Default, so the message has to name Skins/Default.
    fs::create_directories(root / "partial/Skins");
    fs::create_symlink(good, root / "linked");

    const struct
    {
        fs::path folder;
        std::string problem;
    } cases[] = {
        {good, ""},
        {good.string() + "/", ""},
        {root / "linked", ""},
        {root / "vanished", (root / "vanished").string() + "\ndoes not exist."},
        {root / "a file", (root / "a file").string() + "\nis a file, not a folder."},
        {root / "loop", (root / "loop").string() + "\nis a link that leads back to itself."},
        {root / "dangling", (root / "dangling").string() + "\nis a link to a folder that does not exist."},
        {root / "partial", (root / "partial").string() +
                               "\nlacks the folders Multisamples, Samples, Skins/Default, System, Tables."},
        {"", "No Norva 2 Presets folder is set."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(presetsFolderProblem(c.folder.string()), c.problem) << c.folder;

    // Permissions do not hold back the superuser.
    if (::geteuid() != 0) {
        // Only this subfolder loses write permission, yet the message names the whole folder.
        fs::permissions(good / "System", fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_EQ(presetsFolderProblem(good.string()), good.string() + "\ncannot be written.");
        fs::permissions(good / "System", fs::perms::owner_write, fs::perm_options::add);
    }
}

}  // namespace
