#pragma once

// Texts of class and interface ids: a known interface by its name, any other id in the braced
// registry form ("{8-4-4-4-12}" of the 16 bytes in order), which TextToGuid reads back.

#include <string>

// "{NULL}" and false for a null id; the interface name or the registry form and true otherwise.
bool GuidToDisplayString(const char* id, std::string& text);
// Reads the braced registry form (38 characters) into the 16 bytes; false for any other text.
bool TextToGuid(const char* text, char* id);
