// Which files a wavetable slot (and the other oscillator types) can load, decided before the
// load: audio by its header, our own table formats by their extension and signature.
#pragma once

#include <cstdint>
#include <string>

struct SoundFile;

enum WavetableFileKind : int32_t
{
    kWavetableFileNone = 0,   // not importable
    kWavetableFileAudio = 1,  // a sound file whose header the sound-file reader knows
    kWavetableFile256 = 2,    // ".256": 256 unsigned bytes per frame, no header
    kWavetableFilePng = 3,    // a PNG image, one row per frame
};

// The kind of the file at the UTF-8 path. Extensions whose layout this build does not read answer
// kWavetableFileNone, so that drops refuse them up front.
int32_t classifyWavetableFile(const std::string& path);

// Whether an opened sound file has a header the reader knows and a decodable sample type.
bool hasKnownSoundHeader(const SoundFile& file);

// Whether a file of that name can be loaded into a slot of oscillator type oscType (OscTypeId).
bool isLoadableFileForKind(int32_t oscType, const std::string& path);

// Whether the file's extension (any letter case) belongs to the content of oscillator type oscType.
bool fileHasContentExtension(int32_t oscType, const std::string& path);

// Whether a content load for oscillator type oscType may go ahead with path: a multisample
// needs an extension (the text after the last '.') beginning with "sfz", a spectral slot takes
// one beginning with "png" at once, the noise of the effect variant takes "Audio In"; otherwise
// the file must be audio with a known header. Wavetables have their own check
// (classifyWavetableFile); the sub oscillator and unknown types load nothing. Letter case is
// ignored.
bool isContentPathAccepted(int32_t oscType, const std::string& path, bool effectVariant);

// Whether the file at the UTF-8 path can be opened for reading (a folder cannot).
bool fileOpensForReading(const std::string& path);
