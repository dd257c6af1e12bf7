// The Pane framework's shared graphic resources: bitmaps loaded once (with their copies scaled to
// control sizes) in a bitmap cache, fonts made once per face, height and style in a font cache,
// the bitmap blit in a bitmap's drawing mode, and text measures. The caches live while a Pane
// window exists; `FreeCaches` empties them.
#pragma once

#include "host/ui/DC.h"

#include <string>

namespace Pane {

// One bitmap and how to draw it: a grid of equal frames, an optional key colour and an optional
// alpha level (constant alpha in the low 8 bits, bit 8 = the bitmap's own alpha counts too).
class Bitmap
{
public:
    Bitmap(std::string name, CBitmap* bitmap, bool owns) : name(std::move(name)), bitmap(bitmap), owns(owns)
    {}
    virtual ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    std::string name;
    CBitmap* bitmap = nullptr;
    int transparentColor = -1;
    short alphaLevel = -1;
    short frameColumns = 1;
    short frameRows = 1;
    bool owns = false;
};

// A resource id below 65536 or a name: bitmaps are asked for by either.
struct BitmapName
{
    BitmapName(int id) : id(id) {}                            // NOLINT: ids convert as they do in the callers
    BitmapName(const char* name) : name(name ? name : "") {}  // NOLINT
    BitmapName(std::string name) : name(std::move(name)) {}   // NOLINT
    int id = -1;
    std::string name;
    bool isId() const { return id >= 0 && id < 65536; }
    // The cache key: the name, or "#<id>".
    std::string key() const;
};

// The cached bitmap of a resource id or a name (a file path first, then a resource of that name);
// null when neither loads.
Bitmap* LoadBitmap(const BitmapName& nameOrId);
// The bitmap itself when one frame has rect's size, else its copy scaled to rect's size (made
// once per size); null for no bitmap or a failed scale. name: the key the copy's key is made from
// (empty: the bitmap's own name, or "#PBM<address>" when it has none).
Bitmap* GetScaledBitmap(Bitmap* bitmap, const CRect& rect, const std::string& name = {});
Bitmap* LoadScaledBitmap(const BitmapName& nameOrId, const CRect& rect);

CSize GetBitmapSize(const Bitmap* bitmap);
CSize GetFrameSize(const Bitmap* bitmap);
// The frames of the grid (columns × rows), and the top-left corner of frame i, counted along the
// rows (a negative index means frame 0; (0, 0) without a bitmap).
int GetFrameCount(const Bitmap* bitmap);
CPoint GetFrameOrigin(const Bitmap* bitmap, int index);

// Draws the part of the bitmap from srcPoint into destRect, unstretched, in the bitmap's mode:
// blended when it has an alpha level, copied without its key colour when it has one, else copied.
// A null scratchDC means the shared one.
void DrawBitmap(CDC* dc, CDC* scratchDC, const Bitmap* bitmap, const CRect& destRect, CPoint srcPoint);

// The vertical pixels per logical inch of the screen.
constexpr int kScreenDpi = 96;

// A cached font of points (> 0) or a cell height in pixels (≤ 0); null when it cannot be made.
CFont* GetPointFont(const std::string& face, int points, bool bold, bool italic, bool underline);
// A cached font of a height (negative: character height in pixels); key "face.height.B|N[I][U]".
CFont* GetCachedFont(const std::string& face, int height, bool bold, bool italic, bool underline);
std::string FontKey(const std::string& face, int height, bool bold, bool italic, bool underline);

// The extent of the text: in the given font on the scratch context when dc is null, else in the
// font selected into dc.
CSize GetTextSize(const std::string& text, CFont* font, CDC* dc = nullptr);
// The extent of "MÖp" in the font: a capital, an accented capital and a descender.
CSize GetFontCellSize(CFont* font);

// The shared memory context for bitmap blits and measuring.
CDC* ScratchDC();
// Deletes every cached font and bitmap and the scratch context.
void FreeCaches();
// How many bitmaps and fonts are cached.
size_t CachedBitmapCount();
size_t CachedFontCount();

}  // namespace Pane
