/*
 * Decides from a sound file's comment text whether it is factory content, and offers the same test
 * for a path by opening the file first.
 */
#include "source/Modules/Samples/FactoryContent.h"

#include "source/Modules/AudioFile/SoundFile.h"

#include <cstring>

bool isFactoryContentReference(const SoundFile& file)
{
    // The comment ends at its first NUL, as the stored comment bytes do.
    const std::string& stored = file.commentText;
    const std::string text = stored.substr(0, std::strlen(stored.c_str()));
    if (text.empty())
        return false;
    // The size test keeps index 9 inside the text.
    if (text.size() > 9 && text.compare(0, 3, "<!>") == 0 && text[9] == '1')
        return true;
    return text.find(factorycontent::kPackageIdentifier) != std::string::npos;
}

bool isFactoryContentAudioFile(const std::string& path)
{
    SoundFile file;
    sound_file_open(file, path);
    const bool marked = file.errorCode == kSoundFileOk && isFactoryContentReference(file);
    // Runs whether or not the open succeeded, after the comment was tested.
    sound_file_close(file);
    return marked;
}
