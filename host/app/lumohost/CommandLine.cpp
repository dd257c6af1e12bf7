/*
 * Turns command line arguments into flags on the object. ParseArguments strips the leading dash
 * and passes each argument to ParseParam, which stores a file name or looks the switch up in a
 * table. Matching ignores case, and unknown switches are dropped silently.
 */
#include "host/app/lumohost/CommandLine.h"

#include <cstdlib>
#include <strings.h>

namespace {

bool startsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, std::char_traits<char>::length(prefix)) == 0;
}

}  // namespace

void CSpecCommandLineInfo::ParseParam(const char* text, bool isSwitch, bool)
{
    if (!isSwitch) {
        // The first file name wins; later ones are ignored.
        if (m_strFileName.empty())
            m_strFileName = text;
        return;
    }
    // A leading "no" is cut off before the lookup, so a table name must not itself begin with "no"
    // or it could never match.
    const bool value = startsWithNoCase(text, "no");
    const char* name = value ? text + 2 : text;
    struct Switch
    {
        const char* name;
        bool* member;
        bool negate;
    };
    // Most members mean "skip", so "noload" sets skipLoad to true and "load" sets it to false.
    // Entries with negate are the reverse: "parm" sets parameterView to true and "noparm" to
    // false.
    const Switch switches[] = {
        {"load", &skipLoad, false},
        {"save", &skipSave, false},
        {"audio", &skipAudio, false},
        {"mme", &skipWaveDevices, false},
        {"asio", &skipDriverHost, false},
        {"dsound", &skipMappedDevices, false},
        {"midi", &skipMidi, false},
        {"parm", &parameterView, true},
        {"exc", &skipExceptionFilter, false},
        {"ft", &skipFaultTrapping, false},
        {"shell", &forceShellChoice, false},
        {"theme", &skipThemes, false},
        {"sse", &skipSse, false},
        {"sse2", &skipSse2, false},
        {"avrt", &skipMmcss, false},
        {"ghosting", &noGhosting, false},
        {"pv", &pureCallHandler, true},
        {"fs", &fullScreen, true},
        {"fullscreen", &fullScreen, true},
    };
    for (const Switch& entry : switches)
        if (strcasecmp(name, entry.name) == 0) {
            *entry.member = entry.negate ? !value : value;
            return;
        }
    // Seven is the length of "maxchn=", so "maxchn=8" gives 8. Text that is not a number gives 0.
    if (startsWithNoCase(name, "maxchn="))
        maxChannels = std::atoi(name + 7);
}

void CSpecCommandLineInfo::ParseArguments(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone dash is too short to be a switch and is taken as a file name.
        const bool isSwitch = argument.size() > 1 && argument[0] == '-';
        ParseParam(isSwitch ? argument.c_str() + 1 : argument.c_str(), isSwitch, i + 1 == arguments.size());
    }
}
