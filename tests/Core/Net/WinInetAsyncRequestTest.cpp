/*
 * Tests the asynchronous web request from sending to completion, using small servers on this
 * machine. A test sends from its own thread, which plays the main thread, and pumps deferred calls
 * until the completion has filled a shared Outcome. Requests that cannot start complete inside
 * send, without pumping. The remaining tests cover timeouts, certificate refusal, the address
 * rule, the version text of the system, and leaving the module while a request hangs. Data that a
 * server's handler captures by reference is declared before the server, so it is destroyed after
 * it.
 */
#include "source/Core/Net/WinInetAsyncRequest.h"

#include "LocalHttpServer.h"
#include "LocalTlsServer.h"
#include "NetTestSupport.h"
#include "sdk/vst3/moduleinit.h"
#include "source/Core/Net/HttpTransferWorker.h"
#include "source/Core/Net/OsVersionText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;
using testsupport::HttpRequestSeen;
using testsupport::LocalHttpServer;

namespace {

// Zero calls means that the completion has not run. The status default of 0 differs from the -1 of
// a failed request, so an untouched record is not mistaken for a failure.
struct Outcome
{
    int calls = 0;
    int32_t status = 0;
    std::string body;
    bool onMainThread = false;
};

class WinInetAsyncRequestTest : public testsupport::MainThreadTest
{
protected:
    // Sends and waits for the completion; a second call would be counted by the pumping after it.
    std::shared_ptr<Outcome> fetch(const std::string& url, const WinInetAsyncRequest::Headers& headers = {},
                                   const HttpRequestOptions& options = {})
    {
        auto outcome = start(url, headers, options);
        EXPECT_TRUE(pumpUntil([&] { return outcome->calls > 0; })) << url;
        pumpFor(20ms);
        EXPECT_EQ(outcome->calls, 1) << url;
        return outcome;
    }

