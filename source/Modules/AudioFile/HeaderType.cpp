/*
 * Maps a numeric header type to a display name through one fixed table, with "unknown" for numbers
 * outside it.
 */
#include "source/Modules/AudioFile/HeaderType.h"

const char* mus_header_type_name(int headerType)
{
    // Names are found by position alone, so index 3 gives "RIFF"; inserting or removing an entry
    // shifts every name after it.
    static const char* const kNames[] = {
        "unknown", "Sun/Next", "AIFC", "RIFF", "rf64", "BICSF", "NIST", "INRS", "ESPS", "SVX8", "VOC", "SNDT", "raw (no header)",
        "SMP", "AVR", "IRCAM", "Sound Designer 1", "SPPACK", "Mus10", "HCOM", "PSION", "MAUD", "IEEE text", "Matlab", "ADC/OGI",
        "MIDI", "SoundFont", "Gravis Ultrasound patch", "Comdisco SPW signal", "Goldwave sample", "SRFS", "MIDI sample dump",
        "DiamondWare", "CSRE adf", "SBStudioII", "Delusion", "Farandole", "Sample dump", "Ultratracker", "Sy-85", "TX-16W",
        "Digiplayer ST3", "Covox V8", "AVI", "OMF", "Quicktime", "asf", "Sy-99", "Kurzweil 2000", "AIFF", "Ensoniq Paris", "CSL",
        "snack SMP", "Portable Voice Format", "SoundForge", "TwinVQ", "AKAI 4", "Impulse Tracker", "Korg", "unknown", "caff",
        "Turtle Beach", "IRCAM sdif", "Ogg Vorbis", "Flac", "Speex", "mpeg", "shorten", "tta", "wavpack", "Sox"};
    // The limit comes from the table's own size, so it follows when names are appended.
    if (headerType < 0 || headerType >= (int)(sizeof kNames / sizeof kNames[0]))
        return "unknown";
    return kNames[headerType];
}
