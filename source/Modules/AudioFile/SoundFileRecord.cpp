/*
 * Defines the deleters of the record's handles where FlacDecoder and OggVorbis_File are complete
 * types, as delete needs them to be.
 */
#include "source/Modules/AudioFile/SoundFileRecord.h"

#include "source/Modules/AudioFile/FlacDecoder.h"

#include <vorbis/vorbisfile.h>

void VorbisFileCloser::operator()(OggVorbis_File* decoder) const
{
    ov_clear(decoder);
    delete decoder;
}
void FileCloser::operator()(std::FILE* file) const
{
    std::fclose(file);
}
void FlacDecoderDeleter::operator()(FlacDecoder* decoder) const
{
    delete decoder;
}
