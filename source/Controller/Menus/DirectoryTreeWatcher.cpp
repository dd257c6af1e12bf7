/*
 * Follows a folder tree with inotify and tells two callbacks what changed or that changes may have
 * been lost. start() opens the descriptors, watches the existing tree and then starts the thread,
 * so folders_ is not used by two threads at once. The thread waits in run(); readEvents() drains
 * the queue, turns watch descriptors back into relative names and calls watchTree() for folders
 * that appear. The destructor wakes the thread through the eventfd, joins it and then closes both
 * descriptors.
 */
#include "source/Controller/Menus/DirectoryTreeWatcher.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
// Deeper trees are not watched below this depth (a guard against runaway nesting).
constexpr int kMaxDepth = 64;
// How long the thread pauses after a failed wait or read before it tries again.
constexpr int kRetryMs = 100;

bool isFolder(const std::string& path)
{
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::unique_ptr<DirectoryTreeWatcher>
DirectoryTreeWatcher::start(const std::string& root, ChangeListener onChange, LostListener onLost)
{
    if (root.empty() || !isFolder(root))
        return nullptr;
    const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0)
        return nullptr;
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        ::close(inotifyFd);
        return nullptr;
    }
    std::string folder = root;
    if (folder.back() != '/')
        folder += '/';
    // From here the watcher owns both descriptors, so the early return below closes them through
    // the destructor.
    std::unique_ptr<DirectoryTreeWatcher> watcher(new DirectoryTreeWatcher(
        std::move(folder), inotifyFd, wakeFd, std::move(onChange), std::move(onLost)));
    // The tree is watched before the constructor returns, so no change made afterwards is missed.
    watcher->watchTree({}, false, 0);
    if (watcher->folders_.empty())
        return nullptr;
    watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
    return watcher;
}

DirectoryTreeWatcher::DirectoryTreeWatcher(std::string root, int inotifyFd, int wakeFd,
                                           ChangeListener onChange, LostListener onLost)
    : root_(std::move(root)), inotifyFd_(inotifyFd), wakeFd_(wakeFd), onChange_(std::move(onChange)),
      onLost_(std::move(onLost))
{}

DirectoryTreeWatcher::~DirectoryTreeWatcher()
{
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // The thread polls without a timeout, so this write is what ends its wait; the descriptors
        // must stay open until the join is done.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    ::close(inotifyFd_);
    ::close(wakeFd_);
}

void DirectoryTreeWatcher::watchTree(const std::string& relative, bool report, int depth)
{
    if (depth > kMaxDepth)
        return;
    const std::string path = root_ + relative;
    // The watch is added before the folder is listed: a name created in between shows up in the
    // listing, as an event, or as both, so listeners must accept repeats.
    const int wd = ::inotify_add_watch(inotifyFd_, path.c_str(), kWatchMask);
    if (wd < 0)
        return;
    // The same folder met again under another name (a link) is watched once, under its first
    // name; going on would loop through links that point upwards.
    if (auto [it, inserted] = folders_.try_emplace(wd, relative); !inserted && it->second != relative)
        return;
    watchedCount_.store(folders_.size(), std::memory_order_relaxed);
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return;
    // Subfolders are collected first and visited after closedir(), so the recursion holds one
    // directory handle open at a time, however deep it goes.
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Links, and entries whose type the file system does not give, need a stat to tell whether
        // they lead to a folder.
        const bool folder =
            entry->d_type == DT_DIR ||
            ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && isFolder(path + name));
        if (report)
            onChange_(relative + name);
        if (folder)
            subfolders.push_back(relative + name + '/');
    }
    ::closedir(dir);
    for (const std::string& subfolder : subfolders)
        watchTree(subfolder, report, depth + 1);
}

void DirectoryTreeWatcher::run()
{
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno != EINTR) {
                onLost_();
                ::poll(nullptr, 0, kRetryMs);
            }
            continue;
        }
        // The wake-up is tested before the events, so a stop is not delayed by events still
        // queued.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents != 0)
            readEvents();
    }
}

void DirectoryTreeWatcher::readEvents()
{
    // Aligned because inotify_event records are read in place from this buffer.
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR)
                continue;
            onLost_();
            ::poll(nullptr, 0, kRetryMs);
            return;
        }
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Records vary in length: event->len counts the name with its padding. The offset
            // moves on here so that each continue below goes to the next record.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Whatever happened meanwhile is unknown: watch folders that appeared unseen
                // and tell the listener that everything may have changed.
                watchTree({}, false, 0);
                onLost_();
                continue;
            }
            const auto folder = folders_.find(event->wd);
            // The kernel sends this once a watch is gone, also after inotify_rm_watch() below;
            // then the record is already erased and nothing is found.
            if (event->mask & IN_IGNORED) {
                if (folder != folders_.end())
                    folders_.erase(folder);
                watchedCount_.store(folders_.size(), std::memory_order_relaxed);
                continue;
            }
            if (folder == folders_.end() || event->len == 0)
                continue;
            // A copy of the name, as the record it starts from may be erased or moved by the steps
            // below.
            const std::string name = folder->second + event->name;
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_MOVED_FROM | IN_DELETE))) {
                // The folder's watches follow its inode: forget them under the old name, so that
                // a folder moved inside the tree is watched again under its new one.
                const std::string prefix = name + '/';
                for (auto it = folders_.begin(); it != folders_.end();) {
                    if (it->second.compare(0, prefix.size(), prefix) == 0) {
                        ::inotify_rm_watch(inotifyFd_, it->first);
                        it = folders_.erase(it);
                    } else {
                        ++it;
                    }
                }
                watchedCount_.store(folders_.size(), std::memory_order_relaxed);
            }
            // Told before the new folder is walked, so the listener hears of a folder before the
            // names inside it.
            onChange_(name);
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                watchTree(name + '/', true, 1);
        }
    }
}
