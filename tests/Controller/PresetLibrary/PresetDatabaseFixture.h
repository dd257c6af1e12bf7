// A content folder of the test's own with a presets list and a preset database over it, preset
// files written into it, and the sqlite3 tool to look at the database from outside.
#pragma once

#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/PresetLibrary/PresetManager.h"
#include "source/Core/State/VellJson.h"

#include "Controller/TestContentFolder.h"
#include "sdk/vst3/updatehandler.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace presetdb {

namespace fs = std::filesystem;

inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A sqlite3 tool in another process that holds a write transaction on the database (its first
// statement, which writes) until it is let go. The tool touches a marker file once the statement
// ran inside the transaction; it waits up to a minute for the lock and stops at an error, so a
// missing marker means the lock was never held. A loaded machine may take long to start it.
class ForeignWriter
{
public:
    explicit ForeignWriter(const std::string& path,
                           const char* statement = "INSERT INTO Tags (name) VALUES ('held');")
        : marker_(path + ".held"),
          pipe_(::popen(("sqlite3 " + quoted(path) + " >/dev/null 2>&1").c_str(), "w"))
    {
        std::filesystem::remove(marker_);
        std::fprintf(pipe_, ".bail on\n.timeout 60000\nBEGIN IMMEDIATE;\n%s\n.system touch %s\n", statement,
                     presetdb::quoted(marker_).c_str());
        std::fflush(pipe_);
        waitUntilHeld();
    }
    ~ForeignWriter() { release(); }
    void release()
    {
        if (pipe_)
            ::pclose(pipe_);
        pipe_ = nullptr;
        std::filesystem::remove(marker_);
    }

private:
    void waitUntilHeld()
    {
        bool held = false;
        for (int attempt = 0; attempt < 6000 && !held; ++attempt) {
            held = std::filesystem::exists(marker_);
            if (!held)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(held) << "the sqlite3 tool never held the write lock";
    }

    std::string marker_;
    FILE* pipe_;
};

class PresetDatabaseTest : public ::testing::Test
{
protected:
    PresetDatabaseTest()
    {
        menu = vst3::IPtr<PresetMenuData>::adopt(new PresetMenuData);
        manager = makeManager();
    }

    ~PresetDatabaseTest() override
    {
        releaseManager(manager);
        EXPECT_EQ(integrityCheck(), "ok\n") << "the database must stay sound";
    }

    vst3::IPtr<PresetManager> makeManager()
    {
        auto made = vst3::IPtr<PresetManager>::adopt(new PresetManager(menu.get()));
        made->setDatabasePath(dbPath());
        return made;
    }

    static void releaseManager(vst3::IPtr<PresetManager>& made)
    {
        if (!made)
            return;
        made->stopRebuild();
        vst3::UpdateHandler::instance().cancelUpdates(made->unknownCast());
        made.reset();
    }

    fs::path presets() const { return content.path() / "Presets"; }
    std::string dbPath() const { return (content.path() / "System" / "presets.db").string(); }

    // Writes a preset container with the header keys given (besides "fileType") and a document
    // that makes its hash differ by the seed.
    fs::path writePreset(const std::string& relative, nlohmann::json header = nlohmann::json::object(),
                         int seed = 0)
    {
        const fs::path path = presets() / relative;
        fs::create_directories(path.parent_path());
        header["fileType"] = "NorvaPreset";
        const nlohmann::json document = {{"seed", seed}, {"name", relative}};
        const std::vector<uint8_t> bytes = VellJson::compress(document, header);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Opens the database when needed, runs a rebuild over the current files and waits for it.
    void rebuildNow()
    {
        menu->invalidate();
        if (!manager->connection()) {
            ASSERT_TRUE(manager->openDatabase());
        } else
            manager->startRebuildThread();
        manager->waitForRebuild();
    }

    // The sqlite3 tool's output for the statements (read-only unless asked otherwise).
    std::string cli(const std::string& statements) const
    {
        return testsupport::commandOutput("sqlite3 " + quoted(dbPath()) + " " + quoted(statements) + " 2>&1");
    }
    std::string integrityCheck() const
    {
        if (!fs::exists(dbPath()))
            return "ok\n";
        return cli("PRAGMA integrity_check;");
    }

    std::vector<std::string> names(const std::string& filter = "",
                                   const std::vector<PresetManager::SortKey>& keys = {
                                       {PresetManager::kName, false}})
    {
        std::vector<std::string> out;
        for (const SQL_PresetRow& row : manager->queryPresets(filter, keys))
            out.push_back(row.name);
        return out;
    }

    TestContentFolder content;
    vst3::IPtr<PresetMenuData> menu;
    vst3::IPtr<PresetManager> manager;
};

}  // namespace presetdb
