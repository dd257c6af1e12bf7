#include "source/Modules/AudioFile/SoundFileProbe.h"

#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SoundFile.h"

bool opensAsSoundFile(const std::string& path, int maxChannels)
{
    SoundFile file;
    sound_file_open(file, path);
    // The header reader takes what it does not know for headerless audio: such a file is no sound.
    const bool audio = file.errorCode == kSoundFileOk && file.headerType != kHeaderNone &&
                       file.headerType != kHeaderRaw && file.channelCount >= 1 &&
                       file.channelCount <= maxChannels && file.sampleRate > 0;
    sound_file_close(file);
    return audio;
}
