#pragma once
// Reads a whole opened sound file into one float array per channel.

#include <cstdint>
#include <vector>

struct SoundFile;

using SoundChannels = std::vector<std::vector<float>>;

// audio holds one (empty) array per channel of the file; answers the frames read (0 for a file that
// failed to open or to give its header), every array resized to them. A length that the header
// only claims (compressed files) is not trusted for the allocation: FLAC is read on in pieces,
// other streams again with room that doubles while they fill it.
int64_t sound_file_read_all(SoundFile& file, SoundChannels& audio);
