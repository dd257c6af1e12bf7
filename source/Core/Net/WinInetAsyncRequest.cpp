/*
 * Checks an address, sets up a libcurl transfer for it and passes the outcome to a completion
 * function. A request is built and configured in send, then handed to the transfer worker; libcurl
 * feeds receiveBody while data arrives, and finish turns the transfer result into a status and a
 * text for the main thread. The request object owns the easy handle, the header list and the
 * collected body, and it must stay at one place in memory while the transfer runs.
 */
#include "source/Core/Net/WinInetAsyncRequest.h"

#include "source/Core/MainThreadInvoker.h"
#include "source/Core/Net/CurlLibrary.h"
#include "source/Core/Net/HttpTransferWorker.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

// The agent text the update service knows requests by.
constexpr const char* kUserAgent = "juce";

bool isLoopbackHost(std::string host)
{
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (host == "localhost" || host == "[::1]")
        return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string urlPart(const CurlLibrary& curl, CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl.url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return {};
    // libcurl allocated the text, so it is copied and then released with libcurl's own free
    // function.
    std::string result(text);
    curl.free(text);
    return result;
}

bool holdsLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

bool WinInetAsyncRequest::isAllowedUrl(const std::string& url)
{
    const CurlLibrary* curl = CurlLibrary::get();
    if (url.empty() || curl == nullptr)
        return false;
    // The address is judged by libcurl's own parser, not by comparing prefixes. With flags 0 an
    // address without a scheme is refused.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl->url(), curl->url_cleanup);
    if (!parsed || curl->url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    const std::string scheme = urlPart(*curl, parsed.get(), CURLUPART_SCHEME);
    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackHost(urlPart(*curl, parsed.get(), CURLUPART_HOST));
}

void WinInetAsyncRequest::send(const std::string& url, const Headers& headers, Completion completion,
                               const HttpRequestOptions& options)
{
    // The request gets a copy of the completion, so the one held here can still be called if the
    // start fails.
    std::unique_ptr<WinInetAsyncRequest> request(new WinInetAsyncRequest(completion, options.maxBodyBytes));
    if (request->configure(url, headers, options) && HttpTransferWorker::instance().start(request))
        return;
    // Not started: the request never reached the worker and its completion is still ours.
    if (completion)
        completion(-1, std::string());
}

WinInetAsyncRequest::WinInetAsyncRequest(Completion completion, size_t maxBodyBytes)
    : completion_(std::move(completion)), maxBodyBytes_(maxBodyBytes)
{}

WinInetAsyncRequest::~WinInetAsyncRequest()
{
    // A request holds handles only when the library opened.
    if (const CurlLibrary* curl = CurlLibrary::get()) {
        if (handle_)
            curl->easy_cleanup(handle_);
        // The handle only points to the header list, so the list is freed after the handle.
        // Freeing a null list does nothing.
        curl->slist_free_all(headerList_);
    }
}

// May stop half way: whatever handle or list exists by then stays in the members, and the
// destructor releases it.
bool WinInetAsyncRequest::configure(const std::string& url, const Headers& headers,
                                    const HttpRequestOptions& options)
{
    if (!isAllowedUrl(url))
        return false;  // also when the library did not open
    const CurlLibrary& curl = *CurlLibrary::get();
    for (const auto& [name, value] : headers) {
        // A line break inside a name or value would begin a further header line.
        if (holdsLineBreak(name) || holdsLineBreak(value))
            return false;
        // On failure the append returns null and leaves the old list intact, so headerList_ is
        // replaced only after the check.
        curl_slist* extended = curl.slist_append(headerList_, (name + ": " + value).c_str());
        if (!extended)
            return false;
        headerList_ = extended;
    }
    handle_ = curl.easy_init();
    if (!handle_)
        return false;
    CURL* h = handle_;
    bool ok = curl.easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl.easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    ok = ok && curl.easy_setopt(h, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
    ok = ok && curl.easy_setopt(h, CURLOPT_HTTPHEADER, headerList_) == CURLE_OK;
    // Redirects arrive as their own status; no cookies are kept; peers must prove who they are.
    ok = ok && curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // Keeps libcurl from using signals for timeouts, which do not suit a process with several
    // threads.
    ok = ok && curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                                static_cast<long>(options.connectTimeout.count())) == CURLE_OK;
    ok = ok &&
         curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count())) == CURLE_OK;
    // Lets libcurl refuse a body whose announced size is too large; receiveBody also counts the
    // bytes that really arrive.
    ok = ok &&
         curl.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes_)) == CURLE_OK;
    ok = ok && curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &WinInetAsyncRequest::receiveBody) == CURLE_OK;
    ok = ok && curl.easy_setopt(h, CURLOPT_WRITEDATA, this) == CURLE_OK;
    return ok;
}

size_t WinInetAsyncRequest::receiveBody(char* data, size_t size, size_t count, void* self)
{
    auto* request = static_cast<WinInetAsyncRequest*>(self);
    const size_t bytes = size * count;
    // Compares with the room left instead of adding, so nothing can overflow. With a limit of 10
    // and 7 bytes held, 3 more are taken and 4 are refused.
    if (bytes > request->maxBodyBytes_ - std::min(request->maxBodyBytes_, request->body_.size())) {
        request->bodyTooLarge_ = true;
        return 0;  // ends the transfer with a write error
    }
    request->body_.append(data, bytes);
    return bytes;
}

// Moves the body and the completion out of the request, so it may run only once.
void WinInetAsyncRequest::finish(int transferResult)
{
    long code = 0;
    CurlLibrary::get()->easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
    int32_t status = code > 0 ? static_cast<int32_t>(code) : -1;
    std::string body = std::move(body_);
    // A timeout keeps the partial body, while a body over the limit is dropped below.
    if (transferResult == CURLE_OPERATION_TIMEDOUT)
        status = -1;
    if (bodyTooLarge_ || transferResult == CURLE_FILESIZE_EXCEEDED) {
        status = -1;
        body.clear();
    }
    // Without a zero byte find gives npos, and the minimum keeps the full size.
    body.resize(std::min(body.size(), body.find('\0')));
    // The closure owns all it needs, so the request may be gone before it runs.
    MainThreadInvoker::invoke([status, text = std::move(body), completion = std::move(completion_)] {
        if (completion)
            completion(status, text);
    });
}
