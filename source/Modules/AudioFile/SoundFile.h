#pragma once
// Access to sound files: one record per opened file, read as 32-bit float channel arrays,
// and the writer of float channels as wave files.
//
// Functions report failure by integer codes (SoundFileError) and write every message,
// with a line feed, to the standard error stream.

#include "source/Modules/AudioFile/SoundFileRecord.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Fills file from the file at path; the outcome is file.errorCode. Always pair with
// sound_file_close.
SoundFile& sound_file_open(SoundFile& file, const std::string& path);
// Reads frames frames into channels[c] (one array per channel of the file; a null entry
// skips that channel); returns the frames read. PCM and Ogg Vorbis files are read from
// their first frame on every call; FLAC continues where the previous call stopped.
int64_t sound_file_read(SoundFile& file, int64_t frames, float* const* channels);
void sound_file_close(SoundFile& file);

// Reads frames interleaved frames of sampleType at the stream's position into outputs.
int64_t sound_file_convert_samples(std::FILE* stream, int channels, int64_t frames, float* const* outputs,
                                   int sampleType);

// Writes channels (one float array of frames samples per channel) as a RIFF wave file, or
// RF64 from 2^31 data bytes, with an optional comment and cue points (fractions of the
// length). headerKind is not used: the header is always wave.
int mus_write(const std::string& path, int sampleRate, int channelCount, int sampleType, int headerKind,
              const float* const* channels, int64_t frames, const char* comment, const double* cuePositions,
              int cueCount);

int checked_write(std::FILE* stream, const void* bytes, int64_t count, const std::string& path);
