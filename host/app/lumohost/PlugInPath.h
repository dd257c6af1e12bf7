// Where the host finds the plug-in it runs: the file the command line names, else the bundle
// named after the program as it was started, so that a link "Synth" beside "Synth.vst3" runs
// that plug-in under its own settings.
#pragma once

#include <optional>
#include <string>

// The program as started: argv[0] when it holds a '/', else its match on $PATH, else the
// running executable; made absolute without resolving the last link.
std::string startedProgramPath(const std::string& argv0, const std::string& pathVariable,
                               const std::string& currentFolder);

// The program's path with a final ".exe" (any case) replaced by ".vst3", else with ".vst3"
// appended: the bundle a renamed or linked program runs.
std::string bundleBesideProgram(const std::string& programPath);

// The plug-in path the host loads: the extension after the last '/' cut and ".vst3" appended.
std::string plugInPathOf(const std::string& chosenPath);
// The profile name of a plug-in path: its base name without folder and extension.
std::string plugInBaseName(const std::string& plugInPath);
