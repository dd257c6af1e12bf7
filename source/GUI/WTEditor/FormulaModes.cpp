/*
 * Scans the text letter by letter, without parsing it, and sets flags that steer the evaluator.
 */
#include "source/GUI/WTEditor/FormulaModes.h"

FormulaModes detectFormulaModes(std::string_view text)
{
    FormulaModes modes;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        // NUL stands for a missing neighbour, so a letter at either end passes the exclusions
        // below.
        const char next = i + 1 < size ? text[i + 1] : '\0';
        const char previous = i > 0 ? text[i - 1] : '\0';
        if (c == 'z' || c == 'y')
            modes.multiTable = true;
        if (c == 'y')
            modes.usesY = true;
        // In sqrt(q) the first q is skipped and the second selects magnitudes; likewise pi and exp
        // do not select phases.
        if (c == 'q' && next != 'r')
            modes.magnitude = true;
        if (c == 'p' && next != 'i' && previous != 'x')
            modes.phase = true;
        if (c == 'i' && next == 'n' && previous != 's' && previous != 'r')
            modes.usesInput = true;
    }
    modes.perTableRandom = text.find("rrnd") != std::string_view::npos;
    modes.usesSelection = text.find("sel") != std::string_view::npos;
    return modes;
}
