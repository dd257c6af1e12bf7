// The program rules of the main window's commands: stepping through the programs, the default
// name of a saved program file and the names a program may take.
#pragma once

#include <string>

// The program after the current one, the first after the last.
int NextProgram(int current, int count);
// The program before the current one, the last before the first.
int PreviousProgram(int current, int count);
// A name without the characters a file name cannot hold or a file selector misreads: '*', '.',
// '/', ':', '?', '\\', control characters and bytes from 128 on.
std::string SanitizeFileName(const std::string& name);
// "<display name> <program name>.<extension>", both names cleaned.
std::string DefaultProgramFileName(const std::string& displayName, const std::string& programName,
                                   const std::string& extension);
// A program name as the plug-in stores it: its first 64 characters.
std::string StoredProgramName(const std::string& edited);
