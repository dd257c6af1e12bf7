/*
 * Tests the update check in three stages: building the request address, turning a status and body
 * into a title, message and notes, and the whole exchange against a local server. The query and
 * reply tests call static functions directly and touch neither network nor preferences. The
 * fixture tests store the service address and headers in the shared Prefs instance, start a check,
 * then pump deferred calls until the answer arrives. Answers land in a Result that the callback
 * shares with the test, and its call count tells a missing or doubled answer from a single one.
 */
#include "source/Core/Net/VersionChecker.h"

#include "LocalHttpServer.h"
#include "NetTestSupport.h"
#include "source/Core/Net/OsVersionText.h"
#include "source/Core/Prefs.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using testsupport::HttpRequestSeen;
using testsupport::LocalHttpServer;

namespace {

constexpr const char* kConnectionError = "Error Contacting Server";
constexpr const char* kConnectionMessage =
    "Unable to connect to vell server. Make sure you are online, or try again later.";

// The defaults describe a callback that has not run yet. The other fields keep the latest call,
// while the counter adds up.
struct Result
{
    int calls = 0;
    bool success = false;
    std::string title;
    std::string message;
    // Stays unset when an answer carries no notes, which differs from notes that are an empty
    // text.
    std::optional<std::string> notes;
    bool onMainThread = false;
};

// The callback owns a share of the record, so an answer that arrives after a test has given up
// still writes to live memory.
VersionChecker::ResultFunction recordInto(const std::shared_ptr<Result>& result)
{
    return [result](bool success, const std::string& title, const std::string& message,
                    const std::optional<std::string>& notes) {
        ++result->calls;
        result->success = success;
        result->title = title;
        result->message = message;
        result->notes = notes;
        result->onMainThread = vst3::UpdateHandler::instance().isMainThread();
    };
}

// Relies on handleReply answering before it returns: the count is read with no pumping in between,
// and the record is then copied out.
Result replyTo(int32_t status, const std::string& body)
{
    auto result = std::make_shared<Result>();
    VersionChecker::handleReply(status, body, recordInto(result));
    EXPECT_EQ(result->calls, 1);
    return *result;
}

TEST(VersionCheckerQuery, HostTextIsShortenedAndEncoded)
{
    struct Case
    {
        const char* host;
        const char* sent;
    };
    // Replacement exchanges only the matched part of a name, so ".vst3host" survives. A space goes
    // out as "+", and characters with a meaning in a query are percent-encoded, so
    // "a&plugin_type=AU#x" cannot add a second plugin_type key. Text outside ASCII is encoded byte
    // by byte: C3 B6 becomes "%C3%B6".
    const Case cases[] = {
        {"com.image-line.flstudio.vst3host", "FLStudio.vst3host"},
        {"Fruity_Wrapper", "FLStudio"},
        {"REAPER", "Reaper"},
        {"Blue_Cat's_VST_Host", "Patchwork"},
        {"com.native-instruments.Maschine", "NI+HostMaschine"},
        {"My Own Host 2", "My+Own+Host+2"},
        {"a&plugin_type=AU#x", "a%26plugin_type%3DAU%23x"},
        {"H\xC3\xB6st", "H%C3%B6st"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionChecker::hostQueryValue(c.host), c.sent) << c.host;
}

TEST(VersionCheckerQuery, KeysFollowTheServiceAddressInOrder)
{
    // The keys are appended with "&", so the stored service address must already contain its "?".
    // The host passes through the same shortening as above, REAPER becoming Reaper.
    EXPECT_EQ(
        VersionChecker::buildRequestUrl("https://updates.example.org/check?id=n2", "VST", "REAPER", "6.1.0"),
        "https://updates.example.org/check?id=n2&os=linux&os_ver=6.1.0&plugin_type=VST&host=Reaper");
    // A format other than the known ones is sent empty.
    EXPECT_EQ(VersionChecker::buildRequestUrl("https://u.example.org/?a", "CLAP", "x", "6"),
              "https://u.example.org/?a&os=linux&os_ver=6&plugin_type=&host=x");
}

TEST(VersionCheckerQuery, ReplacementsApplyInTableOrder)
{
    const std::pair<std::string_view, std::string_view> table[] = {{"a", "b"}, {"bb", "c"}};
    std::string text = "ab ba";
    // The first pair turns "ab ba" into "bb bb", and the second turns that into "c c". In the
    // opposite order "bb" would find nothing and the result would be "bb bb".
    applyReplacements(text, table);
    EXPECT_EQ(text, "c c");
    // These counts have to change together with the tables; an entry lost or added by accident
    // fails here.
    EXPECT_EQ(VersionChecker::hostIdentityTable().size(), 16u);
    EXPECT_EQ(VersionChecker::releaseNotesTable().size(), 22u);
}

TEST(VersionCheckerReply, StatusDecidesTheOutcome)
{
    const Result upToDate = replyTo(204, "");
    EXPECT_TRUE(upToDate.success);
    EXPECT_EQ(upToDate.title, "Norva 2 Is Up to Date.");
    EXPECT_EQ(upToDate.message, "No update is available at this time (version 2.0.19).");
    EXPECT_FALSE(upToDate.notes);
    EXPECT_EQ(replyTo(204, "{\"ignored\": true}").title, upToDate.title);

    // The body is a well-formed update, so the status alone causes the failure. Even 200 counts as
    // a connection error, and -1 is what a request reports when it ends without a usable reply.
    for (int32_t status : {200, 301, 302, 404, 500, -1}) {
        const Result failed =
            replyTo(status, R"({"latest_version":{"version_number":"9","release_notes":""}})");
        EXPECT_FALSE(failed.success) << status;
        EXPECT_EQ(failed.title, kConnectionError) << status;
        EXPECT_EQ(failed.message, kConnectionMessage) << status;
        EXPECT_FALSE(failed.notes) << status;
    }
}

TEST(VersionCheckerReply, AvailableUpdateCarriesCleanedNotes)
{
    // The \r\n sequences in this raw string are JSON escapes that become line ends during parsing.
    // Entities are decoded once, so "&amp;amp;" ends as "&amp;", and the blanks at both ends are
    // dropped, including the one from "&nbsp;".
    const Result update = replyTo(303, R"({"latest_version": {"version_number": "2.1.0", "release_notes":
        "  <p>New &quot;Drift&quot; mode</p>\r\n\r\n<strong>Fixes</strong>&bull; tom&#39;s &amp;amp; bug&nbsp;\n\n "}})");
    EXPECT_TRUE(update.success);
    EXPECT_EQ(update.title, "Update Available from Your Account on https://vellrecords.example: 2.1.0");
    EXPECT_EQ(update.message, "");
    ASSERT_TRUE(update.notes);
    // One pass of "\n\n" leaves two of the three line ends that the paragraph and the break made.
    EXPECT_EQ(*update.notes, "New \"Drift\" mode\n\nFixes- tom's &amp; bug");
}

