// One asynchronous HTTP GET served by the process-wide transfer worker; its completion
// receives the status code and the body on the main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct HttpRequestOptions
{
    // Longer connections or requests end as status -1 with what was read so far.
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds totalTimeout{30000};
    // A longer body ends the request as status -1 with an empty body.
    size_t maxBodyBytes = size_t{1} << 20;
};

class WinInetAsyncRequest
{
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    using Completion = std::function<void(int32_t status, const std::string& body)>;

    // Starts a GET of an https address (or plain http to this machine) with the given header
    // lines. The completion is called exactly once: on the main thread with the status code
    // (-1 when none was read) and the body up to its first zero byte, or at once on this
    // thread with -1 and an empty body when the request cannot start (an address of another
    // kind, a header line holding a line break, no transfer handle, no worker thread).
    static void send(const std::string& url, const Headers& headers, Completion completion,
                     const HttpRequestOptions& options = {});

    // True for https addresses and for http addresses whose host is a loopback name.
    static bool isAllowedUrl(const std::string& url);

    ~WinInetAsyncRequest();
    WinInetAsyncRequest(const WinInetAsyncRequest&) = delete;
    WinInetAsyncRequest& operator=(const WinInetAsyncRequest&) = delete;

    void* handle() const { return handle_; }
    // Ends a transfer that the worker saw complete with the given libcurl result: hands the
    // status and the body to the main thread.
    void finish(int transferResult);

private:
    WinInetAsyncRequest(Completion completion, size_t maxBodyBytes);
    bool configure(const std::string& url, const Headers& headers, const HttpRequestOptions& options);
    static size_t receiveBody(char* data, size_t size, size_t count, void* self);

    void* handle_ = nullptr;  // the libcurl easy handle
    struct curl_slist* headerList_ = nullptr;
    Completion completion_;
    std::string body_;
    size_t maxBodyBytes_;
    bool bodyTooLarge_ = false;
};
