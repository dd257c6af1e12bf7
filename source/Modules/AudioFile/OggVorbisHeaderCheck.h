#pragma once
// Checks the comment header of an Ogg Vorbis stream before the decoder parses it: every
// length it holds must fit in the packet, since the decoder trusts them.

#include <cstdio>

// True when the stream's second packet is a Vorbis comment header whose vendor string,
// comment count and comments all lie inside it. Leaves the stream position undefined.
bool oggVorbisCommentsAreSound(std::FILE* stream);
