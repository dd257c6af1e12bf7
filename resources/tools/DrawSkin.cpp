// norva2-skin: draws the default skin's bitmaps into a skin folder, at 1x and 2x.
//   norva2-skin <skin folder>
#include "resources/skin/SkinArt.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: norva2-skin <skin folder>\n");
        return 2;
    }
    const auto error = writeSkinArt(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "norva2-skin: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
