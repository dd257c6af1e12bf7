#pragma once

// Names of the VST 3 interfaces the host knows, for reports and class lists.

#include <string>

// The interface's name (for example "Vst::IConnectionPoint") when the 16-byte id is one the host
// knows; false (text unchanged) otherwise.
bool GetInterfaceName(const char* id, std::string& text);
