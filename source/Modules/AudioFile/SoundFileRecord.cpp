#include "source/Modules/AudioFile/SoundFileRecord.h"

#include "source/Modules/AudioFile/FlacDecoder.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

void StbVorbisCloser::operator()(stb_vorbis* decoder) const
{
    stb_vorbis_close(decoder);
}
void FileCloser::operator()(std::FILE* file) const
{
    std::fclose(file);
}
void FlacDecoderDeleter::operator()(FlacDecoder* decoder) const
{
    delete decoder;
}