TEST(VersionCheckerReply, BadUpdateBodiesAreParseErrors)
{
    // Nests 100,000 arrays, which has to end as a parse error and not as a stack overflow. It is a
    // named variable because the list below keeps a pointer into it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const char* bodies[] = {
        "",
        "not json",
        "{\"latest_version\": ",
        "[]",
        "{\"other\": {}}",
        "{\"latest_version\": \"2.1.0\"}",
        "{\"latest_version\": {\"version_number\": \"2.1.0\"}}",
        "{\"latest_version\": {\"version_number\": 2.1, \"release_notes\": \"x\"}}",
        "{\"latest_version\": {\"version_number\": \"2.1\", \"release_notes\": null}}",
        deep.c_str(),
    };
    // A version sent as the number 2.1 or notes sent as null fail in the same way as broken JSON:
    // both members must be texts.
    for (const char* body : bodies) {
        const Result failed = replyTo(303, body);
        EXPECT_FALSE(failed.success) << std::string(body).substr(0, 40);
        EXPECT_EQ(failed.title, "Error");
        EXPECT_EQ(failed.message, "Unable to parse server response.");
        EXPECT_FALSE(failed.notes);
    }
}

TEST(VersionCheckerReply, LongNotesArriveWhole)
{
    std::string notes;
    // Stops at the first size of at least 1,048,576 bytes: 47,663 pieces of 22 bytes, or
    // 1,048,586.
    while (notes.size() < (size_t{1} << 20))
        notes += "<p>Line &amp; more</p>";
    const Result update = replyTo(
        303, "{\"latest_version\": {\"version_number\": \"3\", \"release_notes\": \"" + notes + "\"}}");
    ASSERT_TRUE(update.notes);
    // Each 22-byte piece shrinks to the 11 bytes of "Line & more", so 524,293 bytes are expected;
    // a cut at some buffer size would fall short.
    EXPECT_EQ(update.notes->size(), notes.size() / 22 * 11);
}

