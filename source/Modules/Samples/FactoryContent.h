#pragma once
// Marks of the factory content's audio files: the files that come with the product carry a mark
// in their header comments, so that they are kept out of preset packs and stored as factory
// samples.

#include <string>

struct SoundFile;

namespace factorycontent {
// The package identifier that the factory content's files carry in their comments.
inline constexpr const char* kPackageIdentifier = "example.vellrecords.norva2.factory-content";
}  // namespace factorycontent

// True when the opened file's comment text marks factory content.
bool isFactoryContentReference(const SoundFile& file);
// Opens the file's header and tests its comments; a file that cannot be opened is not marked.
bool isFactoryContentAudioFile(const std::string& path);
