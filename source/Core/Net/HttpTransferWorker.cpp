/*
 * Runs web transfers on one background thread. start queues a request under the mutex and wakes
 * the thread, which takes the queue over, drives all transfers through one multi handle and calls
 * finish on each as it ends. The multi handle is created by start but used and cleaned up by the
 * thread, apart from wake-ups, which are sent under the mutex. stop raises stopping_, wakes the
 * thread and joins it.
 */
#include "source/Core/Net/HttpTransferWorker.h"

#include "sdk/vst3/moduleinit.h"
#include "sdk/vst3/updatehandler.h"
#include "source/Core/MainThreadInvoker.h"
#include "source/Core/Net/CurlLibrary.h"
#include "source/Core/Net/WinInetAsyncRequest.h"

#include <pthread.h>

#include <algorithm>

namespace {

// No transfer may run on after the module was left.
vst3::ModuleTerminator gStopTransfers([] { HttpTransferWorker::instance().stop(); });

// The longest wait without network activity; a wake-up from start or stop ends it sooner.
constexpr int kPollMilliseconds = 1000;
constexpr const char* kHttpThreadName = "norva-http";

}  // namespace

HttpTransferWorker& HttpTransferWorker::instance()
{
    // Finished transfers reach the invoker registry and the update handler: built before the
    // worker, they are destroyed after it.
    MainThreadInvoker::pendingCount();
    vst3::UpdateHandler::instance();
    static HttpTransferWorker worker;
    return worker;
}

HttpTransferWorker::~HttpTransferWorker()
{
    stop();
}

bool HttpTransferWorker::start(std::unique_ptr<WinInetAsyncRequest>& request)
{
    // A request reaches the worker only once the library opened.
    const CurlLibrary& curl = *CurlLibrary::get();
    std::lock_guard lock(mutex_);
    if (stopping_)
        return false;  // the module is being left
    if (!thread_.joinable()) {
        // Passed to the thread as an argument, because multi_ is set only after the thread has
        // started.
        CURLM* multi = curl.multi_init();
        if (!multi)
            return false;
        try {
            thread_ = std::thread(&HttpTransferWorker::run, this, multi);
        } catch (...) {
            // Without a thread nobody else would free the handle; the request is still with the
            // caller.
            curl.multi_cleanup(multi);
            return false;
        }
        multi_ = multi;
    }
    incoming_.push_back(std::move(request));
    // Sent with the mutex held: while stopping_ is false the thread cannot leave its loop, so the
    // handle still exists.
    curl.multi_wakeup(static_cast<CURLM*>(multi_));
    return true;
}

void HttpTransferWorker::stop()
{
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            return;
        stopping_ = true;
        CurlLibrary::get()->multi_wakeup(static_cast<CURLM*>(multi_));
        // Moved out so that the join happens without the mutex, which the thread needs in order to
        // see stopping_ and leave. From here isRunning answers false, though the thread may still
        // be finishing.
        worker = std::move(thread_);
    }
    worker.join();
    std::lock_guard lock(mutex_);
    // Reset only after the join; until then start refuses, so two workers never overlap.
    stopping_ = false;
    multi_ = nullptr;
}

bool HttpTransferWorker::isRunning() const
{
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

void HttpTransferWorker::run(void* multiHandle)
{
    pthread_setname_np(pthread_self(), kHttpThreadName);
    auto* multi = static_cast<CURLM*>(multiHandle);
    const CurlLibrary& curl = *CurlLibrary::get();
    std::vector<std::unique_ptr<WinInetAsyncRequest>> active;
    for (;;) {
        std::vector<std::unique_ptr<WinInetAsyncRequest>> arrived;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            // Swapping keeps the lock short: transfers and completions run without the mutex, and
            // start can queue meanwhile.
            arrived.swap(incoming_);
        }
        for (auto& request : arrived) {
            if (curl.multi_add_handle(multi, request->handle()) == CURLM_OK)
                active.push_back(std::move(request));
            else
                request->finish(CURLE_FAILED_INIT);
        }

        int running = 0;
        curl.multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl.multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // The message does not survive the removal of its handle.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            // The handle has to leave the multi handle before the request that holds it is
            // destroyed at the end of this pass.
            curl.multi_remove_handle(multi, easy);
            auto it = std::find_if(active.begin(), active.end(),
                                   [easy](const auto& request) { return request->handle() == easy; });
            if (it == active.end())
                continue;
            std::unique_ptr<WinInetAsyncRequest> done = std::move(*it);
            // Removed from the list before finish, so a completed request is no longer among those
            // aborted on stop.
            active.erase(it);
            done->finish(result);
        }
        // A wake-up sent after the queue was taken but before this call is not lost; libcurl then
        // returns from the poll at once.
        curl.multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }

    // Stopped: abort what runs and drop what waits, without their completions.
    for (auto& request : active)
        curl.multi_remove_handle(multi, request->handle());
    active.clear();
    std::vector<std::unique_ptr<WinInetAsyncRequest>> waiting;
    {
        std::lock_guard lock(mutex_);
        // Nothing can be queued after this, since start refuses while stopping_ is set.
        waiting.swap(incoming_);
    }
    waiting.clear();
    // Comes last, once no easy handle is attached any more.
    curl.multi_cleanup(multi);
}
