// Whether a file opens as sound.
#pragma once

#include <string>

// True when the file opens as sound with a header the reader knows, of 1 to maxChannels channels
// at a positive rate.
bool opensAsSoundFile(const std::string& path, int maxChannels);
