/*
 * Maps the start of a preset name to a category through a fixed table, and translates preset tags
 * to the names they are indexed under. The category lookup walks the table from the top and,
 * within a row, tries the full name before its short prefixes, so the first match wins and row
 * order is part of the behaviour. The tag lookup is separate and uses exact comparison.
 */
#include "source/Controller/PresetLibrary/PresetCategories.h"

#include <cctype>
#include <cstring>

// Built once on the first call; the reference stays valid afterwards. Slots a row leaves out are
// null because aggregate initialization zeroes them.
const std::array<PresetCategory, 49>& categoryTable()
{
    static const std::array<PresetCategory, 49> table{{
        {"808", {}},
        {"Acid", {}},
        {"Ambience", {"AMB"}},
        {"Analog", {"AN"}},
        {"Arpeggio", {"AR", "ARP"}},
        {"Audio Effect", {"EFX"}},
        {"Bass", {"BA", "BS", "MNL", "[BS]"}},
        {"Bell", {"BL", "Bells"}},
        {"Brass", {"BR"}},
        {"Choir", {"VC", "VOX"}},
        {"Chord", {"CH", "CHRD", "[CH]"}},
        {"Downlift", {"DROP", "DOWNER"}},
        {"Drum", {"BD", "DR", "KICK"}},
        {"Drumkit", {"DK", "KIT", "DRUMS"}},
        {"Elec.Piano", {"EP"}},
        {"Guitar", {"GT", "GTR"}},
        {"HiHat", {}},
        {"Hit/Stab", {"HIT", "STAB", "Stabs"}},
        {"Hoover", {"HV"}},
        {"Instrument", {"inst"}},
        {"Keyboard", {"KB", "KY", "KEY", "KEYS"}},
        {"Kick", {}},
        {"Lead", {"LD", "[LD]"}},
        {"Loop", {}},
        {"Mallet", {"MAL"}},
        {"Midrange", {"MID"}},
        {"Modulated Bass", {"MDL"}},
        {"OneShot Bass", {"OS"}},
        {"Orchestra", {"ORCH"}},
        {"Organ", {"OR"}},
        {"Pad", {"PD", "DRONE"}},
        {"Perc", {"PR"}},
        {"Piano", {"PNO", "PIA", "PI", "PN"}},
        {"Pluck", {"PK", "PL", "[PL]"}},
        {"Pluck", {}},
        {"Sawtooth", {"SAW"}},
        {"Seq", {"SQ", "SEQUENCE", "TRANS", "BPM LEAD"}},
        {"SFX", {"FX", "XFX", "GLITCH", "[FX]"}},
        {"Snare", {}},
        {"Soundscape", {"SC"}},
        {"String", {"ST", "STR"}},
        {"Sweep", {"SW"}},
        {"NorvaFX", {"NorvaFX"}},
        {"Synth", {"SY", "SYN"}},
        {"Template", {"INIT"}},
        {"Texture", {"TX", "TEX"}},
        {"Vocal", {"VO"}},
        {"Wobble", {"WB", "WBL", "BPM BASS"}},
        {"Woodwind", {"WW", "WIND"}},
    }};
    return table;
}

namespace {

bool beginsCategory(std::string_view name, const char* entry)
{
    const size_t length = std::strlen(entry);
    if (name.size() < length)
        return false;
    // The casts matter because std::tolower is undefined for negative values, which bytes of UTF-8
    // text can be where char is signed.
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(entry[i])))
            return false;
    // The size test comes first so that name[length] is never read past the end. "BA Reese"
    // matches "BA" because a space follows, while "Bassline" fails "Bass" at the 'l'.
    return name.size() == length || name[length] == ' ' || name[length] == '-' || name[length] == '_';
}

}  // namespace

// For "BA Reese" the row "Bass" fails on its name at the third character, then matches on its
// prefix "BA", and the result is "Bass", not the prefix.
std::string categoryOfPresetName(std::string_view name)
{
    for (const PresetCategory& row : categoryTable()) {
        if (beginsCategory(name, row.name))
            return row.name;
        for (const char* prefix : row.prefixes) {
            // Prefixes fill their slots from the front, so the first null ends the row; it must
            // not reach strlen.
            if (!prefix)
                break;
            if (beginsCategory(name, prefix))
                return row.name;
        }
    }
    return {};
}

// Case matters here, unlike in the category lookup: "WTOsc" becomes "Wavetable", but "wtosc" comes
// back unchanged.
std::optional<std::string> indexedTagName(const std::string& tag)
{
    static const std::pair<const char*, const char*> renamed[] = {{"GranularOsc", "Granular"},
                                                                  {"MultiSampleOsc", "Multisample"},
                                                                  {"SampleOsc", "Sample"},
                                                                  {"SpectralOsc", "Spectral"},
                                                                  {"WTOsc", "Wavetable"}};
    for (const auto& [from, to] : renamed)
        if (tag == from)
            return std::string(to);
    if (tag == "No-WTOsc" || tag == "v1" || tag == "v2")
        return std::nullopt;
    return tag;
}
