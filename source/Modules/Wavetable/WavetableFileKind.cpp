/*
 * Decides whether a file can be loaded before any loader touches it. classifyWavetableFile is the
 * central test: the extension picks the check for ".256" and PNG files, and everything else is
 * opened with the sound reader and judged by its header. The functions that take an oscillator
 * type build on it, each with its own mix of name tests and content tests. fileHasContentExtension
 * looks at the name alone and never goes to the disk.
 */
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Lower case and without the dot: callers pass an extension that has been through lowerExtension.
constexpr std::array<std::string_view, 5> kAudioExtensions = {"wav", "aif", "aiff", "flac", "ogg"};
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::string lowerAscii(std::string text)
{
    // Only A to Z are changed, whatever the locale, so the bytes of multi-byte UTF-8 characters
    // pass through untouched.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string lowerExtension(const std::string& path)
{
    return lowerAscii(getFileExtension(path));
}

bool isAudioExtension(const std::string& extension)
{
    return std::find(kAudioExtensions.begin(), kAudioExtensions.end(), extension) != kAudioExtensions.end();
}

// The header test reads the open handle, so its answer is taken before the file is closed. The
// close runs whether or not the open succeeded.
bool opensAsSound(const std::string& path)
{
    SoundFile file;
    sound_file_open(file, path);
    const bool ok = hasKnownSoundHeader(file);
    sound_file_close(file);
    return ok;
}

bool startsWithPngSignature(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fopenUtf8(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    unsigned char head[sizeof(kPngSignature)] = {};
    // A file shorter than the eight signature bytes fails the length comparison and is refused.
    return std::fread(head, 1, sizeof(head), file.get()) == sizeof(head) &&
           std::memcmp(head, kPngSignature, sizeof(head)) == 0;
}

// A ".256" file holds whole frames of 256 bytes, at least one.
bool isTable256(const std::string& path)
{
    std::time_t modified = 0;
    uint64_t size = 0;
    // Zero is also a multiple of 256, hence the separate test for an empty file. A size of 512 is
    // two frames; 300 is refused.
    return getFileSizeAndTime(path, modified, size) && size > 0 && size % 256 == 0;
}

}  // namespace

bool hasKnownSoundHeader(const SoundFile& file)
{
    // The header reader takes anything it does not know for headerless audio: such files are not
    // audio by their header.
    return file.errorCode == kSoundFileOk && file.file && file.channelCount > 0 && file.sampleRate > 0 &&
           file.headerType != kHeaderNone && file.headerType != kHeaderRaw &&
           file.headerType != kHeaderMpeg && file.sampleType != kSampleUnknown;
}

int32_t classifyWavetableFile(const std::string& path)
{
    if (path.empty() || !isRegularFile(path))
        return kWavetableFileNone;
    const std::string extension = lowerExtension(path);
    // The ".256" and "png" extensions settle the matter: an audio file renamed to either is not
    // tried as sound afterwards.
    if (extension == "256")
        return isTable256(path) ? kWavetableFile256 : kWavetableFileNone;
    if (extension == "png")
        return startsWithPngSignature(path) ? kWavetableFilePng : kWavetableFileNone;
    // The extension plays no part here, so a sound file with an unusual name is still recognised
    // by its header.
    return opensAsSound(path) ? kWavetableFileAudio : kWavetableFileNone;
}

bool isLoadableFileForKind(int32_t oscType, const std::string& path)
{
    switch (oscType) {
    case kOsc_WT:
        return classifyWavetableFile(path) != kWavetableFileNone;
    case kOsc_MultiSample:
        return lowerExtension(path) == "sfz";
    case kOsc_Spectral:
        // A spectral slot takes a png by its name alone, without the signature check a wavetable
        // slot makes through classifyWavetableFile. The name test comes first and spares opening
        // the file.
        return lowerExtension(path) == "png" || classifyWavetableFile(path) == kWavetableFileAudio;
    case kOsc_Sample:
    case kOsc_Granular:
    case kOsc_Noise:
        return classifyWavetableFile(path) == kWavetableFileAudio;
    default:
        return false;
    }
}

// A true answer says nothing about whether the file exists or can be read.
bool fileHasContentExtension(int32_t oscType, const std::string& path)
{
    const std::string extension = lowerExtension(path);
    switch (oscType) {
    case kOsc_WT:
        return isAudioExtension(extension) || extension == "256" || extension == "png";
    case kOsc_MultiSample:
        return extension == "sfz";
    case kOsc_Spectral:
        return isAudioExtension(extension) || extension == "png";
    case kOsc_Sample:
    case kOsc_Granular:
    case kOsc_Noise:
        return isAudioExtension(extension);
    default:
        return false;
    }
}

// Cases that return decide from the path alone; those that break go on to the audio check after
// the switch.
bool isContentPathAccepted(int32_t oscType, const std::string& path, bool effectVariant)
{
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : lowerAscii(path.substr(dot + 1));
    switch (oscType) {
    case kOsc_MultiSample:
        // A prefix is enough, so "sfz2" passes here although isLoadableFileForKind wants exactly
        // "sfz".
        return dot != std::string::npos && extension.starts_with("sfz");
    case kOsc_Spectral:
        if (dot != std::string::npos && extension.starts_with("png"))
            return true;
        break;
    case kOsc_Noise:
        // "Audio In" names an input and not a file, so it has to be answered before the check that
        // needs a regular file.
        if (effectVariant && path == "Audio In")
            return true;
        break;
    case kOsc_Sample:
    case kOsc_Granular:
        break;
    default:
        return false;
    }
    return classifyWavetableFile(path) == kWavetableFileAudio;
}

bool fileOpensForReading(const std::string& path)
{
    // On some platforms fopen succeeds on a folder, so the regular-file test must come first.
    if (path.empty() || !isRegularFile(path))
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fopenUtf8(path.c_str(), "rb"), &std::fclose);
    return file != nullptr;
}
