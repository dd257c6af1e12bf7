/*
 * Builds a query address from the stored service address, the system, the plug-in format and the
 * host, sends it as a GET and turns the reply into a call of the caller's result function. Control
 * runs from check through buildRequestUrl to the asynchronous request, whose completion enters
 * handleReply with a status and a body. Both replacement tables go through the same helper row by
 * row, so a later row sees what earlier rows produced. The preferences are read anew for each
 * check.
 */
#include "source/Core/Net/VersionChecker.h"

#include "source/Core/Net/OsVersionText.h"
#include "source/Core/Prefs.h"
#include "source/Core/ProductInfo.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/State/VellJson.h"

#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Rows match inside a longer text too, and what surrounds the match stays:
// "com.native-instruments.X" becomes "NI HostX" and, by the last row, "NI+HostX".
constexpr std::array<Pair, 16> kHostIdentities = {{
    {"com.image-line.flstudio", "FLStudio"},
    {"Fruity_Wrapper", "FLStudio"},
    {"com.ableton.live", "Live"},
    {"PreSonus_VST2_Host", "StudioOne"},
    {"com.presonus.studioone2", "StudioOne"},
    {"com.cockos.reaper", "Reaper"},
    {"REAPER", "Reaper"},
    {"com.apple.garageband10", "GarageBand"},
    {"com.apple.logic10", "Logic"},
    {"com.ju-x.Hosting-AU", "HostingAU"},
    {"com.renoise.pluginserver", "Renoise"},
    {"Renoise_Plugin_Server", "Renoise"},
    {"com.native-instruments.", "NI Host"},
    {"com.bluecataudio.blue-cat-s-patchwork", "Patchwork"},
    {"Blue_Cat's_VST_Host", "Patchwork"},
    // Last, so that the space of "NI Host" is replaced as well.
    {" ", "+"},
}};

// "&amp;" comes after the other entities: "&amp;quot;" stays the text "&quot;".
constexpr std::array<Pair, 22> kReleaseNoteCleanups = {{
    {"&quot;", "\""}, {"&ldquo;", "\""}, {"&rdquo;", "\""}, {"&lsquo;", "'"},  {"&rsquo;", "'"},
    {"&#39;", "'"},   {"&lt;", "<"},     {"&gt;", ">"},     {"&bull;", "-"},   {"&nbsp;", " "},
    {"&amp;", "&"},   {"<b>", ""},       {"</b>", ""},      {"<i>", ""},       {"</i>", ""},
    {"<br />", ""},   {"<p>", ""},       {"</p>", ""},      {"</strong>", ""}, {"<strong>", "\n"},
    {"\r", ""},       {"\n\n", "\n"},
}};

constexpr const char* kOsName = "linux";
constexpr std::array<std::string_view, 3> kPluginFormats = {"AAX", "AU", "VST"};

constexpr const char* kUpToDateTitle = "Norva 2 Is Up to Date.";
constexpr const char* kUpdateTitle = "Update Available from Your Account on ";
constexpr const char* kParseErrorTitle = "Error";
constexpr const char* kParseErrorMessage = "Unable to parse server response.";
constexpr const char* kConnectionErrorTitle = "Error Contacting Server";
constexpr const char* kConnectionErrorMessage =
    "Unable to connect to vell server. Make sure you are online, or try again later.";

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// '+' passes through because hostQueryValue has already put it in place of spaces. '&' (0x26)
// becomes "%26", so it cannot start another query key. A multi-byte character is encoded byte by
// byte.
std::string percentEncodeKeepingPlus(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte above 127 would otherwise give a negative index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) || c == '+') {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// The match is exact, so "vst" gives an empty view. The result points into the constant table and
// does not depend on the lifetime of the argument.
std::string_view knownFormat(std::string_view format)
{
    for (std::string_view known : kPluginFormats)
        if (format == known)
            return known;
    return {};
}

WinInetAsyncRequest::Headers serviceHeaders(const Prefs& prefs)
{
    WinInetAsyncRequest::Headers headers;
    const std::pair<Prefs::Text, Prefs::Text> lines[] = {
        {Prefs::Text::UpdateHeader1Name, Prefs::Text::UpdateHeader1Value},
        {Prefs::Text::UpdateHeader2Name, Prefs::Text::UpdateHeader2Value},
    };
    // An empty name means the line is not set and is skipped; a name with an empty value is still
    // passed on.
    for (const auto& [name, value] : lines) {
        std::string nameText = prefs.getString(name);
        if (!nameText.empty())
            headers.emplace_back(std::move(nameText), prefs.getString(value));
    }
    return headers;
}

}  // namespace

