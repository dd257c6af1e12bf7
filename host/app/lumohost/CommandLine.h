// The host's command line: the plug-in file and the switches that leave parts of start-up out
// (or, for a few, switch them on). Switches begin with '-'; a leading "no" turns the feature off.
#pragma once

#include <string>
#include <vector>

class CSpecCommandLineInfo
{
public:
    static constexpr int kDefaultMaxChannels = 32;

    // One argument without its leading '-' when it is a switch. The first plain argument is the
    // plug-in file; later ones and unknown switches change nothing.
    void ParseParam(const char* text, bool isSwitch, bool isLast);
    // Every argument after the program's name.
    void ParseArguments(const std::vector<std::string>& arguments);

    std::string m_strFileName;
    bool skipLoad = false;
    bool skipSave = false;
    bool skipMidi = false;
    bool skipAudio = false;
    bool skipWaveDevices = false;    // "mme": the ALSA read/write devices
    bool skipDriverHost = false;     // "asio": the JACK driver host
    bool skipMappedDevices = false;  // "dsound": the ALSA memory-mapped devices
    bool parameterView = false;
    bool skipExceptionFilter = false;
    bool skipFaultTrapping = false;
    bool forceShellChoice = false;
    bool skipThemes = false;
    bool skipSse = false;
    bool skipSse2 = false;
    bool skipMmcss = false;
    bool fullScreen = false;
    bool noGhosting = false;
    bool pureCallHandler = true;
    int maxChannels = kDefaultMaxChannels;
};
