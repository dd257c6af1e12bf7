// Watches a folder and every folder below it for names that appear, disappear or move, on one
// thread of its own (inotify: one watch per folder, folders that appear are watched at once).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

class DirectoryTreeWatcher
{
public:
    // A name that appeared, disappeared or moved, relative to the watched folder with '/'
    // separators ("Tables/User/Pad.wav"). For a folder that appears, the names found inside it
    // when its watch is added are reported too.
    using ChangeListener = std::function<void(std::string_view relativeName)>;
    // Changes may have been missed (the kernel's queue overflowed, or a read failed): everything
    // below the folder may have changed. Watching goes on.
    using LostListener = std::function<void()>;

    // Starts watching `root`; null when it names no folder or the system refuses a watcher.
    static std::unique_ptr<DirectoryTreeWatcher> start(const std::string& root, ChangeListener onChange,
                                                       LostListener onLost);
    // Stops the thread and waits for it; never call from a listener.
    ~DirectoryTreeWatcher();

    DirectoryTreeWatcher(const DirectoryTreeWatcher&) = delete;
    DirectoryTreeWatcher& operator=(const DirectoryTreeWatcher&) = delete;

    const std::string& root() const { return root_; }
    // How many folders are watched (for tests and diagnostics; watcher thread's count).
    size_t watchedFolderCount() const { return watchedCount_.load(std::memory_order_relaxed); }

private:
    DirectoryTreeWatcher(std::string root, int inotifyFd, int wakeFd, ChangeListener onChange,
                         LostListener onLost);

    void run();
    // Watches the folder (relative to the root, empty or ending in '/') and every folder below
    // it; with `report`, tells the listener of every name met on the way.
    void watchTree(const std::string& relative, bool report, int depth);
    void readEvents();

    std::string root_;
    int inotifyFd_;
    int wakeFd_;
    ChangeListener onChange_;
    LostListener onLost_;
    // Watch descriptor → folder relative to the root, ending in '/' (empty for the root).
    std::unordered_map<int, std::string> folders_;
    std::atomic<size_t> watchedCount_{0};
    std::thread thread_;
};