// The Prefs instance outlives each test, so the service settings are cleared both before and after
// one.
class VersionCheckerTest : public testsupport::MainThreadTest
{
protected:
    void SetUp() override
    {
        // The base step binds this thread as the main thread, which onMainThread and the pumping
        // depend on.
        MainThreadTest::SetUp();
        home();  // the preferences live in a folder of the test
        setService("", "", "", "", "");
    }
    void TearDown() override { setService("", "", "", "", ""); }

    static testsupport::TempHome& home()
    {
        // Created on the first call and shared by the tests of this fixture until the process
        // ends.
        static testsupport::TempHome folder;
        return folder;
    }

    static void setService(const std::string& url, const std::string& name1, const std::string& value1,
                           const std::string& name2, const std::string& value2)
    {
        Prefs& prefs = Prefs::instance();
        prefs.setStringPref(Prefs::Text::UpdateServiceUrl, url);
        prefs.setStringPref(Prefs::Text::UpdateHeader1Name, name1);
        prefs.setStringPref(Prefs::Text::UpdateHeader1Value, value1);
        prefs.setStringPref(Prefs::Text::UpdateHeader2Name, name2);
        prefs.setStringPref(Prefs::Text::UpdateHeader2Value, value2);
    }
};

TEST_F(VersionCheckerTest, AsksTheServiceWithItsHeadersAndAnswersOnTheMainThread)
{
    LocalHttpServer server([](LocalHttpServer::Connection& c, const HttpRequestSeen&) {
        c.write(LocalHttpServer::reply(
            303, R"({"latest_version": {"version_number": "2.0.20", "release_notes": "<p>Fixes</p>"}})"));
    });
    // The port is known only once the server exists, so the address is stored after the server is
    // built.
    setService(server.url("/check?product=n2"), "X-Service", "key 1", "X-Mode", "beta");

    auto result = std::make_shared<Result>();
    VersionChecker::check("VST", "My Host", recordInto(result));
    ASSERT_TRUE(pumpUntil([&] { return result->calls > 0; }));
    // Gives a second, unwanted answer time to be delivered before the count is checked.
    pumpFor(20ms);
    EXPECT_EQ(result->calls, 1);
    EXPECT_TRUE(result->onMainThread);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->notes, std::optional<std::string>("Fixes"));

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequestSeen seen = server.requests().at(0);
    const std::string os = getOsVersionText();
    EXPECT_EQ(seen.requestLine,
              "GET /check?product=n2&os=linux&os_ver=" + os + "&plugin_type=VST&host=My+Host HTTP/1.1");
    std::vector<std::string> service;
    // Keeps just the configured lines, in the order received, so the comparison also checks that
    // header 1 goes out before header 2.
    for (const std::string& line : seen.headerLines)
        if (line.rfind("X-", 0) == 0)
            service.push_back(line);
    EXPECT_EQ(service, (std::vector<std::string>{"X-Service: key 1", "X-Mode: beta"}));
}

TEST_F(VersionCheckerTest, WithoutAnAcceptableAddressAnswersTheConnectionErrorAtOnce)
{
    LocalHttpServer server([](LocalHttpServer::Connection& c, const HttpRequestSeen&) {
        c.write(LocalHttpServer::reply(204, ""));
    });
    const std::string urls[] = {"", "http://updates.example.org/check?x", "ftp://127.0.0.1/check?x"};
    for (const std::string& url : urls) {
        setService(url, "X-Service", "key", "", "");
        auto result = std::make_shared<Result>();
        VersionChecker::check("VST", "Host", recordInto(result));
        // Nothing has been pumped yet, so the answer must have come from inside check itself.
        EXPECT_EQ(result->calls, 1) << url;
        EXPECT_FALSE(result->success) << url;
        EXPECT_EQ(result->title, kConnectionError) << url;
    }
    pumpFor(30ms);
    EXPECT_EQ(server.requestCount(), 0);

    // Plain http to this machine is accepted, which shows that the refusals above depend on the
    // address and not on the preferences being ignored.
    setService(server.url("/check?x"), "", "", "", "");
    auto upToDate = std::make_shared<Result>();
    VersionChecker::check("AU", "Host", recordInto(upToDate));
    ASSERT_TRUE(pumpUntil([&] { return upToDate->calls > 0; }));
    EXPECT_EQ(upToDate->title, "Norva 2 Is Up to Date.");
}

}  // namespace
