/*
 * Fills a table of libcurl function pointers on first use and keeps it for the rest of the
 * process. Callers get either a complete, initialised table or null, so they need to check the
 * table once and not each function.
 */
#include "source/Core/Net/CurlLibrary.h"

#include "platform/LibraryOnFirstUse.h"

namespace {

using platform::resolve;

// The library's soname: the ABI these prototypes were compiled against.
constexpr const char* kCurlLibraryName = "libcurl.so.4";

CurlLibrary* openCurl()
{
    // Kept open for the process: transfers and libcurl's own state outlive any one request.
    void* library = platform::openLibrary(kCurlLibraryName);
    if (library == nullptr)
        return nullptr;
    // Static because its address is handed out and must stay valid after this function returns.
    static CurlLibrary curl;
    // The chain stops at the first function not found, leaving the later entries null; such a
    // table is never returned.
    const bool complete =
        resolve(library, "curl_global_init", curl.global_init) && resolve(library, "curl_free", curl.free) &&
        resolve(library, "curl_url", curl.url) && resolve(library, "curl_url_cleanup", curl.url_cleanup) &&
        resolve(library, "curl_url_set", curl.url_set) && resolve(library, "curl_url_get", curl.url_get) &&
        resolve(library, "curl_slist_append", curl.slist_append) &&
        resolve(library, "curl_slist_free_all", curl.slist_free_all) &&
        resolve(library, "curl_easy_init", curl.easy_init) &&
        resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
        resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
        resolve(library, "curl_easy_getinfo", curl.easy_getinfo) &&
        resolve(library, "curl_multi_init", curl.multi_init) &&
        resolve(library, "curl_multi_cleanup", curl.multi_cleanup) &&
        resolve(library, "curl_multi_wakeup", curl.multi_wakeup) &&
        resolve(library, "curl_multi_add_handle", curl.multi_add_handle) &&
        resolve(library, "curl_multi_remove_handle", curl.multi_remove_handle) &&
        resolve(library, "curl_multi_perform", curl.multi_perform) &&
        resolve(library, "curl_multi_info_read", curl.multi_info_read) &&
        resolve(library, "curl_multi_poll", curl.multi_poll);
    // global_init is itself a resolved entry, so completeness has to be tested first.
    if (!complete || curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &curl;
}

}  // namespace

const CurlLibrary* CurlLibrary::get()
{
    // Initialised once even when several threads ask together; the others wait for the first. A
    // null result is kept too, so a failed opening is not tried again.
    static const CurlLibrary* const curl = openCurl();
    return curl;
}