    // Returns without pumping, so the caller decides whether to wait, to run several requests
    // together or to check for an immediate completion.
    static std::shared_ptr<Outcome> start(const std::string& url,
                                          const WinInetAsyncRequest::Headers& headers = {},
                                          const HttpRequestOptions& options = {})
    {
        // Shared with the completion, which may run after the test function has returned.
        auto outcome = std::make_shared<Outcome>();
        WinInetAsyncRequest::send(
            url, headers,
            [outcome](int32_t status, const std::string& body) {
                ++outcome->calls;
                outcome->status = status;
                outcome->body = body;
                outcome->onMainThread = vst3::UpdateHandler::instance().isMainThread();
            },
            options);
        return outcome;
    }
};

// Cuts out the text between the first two spaces: in "GET /drip HTTP/1.1" it starts at index 4 and
// takes 5 characters, giving "/drip".
std::string pathOf(const HttpRequestSeen& request)
{
    const size_t start = request.requestLine.find(' ') + 1;
    return request.requestLine.substr(start, request.requestLine.find(' ', start) - start);
}

std::string bigText(size_t size)
{
    std::string text(size, 'x');
    // The pattern exposes lost or swapped blocks. Because 8192 leaves a remainder of 2 when
    // divided by 26, dropping one 8192-byte block shifts all later letters by two.
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

TEST_F(WinInetAsyncRequestTest, RepliesArriveWithTheirStatusAndBody)
{
    const std::string large = bigText(100 * 1024);
    // One byte over 1 MiB. It is served once with its length stated and once without, so the limit
    // has to hold while reading too, not just against the header.
    const std::string tooLarge = bigText((size_t{1} << 20) + 1);
    LocalHttpServer server([&](LocalHttpServer::Connection& c, const HttpRequestSeen& request) {
        const std::string path = pathOf(request);
        if (path == "/empty")
            c.write(LocalHttpServer::reply(200, ""));
        else if (path == "/large")
            c.write(LocalHttpServer::reply(200, large));
        else if (path == "/redirect")
            c.write(LocalHttpServer::reply(302, "moved", "Location: /empty\r\n"));
        else if (path == "/zero")
            c.write(LocalHttpServer::reply(200, std::string("abc\0def", 7)));
        else if (path == "/missing")
            c.write(LocalHttpServer::reply(404, "not here"));
        else if (path == "/cut")
            c.write(LocalHttpServer::head(200, 1000) + "0123456789");  // then closes
        else if (path == "/too-large")
            c.write(LocalHttpServer::reply(200, tooLarge));
        else if (path == "/too-large-unannounced")
            c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + tooLarge);
    });

    struct Case
    {
        const char* path;
        int32_t status;
        std::string body;
    };
    // A body ends at its first zero byte, so the 7 bytes of "/zero" arrive as "abc". "/cut"
    // promises 1000 bytes and closes after 10, yet keeps status 200 and those 10 bytes. A body
    // that is too large gives -1 and no part of the text.
    const Case cases[] = {
        {"/empty", 200, ""},           {"/large", 200, large},
        {"/redirect", 302, "moved"},   {"/zero", 200, "abc"},
        {"/missing", 404, "not here"}, {"/cut", 200, "0123456789"},
        {"/too-large", -1, ""},        {"/too-large-unannounced", -1, ""},
    };
    for (const Case& c : cases) {
        auto outcome = fetch(server.url(c.path));
        EXPECT_EQ(outcome->status, c.status) << c.path;
        // Compared inside EXPECT_TRUE so that a failure prints a size and not 100 KB of text.
        EXPECT_TRUE(outcome->body == c.body) << c.path << ": " << outcome->body.size() << " bytes";
        EXPECT_TRUE(outcome->onMainThread) << c.path;
    }
    // The redirect was not followed: one request per case.
    EXPECT_EQ(server.requestCount(), static_cast<int>(std::size(cases)));
}

TEST_F(WinInetAsyncRequestTest, SendsOnlyTheGivenHeaderLinesAndTheAgent)
{
    // Sends the received header lines back as the body, so the test can check their text and their
    // order.
    LocalHttpServer server([](LocalHttpServer::Connection& c, const HttpRequestSeen& request) {
        std::string echo;
        for (const std::string& line : request.headerLines)
            echo += line + "\n";
        c.write(LocalHttpServer::reply(200, echo));
    });

    auto plain = fetch(server.url("/plain"));
    ASSERT_EQ(plain->status, 200);
    const HttpRequestSeen seen = server.requests().at(0);
    // A header outside these three would be one that the request added by itself.
    for (const std::string& line : seen.headerLines) {
        const std::string name = line.substr(0, line.find(':'));
        EXPECT_TRUE(name == "Host" || name == "User-Agent" || name == "Accept") << line;
    }
    EXPECT_NE(plain->body.find("User-Agent: juce\n"), std::string::npos);
    EXPECT_EQ(seen.requestLine, "GET /plain HTTP/1.1");

    auto given = fetch(server.url("/given"), {{"X-Service-Key", "a b=c"}, {"X-Client", "norva"}});
    ASSERT_EQ(given->status, 200);
    const size_t key = given->body.find("X-Service-Key: a b=c\n");
    const size_t client = given->body.find("X-Client: norva\n");
    EXPECT_NE(key, std::string::npos);
    EXPECT_NE(client, std::string::npos);
    // The lines go out in the order in which the caller listed them.
    EXPECT_LT(key, client);
}

TEST_F(WinInetAsyncRequestTest, RequestsInFlightTogetherKeepTheirBodiesApart)
{
    // The two bodies differ in length and in letters, so a block delivered to the wrong request
    // changes the comparison.
    const std::string first = bigText(64 * 1024);
    const std::string second(48 * 1024, 'Z');
    LocalHttpServer server([&](LocalHttpServer::Connection& c, const HttpRequestSeen& request) {
        const std::string& body = pathOf(request) == "/first" ? first : second;
        // Both replies are written in pieces that interleave in time.
        c.write(LocalHttpServer::head(200, body.size()));
        // 64 KB makes eight pieces and 48 KB six. With 2 ms after each piece, both replies stay
        // open long enough to overlap.
        for (size_t at = 0; at < body.size(); at += 8192) {
            c.write(body.substr(at, 8192));
            std::this_thread::sleep_for(2ms);
        }
    });
    auto a = start(server.url("/first"));
    auto b = start(server.url("/second"));
    // One wait covers both requests, since either may finish first.
    ASSERT_TRUE(pumpUntil([&] { return a->calls > 0 && b->calls > 0; }));
    EXPECT_TRUE(a->body == first);
    EXPECT_TRUE(b->body == second);
    EXPECT_EQ(a->calls + b->calls, 2);
}

TEST_F(WinInetAsyncRequestTest, TimeOutsEndAsNoStatusWithWhatWasRead)
{
    LocalHttpServer server([](LocalHttpServer::Connection& c, const HttpRequestSeen& request) {
        if (pathOf(request) == "/drip") {
            c.write(LocalHttpServer::head(200, 100));
            // One letter every 100 ms would take about 2.6 seconds, far beyond the 350 ms limit,
            // so the limit strikes in the middle of the body. The loop also ends when the client
            // has gone or the server is stopped.
            for (char byte = 'a'; byte <= 'z'; ++byte)
                if (!c.write(std::string(1, byte)) || c.waitForStop(100ms))
                    return;
        } else {
            c.waitForStop(20s);  // hangs without a reply
        }
    });
    HttpRequestOptions quick;
    // Limits the whole request and not the pause between bytes: "/drip" keeps sending and still
    // has to be ended.
    quick.totalTimeout = 350ms;

    auto hanging = fetch(server.url("/hang"), {}, quick);
    EXPECT_EQ(hanging->status, -1);
    EXPECT_EQ(hanging->body, "");

    auto dripping = fetch(server.url("/drip"), {}, quick);
    // The header with status 200 had already arrived, but running out of time replaces it with -1.
    // This differs from a connection closed early, which keeps its status.
    EXPECT_EQ(dripping->status, -1);
    EXPECT_FALSE(dripping->body.empty());
    // How many letters arrive depends on timing, so the body is compared with the alphabet's
    // beginning of the same length.
    EXPECT_EQ(dripping->body, std::string("abcdefghijklmnopqrstuvwxyz").substr(0, dripping->body.size()));
}

TEST_F(WinInetAsyncRequestTest, UnreachableHostsEndOnceOnTheMainThread)
{
    // The first address is refused by this machine. The second fails at name lookup, because names
    // ending in ".invalid" are reserved and never resolve. Both pass the address rule, so the
    // failure comes from the transfer and arrives through the pumping.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(testsupport::closedLocalPort()) + "/",
                                   std::string("https://update.nothing.invalid/")}) {
        auto outcome = fetch(url);
        EXPECT_EQ(outcome->status, -1) << url;
        EXPECT_EQ(outcome->body, "") << url;
        EXPECT_TRUE(outcome->onMainThread) << url;
    }
}

