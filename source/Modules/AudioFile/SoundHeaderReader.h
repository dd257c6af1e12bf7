#pragma once
// Recognising a sound file by its first bytes and parsing its header into a SoundFile.

#include <cstdint>
#include <string>

struct SoundFile;

// Reads the header of file's open stream; returns 0 or an error code after writing the
// failure's message. The header type is set before its reader runs.
int mus_header_read(SoundFile& file);

// Reads count bytes from the stream's position into buffer; a short read is reported and
// returns 14.
int header_read(SoundFile& file, uint8_t* buffer, int count);

// True when the file cannot be opened, is shorter than 5 bytes, or starts with no known magic.
bool mus_header_no_header(const std::string& path);

int read_next_header(SoundFile& file);
int read_aiff_header(SoundFile& file, int64_t formOffset);
int read_riff_header(SoundFile& file);
int read_rf64_header(SoundFile& file);
int read_w64_header(SoundFile& file);
int read_caff_header(SoundFile& file);
int mus_header_read_vorbis(SoundFile& file);
int mus_header_read_flac(SoundFile& file);
