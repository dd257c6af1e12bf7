/*
 * Runs window procedures on the thread recorded by markUiThread. Posts, and sends from other
 * threads, share one locked queue that a GLib callback empties in order. A send on the recorded
 * thread calls WindowProc directly, so it can overtake messages posted earlier.
 */
#include "host/ui/Message.h"

#include "host/ui/Wnd.h"
#include "host/ui/WindowRegistry.h"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Posted
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::promise<LRESULT>* reply;  // set for a message sent from another thread
};

struct PostQueue
{
    std::mutex mutex;
    std::deque<Posted> items;
    bool scheduled = false;
};

PostQueue& queue()
{
    static PostQueue* instance = new PostQueue;  // lives until exit: other threads may still post
    return *instance;
}

std::thread::id& uiThread()
{
    // A default id equals no running thread, so isUiThread answers false everywhere until
    // markUiThread has run.
    static std::thread::id id;
    return id;
}

gboolean deliverPosted(gpointer)
{
    std::deque<Posted> items;
    {
        std::lock_guard lock(queue().mutex);
        // Taking the whole batch frees the lock before any WindowProc runs, so handlers can post
        // again; with scheduled cleared, such posts get a new callback.
        items.swap(queue().items);
        queue().scheduled = false;
    }
    for (Posted& item : items) {
        // Looked up only now, since the window may have gone after queuing; a waiting sender then
        // gets 0.
        CWnd* window = windowRegistry().find(item.window);
        LRESULT result = window ? window->WindowProc(item.message, item.wParam, item.lParam) : 0;
        if (item.reply)
            item.reply->set_value(result);
    }
    return G_SOURCE_REMOVE;
}

void enqueue(const Posted& item)
{
    std::lock_guard lock(queue().mutex);
    queue().items.push_back(item);
    if (!queue().scheduled) {
        queue().scheduled = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, deliverPosted, nullptr, nullptr);
    }
}

}  // namespace

void markUiThread()
{
    uiThread() = std::this_thread::get_id();
}

bool isUiThread()
{
    return uiThread() == std::this_thread::get_id();
}

UINT RegisterWindowMessage(std::string_view name)
{
    static std::mutex mutex;
    static std::map<std::string, UINT, std::less<>> names;
    std::lock_guard lock(mutex);
    auto found = names.find(name);
    if (found != names.end())
        return found->second;
    // Names are never removed, so the size is the next free offset: the first gets 0xC000, the
    // second 0xC001.
    UINT number = 0xC000 + static_cast<UINT>(names.size());
    names.emplace(std::string(name), number);
    return number;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!windowRegistry().exists(window))
        return FALSE;
    enqueue({window, message, wParam, lParam, nullptr});
    return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (isUiThread()) {
        CWnd* target = windowRegistry().find(window);
        return target ? target->WindowProc(message, wParam, lParam) : 0;
    }
    if (!windowRegistry().exists(window))
        return 0;
    // The queue holds only a pointer to this local promise; it stays valid because get() blocks
    // until the reply is set.
    std::promise<LRESULT> reply;
    std::future<LRESULT> result = reply.get_future();
    enqueue({window, message, wParam, lParam, &reply});
    return result.get();
}
