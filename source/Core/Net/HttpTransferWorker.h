// The process-wide thread that runs every web request's transfer through one libcurl multi
// handle. It starts with the first request and stops at the module's exit; its thread is
// named "norva-http".
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WinInetAsyncRequest;

class HttpTransferWorker
{
public:
    static HttpTransferWorker& instance();

    // Hands the request to the worker, starting it when needed. Gives the request back
    // (answers false and leaves it in `request`) when no worker thread can run.
    bool start(std::unique_ptr<WinInetAsyncRequest>& request);

    // Aborts the running transfers and joins the worker; their completions never run. A
    // later start runs a new worker.
    void stop();
    bool isRunning() const;

    ~HttpTransferWorker();

private:
    HttpTransferWorker() = default;
    void run(void* multi);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<WinInetAsyncRequest>> incoming_;
    std::thread thread_;
    void* multi_ = nullptr;  // the libcurl multi handle while a worker runs
    bool stopping_ = false;
};
