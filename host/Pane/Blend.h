// The framework's own alpha blending and colour-keyed copy, in integer arithmetic on 32-bit
// buffers, with the arguments and results of the device context's AlphaBlend and TransparentBlt.
// They stand in when the system routines are not bound.
#pragma once

#include "host/ui/DC.h"

namespace Pane {

// The source area (stretched by picking pixels when the sizes differ) blended onto the destination.
// With per-pixel alpha every destination byte becomes S' + D × (255 − S'.alpha) / 255, S' the source
// pixel scaled by the constant alpha; without it (S × A + D × (255 − A)) / 255. Divisions truncate.
BOOL AlphaBlendBuffers(CDC* dest, int x, int y, int width, int height, CDC* source, int sx, int sy, int sw,
                       int sh, BLENDFUNCTION blend);
// The source area copied onto the destination but for the pixels of the key colour, through a
// monochrome mask: ((destination XOR source) AND mask) XOR source.
BOOL TransparentBltBuffers(CDC* dest, int x, int y, int width, int height, CDC* source, int sx, int sy,
                           int sw, int sh, COLORREF key);

// The blend and key-copy routines the framework draws with.
struct BlitRoutines
{
    BOOL (*alphaBlend)(CDC*, int, int, int, int, CDC*, int, int, int, int, BLENDFUNCTION) = nullptr;
    BOOL (*transparentBlt)(CDC*, int, int, int, int, CDC*, int, int, int, int, COLORREF) = nullptr;
};
// The bound routines: the device context's own, each replaced by the framework's when missing.
BlitRoutines& boundBlits();
// Binds the device context's routines (the first window does).
void bindSystemBlits();

}  // namespace Pane
