/* The Ogg Vorbis decoder, compiled once as its own translation unit. */
#include <stb/stb_vorbis.h>