TEST_F(WinInetAsyncRequestTest, RequestsThatCannotStartEndAtOnceOnTheCallingThread)
{
    LocalHttpServer server([](LocalHttpServer::Connection& c, const HttpRequestSeen&) {
        c.write(LocalHttpServer::reply(200, "reached"));
    });
    struct Case
    {
        std::string url;
        WinInetAsyncRequest::Headers headers;
    };
    // The two "/split" addresses lead to a working server, so the line breaks in the header name
    // or value are what stops the request. Sent as they are, they would put an extra header line
    // on the wire.
    const Case cases[] = {
        {"", {}},
        {"not an address", {}},
        {"http://example.com/check", {}},
        {"ftp://127.0.0.1/", {}},
        {"file:///etc/passwd", {}},
        {server.url("/split"), {{"X-Name", "value\r\nX-Added: 1"}}},
        {server.url("/split"), {{"X-Na\nme", "value"}}},
    };
    for (const Case& c : cases) {
        auto outcome = start(c.url, c.headers);
        // Checked straight after sending and without pumping: the completion has already run
        // inside send.
        EXPECT_EQ(outcome->calls, 1) << c.url;
        EXPECT_EQ(outcome->status, -1) << c.url;
        EXPECT_EQ(outcome->body, "") << c.url;
        EXPECT_TRUE(outcome->onMainThread) << c.url;
    }
    // Leaves time for a request that was wrongly started to reach the server before the count is
    // read.
    pumpFor(50ms);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(WinInetAsyncRequestTest, APeerWithoutATrustedCertificateIsRefused)
{
    // The first client skips the certificate checks and must read the body. Without that step, a
    // server that is simply broken would look like a correct refusal.
    testsupport::LocalTlsServer server(LocalHttpServer::reply(200, "secret"));
    ASSERT_NE(server.fetchWithoutChecks().find("secret"), std::string::npos);  // the server works

    auto outcome = fetch("https://localhost:" + std::to_string(server.port()) + "/");
    EXPECT_EQ(outcome->status, -1);
    EXPECT_EQ(outcome->body, "");
    EXPECT_EQ(server.handshakes(), 1);  // only the unchecked client's
    // The request did reach the server and ended during the handshake, before any of the reply
    // could be read.
    EXPECT_EQ(server.refusedHandshakes(), 1);
}

TEST(WinInetAsyncRequestUrls, HttpsAnywhereAndHttpOnlyToThisMachine)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    // The host has to match as a whole: "127.0.0.1.example.org" only begins like a loopback
    // address and is refused. The scheme is compared without regard to case, and an address
    // without a scheme is refused.
    const Case cases[] = {
        {"https://updates.example.org/check?id=1", true},
        {"HTTPS://updates.example.org/", true},
        {"http://127.0.0.1:8080/check", true},
        {"http://127.1.2.3/", true},
        {"http://localhost/", true},
        {"http://[::1]:99/", true},
        {"http://127.0.0.1.example.org/", false},
        {"http://updates.example.org/", false},
        {"ftp://127.0.0.1/", false},
        {"127.0.0.1/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinInetAsyncRequest::isAllowedUrl(c.url), c.allowed) << c.url;
}

TEST(OsVersionText, LeadingNumbersOfTheKernelRelease)
{
    // Reading stops at the first character that is neither a digit nor a dot, and a dot left at
    // the end is dropped, so "6.7." gives "6.7". A release that starts with a letter gives an
    // empty text.
    EXPECT_EQ(osVersionTextOfRelease("6.1.0-18-amd64"), "6.1.0");
    EXPECT_EQ(osVersionTextOfRelease("5.15.167.4-microsoft-standard-WSL2"), "5.15.167.4");
    EXPECT_EQ(osVersionTextOfRelease("6.8.0"), "6.8.0");
    EXPECT_EQ(osVersionTextOfRelease("6.7."), "6.7");
    EXPECT_EQ(osVersionTextOfRelease("rc1"), "");
    const std::string here = getOsVersionText();
    EXPECT_FALSE(here.empty());
    // With only digits and dots the text can stand in a query without encoding.
    EXPECT_EQ(here.find_first_not_of("0123456789."), std::string::npos) << here;
}

// The module's exit while a request hangs: it returns without waiting for the server, the
// completion never runs and the worker thread is gone.
TEST_F(WinInetAsyncRequestTest, ModuleExitAbortsAHangingRequest)
{
    // Atomic because the handler writes it while the test thread is pumping.
    std::atomic<bool> serverGaveUp{false};
    LocalHttpServer server([&](LocalHttpServer::Connection& c, const HttpRequestSeen&) {
        // The wait returns false only if 30 seconds pass without a stop, so the flag means that
        // the server gave up by itself.
        if (!c.waitForStop(30s))
            serverGaveUp = true;
    });
    ASSERT_TRUE(vst3::enterModule(nullptr));
    auto outcome = start(server.url("/hang"));
    // The module must not be left before the request has reached the server; otherwise the exit
    // would not meet a request in flight.
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount() == 1; }));
    // Shows that the name is right and the worker exists. Without it, the later count of 0 would
    // prove nothing.
    EXPECT_EQ(testsupport::threadsNamed("norva-http"), 1);

    ASSERT_TRUE(vst3::exitModule());
    EXPECT_FALSE(HttpTransferWorker::instance().isRunning());
    EXPECT_EQ(testsupport::threadsNamedAfterJoin("norva-http"), 0);
    EXPECT_EQ(MainThreadInvoker::pendingCount(), 0);
    // A completion that was queued despite the exit would be delivered here and counted.
    pumpFor(50ms);
    EXPECT_EQ(outcome->calls, 0);
    // Ends the handler's wait before the flag is read, so the test does not sit through the 30
    // seconds.
    server.stop();
    EXPECT_FALSE(serverGaveUp.load());

    // A later entry serves requests again.
    ASSERT_TRUE(vst3::enterModule(nullptr));
    // Nothing but enterModule runs between the exit and this request, so entering again has to be
    // enough for the worker and the delivery to the main thread to work.
    LocalHttpServer again([](LocalHttpServer::Connection& c, const HttpRequestSeen&) {
        c.write(LocalHttpServer::reply(200, "back"));
    });
    EXPECT_EQ(fetch(again.url("/"))->body, "back");
    ASSERT_TRUE(vst3::exitModule());
}

}  // namespace
