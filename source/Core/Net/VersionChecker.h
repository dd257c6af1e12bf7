// Asks the update service whether a newer version exists and turns its answer into a result:
// up to date, an update with its release notes, or an error.
#pragma once

#include "source/Core/Net/WinInetAsyncRequest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

using ReplacementTable = std::span<const std::pair<std::string_view, std::string_view>>;

// Replaces every occurrence of each searched text in turn, in the order of the table.
void applyReplacements(std::string& text, ReplacementTable table);

class VersionChecker
{
public:
    // Called once with the outcome; release notes only for an available update.
    using ResultFunction =
        std::function<void(bool success, const std::string& title, const std::string& message,
                           const std::optional<std::string>& releaseNotes)>;

    // Sends the question to the service named by the preferences, with their header lines.
    // The result comes on the main thread, or at once when no request can be made (no or no
    // acceptable address). The format is "AAX", "AU" or "VST" (any other is sent empty); the
    // host text is the host application's name.
    static void check(std::string_view pluginFormat, std::string_view hostText, ResultFunction result,
                      const HttpRequestOptions& options = {});

    static void handleReply(int32_t status, const std::string& body, const ResultFunction& result);

    // The service address followed by the query keys of this system and host.
    static std::string buildRequestUrl(std::string_view serviceUrl, std::string_view pluginFormat,
                                       std::string_view hostText, std::string_view osVersion);
    // The host text as sent: short names for known hosts, spaces as '+', and every other
    // character that could end the value percent-encoded.
    static std::string hostQueryValue(std::string_view hostText);

    static ReplacementTable hostIdentityTable();
    static ReplacementTable releaseNotesTable();
};