void applyReplacements(std::string& text, ReplacementTable table)
{
    for (const auto& [searched, replacement] : table)
        text = replaceAll(text, searched, replacement);
}

ReplacementTable VersionChecker::hostIdentityTable()
{
    return kHostIdentities;
}

ReplacementTable VersionChecker::releaseNotesTable()
{
    return kReleaseNoteCleanups;
}

// The table has to run before the encoding, which would turn the space into "%20" and the
// apostrophe of "Blue_Cat's_VST_Host" into "%27", so that those rows no longer matched.
std::string VersionChecker::hostQueryValue(std::string_view hostText)
{
    std::string host(hostText);
    applyReplacements(host, kHostIdentities);
    return percentEncodeKeepingPlus(host);
}

// Every part begins with '&', so the service address must already hold a '?' and a first key.
std::string VersionChecker::buildRequestUrl(std::string_view serviceUrl, std::string_view pluginFormat,
                                            std::string_view hostText, std::string_view osVersion)
{
    std::string url(serviceUrl);
    url += "&os=";
    url += kOsName;
    url += "&os_ver=";
    url += percentEncodeKeepingPlus(osVersion);
    url += "&plugin_type=";
    url += knownFormat(pluginFormat);
    url += "&host=";
    url += hostQueryValue(hostText);
    return url;
}

void VersionChecker::check(std::string_view pluginFormat, std::string_view hostText, ResultFunction result,
                           const HttpRequestOptions& options)
{
    Prefs& prefs = Prefs::instance();
    const std::string serviceUrl = prefs.getString(Prefs::Text::UpdateServiceUrl);
    // With no address, status -1 takes the same path as a failed connection, and the result is
    // called on this thread before check returns.
    if (serviceUrl.empty()) {
        handleReply(-1, {}, result);
        return;
    }
    const std::string url = buildRequestUrl(serviceUrl, pluginFormat, hostText, getOsVersionText());
    // The result function moves into the completion because the reply can arrive after check has
    // returned.
    WinInetAsyncRequest::send(
        url, serviceHeaders(prefs),
        [result = std::move(result)](int32_t status, const std::string& body) {
            handleReply(status, body, result);
        },
        options);
}

void VersionChecker::handleReply(int32_t status, const std::string& body, const ResultFunction& result)
{
    if (!result)
        return;
    if (status == 204) {
        result(true, kUpToDateTitle,
               std::string("No update is available at this time (version ") + product::kVersion + ").",
               std::nullopt);
        return;
    }
    // The request does not follow redirects, so a 303 arrives here with its body, which describes
    // the new version.
    if (status != 303) {
        result(false, kConnectionErrorTitle, kConnectionErrorMessage, std::nullopt);
        return;
    }
    // Both texts live outside the try block so that the final call of result does too; an
    // exception from the caller's function is not mistaken for a parse error.
    std::string title;
    std::string notes;
    try {
        const nlohmann::json reply = jsonFromText(body);
        if (!reply.is_object())
            throw std::runtime_error("no JSON object");
        // A missing key makes at() throw and a value that is not a string makes get() throw; both
        // end in the parse error below.
        const nlohmann::json& latest = reply.at("latest_version");
        const std::string version = latest.at("version_number").get<std::string>();
        notes = latest.at("release_notes").get<std::string>();
        title = std::string(kUpdateTitle) + product::kVendorUrl + ": " + version;
    } catch (const std::exception&) {
        result(false, kParseErrorTitle, kParseErrorMessage, std::nullopt);
        return;
    }
    // Carriage returns go before double line feeds are searched: "a\r\n\r\nb" first becomes
    // "a\n\nb", then "a\nb".
    applyReplacements(notes, kReleaseNoteCleanups);
    trimNonPrinting(notes);
    result(true, title, std::string(), notes);
}
