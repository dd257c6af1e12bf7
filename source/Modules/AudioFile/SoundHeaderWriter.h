#pragma once
// Creating a sound file and writing its header; the caller appends the sample data.

#include <cstdint>
#include <cstdio>
#include <string>

// Creates or truncates path and writes the header of the given type; returns 0 or an
// error code (2 cannot create, 3 sample type not writable, 5 no writer for the header
// type, 9 a write failed).
int mus_header_write(const std::string& path, int headerType, int sampleRate, int channels,
                     int64_t sampleCount, int sampleType, const char* comment, int commentLength,
                     const double* cuePositions, int cueCount);
// The same header written at the stream's position; the path only names the file in messages.
int mus_header_write_to(std::FILE* stream, const std::string& path, int headerType, int sampleRate,
                        int channels, int64_t sampleCount, int sampleType, const char* comment,
                        int commentLength, const double* cuePositions, int cueCount);

// The inputs of one header.
struct HeaderSpec
{
    int sampleRate = 0;
    int channels = 0;
    int64_t dataBytes = 0;
    int sampleType = 0;
    const char* comment = nullptr;
    int commentLength = 0;
    const double* cuePositions = nullptr;
    int cueCount = 0;
};

int write_riff_header(std::FILE* stream, const HeaderSpec& spec);
int write_rf64_header(std::FILE* stream, const HeaderSpec& spec);
int write_aiff_header(std::FILE* stream, const HeaderSpec& spec, bool aifc);
int write_next_header(std::FILE* stream, const HeaderSpec& spec);
int write_ircam_header(std::FILE* stream, const HeaderSpec& spec);
int write_nist_header(std::FILE* stream, const HeaderSpec& spec);
int write_caff_header(std::FILE* stream, const HeaderSpec& spec);

// Writes count header bytes; a short write reports "header_write: ..." and returns 9.
int write_header_bytes(std::FILE* stream, const void* bytes, int64_t count);

// The 80-bit IEEE extended form of a sample rate, as AIFF stores it.
void encodeExtendedRate(double rate, uint8_t out[10]);
