#include "source/Modules/AudioFile/SoundFileProbe.h"

#include "source/Modules/AudioFile/SoundFile.h"

bool opensAsSoundFile(const std::string& path, int maxChannels)
{
    SoundFile file;
    sound_file_open(file, path);
    const bool audio = file.errorCode == kSoundFileOk && file.channelCount >= 1 &&
                       file.channelCount <= maxChannels && file.sampleRate > 0;
    sound_file_close(file);
    return audio;
}
