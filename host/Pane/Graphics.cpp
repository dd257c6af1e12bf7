/*
 * Hands out shared bitmaps and fonts from two string-keyed maps, and measures and blits through
 * one shared memory context. A request is turned into a key and looked up, and only a miss loads,
 * scales or creates the object, which the map then owns while callers get a bare pointer. Scaled
 * copies sit in the same map as their sources, under longer keys. Pointers stay good until
 * FreeCaches empties the maps, so callers must neither delete them nor keep them past that call.
 * Code that borrows the shared context puts the previous object back afterwards.
 */
#include "host/Pane/Graphics.h"

#include "host/Pane/Blend.h"
#include "host/Pane/TwoPassScale.h"
#include "host/ui/Resources.h"

#include <cstdio>
#include <map>
#include <memory>

namespace Pane {
namespace {

// The map is built on first use, so it is ready whenever a caller first needs it. Its values are
// unique pointers, so later insertions do not move the bitmaps already handed out.
std::map<std::string, std::unique_ptr<Bitmap>>& bitmapCache()
{
    static std::map<std::string, std::unique_ptr<Bitmap>> cache;
    return cache;
}

std::map<std::string, std::unique_ptr<CFont>>& fontCache()
{
    static std::map<std::string, std::unique_ptr<CFont>> cache;
    return cache;
}

struct Scratch
{
    // Members are destroyed in reverse order, so the context goes before the bitmap that stays
    // selected into it.
    CBitmap pixel;
    CDC dc;
};

std::unique_ptr<Scratch>& scratch()
{
    static std::unique_ptr<Scratch> shared;
    return shared;
}

// A face name is cut to 31 characters, as a logical font holds it.
constexpr size_t kFaceNameMax = 31;

}  // namespace

// A wrapper built with owns false leaves the CBitmap to its creator; those made for the cache
// below own theirs.
Bitmap::~Bitmap()
{
    if (owns)
        delete bitmap;
}

std::string BitmapName::key() const
{
    return isId() ? "#" + std::to_string(id) : name;
}

Bitmap* LoadBitmap(const BitmapName& nameOrId)
{
    std::string key = nameOrId.key();
    // An id outside 0 to 65535 with no name ends up here with an empty key.
    if (key.empty())
        return nullptr;
    auto& cache = bitmapCache();
    if (auto found = cache.find(key); found != cache.end())
        return found->second.get();
    auto loaded = std::make_unique<CBitmap>();
    bool ok = false;
    if (nameOrId.isId()) {
        ok = loaded->Attach(loadResourceBitmap(key));
    } else {
        ok = loaded->LoadPng(key);
        if (!ok)
            ok = loaded->Attach(loadResourceBitmap(key));
    }
    // A failure is not cached, so the next request for the same key tries to load again.
    if (!ok)
        return nullptr;
    auto bitmap = std::make_unique<Bitmap>(key, loaded.release(), true);
    Bitmap* result = bitmap.get();
    cache[key] = std::move(bitmap);
    return result;
}

Bitmap* GetScaledBitmap(Bitmap* bitmap, const CRect& rect, const std::string& name)
{
    if (bitmap == nullptr || bitmap->bitmap == nullptr)
        return nullptr;
    // The size of one frame is compared, not of the whole grid: a 200x20 bitmap with 4 columns and
    // 1 row has 50x20 frames and is returned as it is for a 50x20 rect.
    if (GetFrameSize(bitmap) == rect.Size())
        return bitmap;
    std::string base = !name.empty() ? name : bitmap->name;
    if (base.empty()) {
        char address[64];
        std::snprintf(address, sizeof address, "#PBM%p", static_cast<void*>(bitmap));
        base = address;
    }
    // A base of "knob" and a 50x20 rect give "knob::50x20", so each size has its own entry.
    std::string key = base + "::" + std::to_string(rect.Width()) + "x" + std::to_string(rect.Height());
    auto& cache = bitmapCache();
    if (auto found = cache.find(key); found != cache.end())
        return found->second.get();
    std::unique_ptr<CBitmap> scaled = StretchBitmapCopy(*bitmap->bitmap, rect.Width(), rect.Height());
    if (!scaled)
        return nullptr;
    auto copy = std::make_unique<Bitmap>(key, scaled.release(), true);
    // The drawing mode is copied only when the copy is made; later changes to the source do not
    // reach a copy already cached.
    copy->transparentColor = bitmap->transparentColor;
    copy->alphaLevel = bitmap->alphaLevel;
    copy->frameColumns = bitmap->frameColumns;
    copy->frameRows = bitmap->frameRows;
    Bitmap* result = copy.get();
    cache[key] = std::move(copy);
    return result;
}

Bitmap* LoadScaledBitmap(const BitmapName& nameOrId, const CRect& rect)
{
    return GetScaledBitmap(LoadBitmap(nameOrId), rect, nameOrId.key());
}

CSize GetBitmapSize(const Bitmap* bitmap)
{
    return bitmap != nullptr && bitmap->bitmap != nullptr ? bitmap->bitmap->GetSize() : CSize();
}

CSize GetFrameSize(const Bitmap* bitmap)
{
    CSize size = GetBitmapSize(bitmap);
    if (bitmap == nullptr)
        return size;
    // Column and row counts below 1 are treated as 1, which keeps the division from failing.
    return {size.cx / std::max<short>(1, bitmap->frameColumns),
            size.cy / std::max<short>(1, bitmap->frameRows)};
}

int GetFrameCount(const Bitmap* bitmap)
{
    return bitmap == nullptr ? 0 : bitmap->frameColumns * bitmap->frameRows;
}

CPoint GetFrameOrigin(const Bitmap* bitmap, int index)
{
    if (bitmap == nullptr || bitmap->frameColumns < 1 || bitmap->frameRows < 1)
        return {};
    // Indexes past the last frame wrap round. With 4 columns and 3 rows of 25x20 frames, index 6
    // is column 2, row 1, so (50, 20), and index 12 is back at (0, 0).
    index = std::max(0, index);
    CSize size = GetBitmapSize(bitmap);
    const int columns = bitmap->frameColumns;
    const int rows = bitmap->frameRows;
    return {size.cx / columns * (index % columns), size.cy / rows * ((index / columns) % rows)};
}

void DrawBitmap(CDC* dc, CDC* scratchDC, const Bitmap* bitmap, const CRect& destRect, CPoint srcPoint)
{
    if (dc == nullptr || bitmap == nullptr || bitmap->bitmap == nullptr || destRect.IsRectEmpty())
        return;
    CDC* scratchDc = scratchDC != nullptr ? scratchDC : ScratchDC();
    CBitmap* previous = scratchDc->SelectObject(bitmap->bitmap);
    const int width = destRect.Width();
    const int height = destRect.Height();
    // An alpha level takes precedence over a key colour. A level of 384 is 256 + 128: constant
    // alpha 128 combined with the bitmap's own alpha, while 128 alone uses just the constant.
    if (bitmap->alphaLevel >= 0) {
        BLENDFUNCTION blend;
        blend.SourceConstantAlpha = static_cast<BYTE>(bitmap->alphaLevel & 0xFF);
        blend.AlphaFormat = bitmap->alphaLevel >= 256 ? AC_SRC_ALPHA : 0;
        boundBlits().alphaBlend(dc, destRect.left, destRect.top, width, height, scratchDc, srcPoint.x,
                                srcPoint.y, width, height, blend);
    } else if (bitmap->transparentColor == -1) {
        dc->BitBlt(destRect.left, destRect.top, width, height, scratchDc, srcPoint.x, srcPoint.y, SRCCOPY);
    } else {
        boundBlits().transparentBlt(dc, destRect.left, destRect.top, width, height, scratchDc, srcPoint.x,
                                    srcPoint.y, width, height,
                                    static_cast<COLORREF>(bitmap->transparentColor));
    }
    // GDI lets a bitmap be selected into only one context at a time, so it must be released here
    // before it can be drawn through another.
    scratchDc->SelectObject(previous);
}

// Faces that agree in their first 31 characters share a key, matching the cut made when the font
// is created. Arial at -16, bold and italic, gives "Arial.-16.BI".
std::string FontKey(const std::string& face, int height, bool bold, bool italic, bool underline)
{
    std::string key = face.substr(0, kFaceNameMax) + "." + std::to_string(height) + "." + (bold ? "B" : "N");
    if (italic)
        key += "I";
    if (underline)
        key += "U";
    return key;
}

CFont* GetPointFont(const std::string& face, int points, bool bold, bool italic, bool underline)
{
    // 12 points become -16 (12 × 96 / 72), a character height; an argument of -16 becomes 16, a
    // cell height.
    int height = points > 0 ? -MulDiv(points, kScreenDpi, 72) : -points;
    return GetCachedFont(face, height, bold, italic, underline);
}

CFont* GetCachedFont(const std::string& face, int height, bool bold, bool italic, bool underline)
{
    if (face.empty())
        return nullptr;
    std::string key = FontKey(face, height, bold, italic, underline);
    auto& cache = fontCache();
    if (auto found = cache.find(key); found != cache.end())
        return found->second.get();
    LOGFONT log;
    log.lfHeight = height;
    log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    log.lfItalic = italic ? 1 : 0;
    log.lfUnderline = underline ? 1 : 0;
    log.lfFaceName = face.substr(0, kFaceNameMax);
    auto font = std::make_unique<CFont>();
    if (!font->CreateFontIndirect(&log))
        return nullptr;
    CFont* result = font.get();
    cache[key] = std::move(font);
    return result;
}

CSize GetTextSize(const std::string& text, CFont* font, CDC* dc)
{
    if (dc != nullptr)
        return dc->GetTextExtent(text);
    CDC* scratchDc = ScratchDC();
    CFont* previous = scratchDc->SelectObject(font);
    CSize size = scratchDc->GetTextExtent(text);
    // Putting the old font back keeps the shared context from holding a cached font that
    // FreeCaches may delete.
    scratchDc->SelectObject(previous);
    return size;
}

CSize GetFontCellSize(CFont* font)
{
    // The two escapes are the UTF-8 bytes of the accented capital; the second ends at "p" because
    // that is not a hex digit.
    return GetTextSize("M\xC3\x96p", font);
}

CDC* ScratchDC()
{
    auto& shared = scratch();
    if (!shared) {
        shared = std::make_unique<Scratch>();
        shared->dc.CreateCompatibleDC(nullptr);
        // Measuring needs a context: a one-pixel bitmap stays selected between blits.
        shared->pixel.CreateBitmap(1, 1);
        shared->dc.SelectObject(&shared->pixel);
    }
    return &shared->dc;
}

// The next request rebuilds whatever it needs, including the scratch context.
void FreeCaches()
{
    bitmapCache().clear();
    fontCache().clear();
    scratch().reset();
}

size_t CachedBitmapCount()
{
    return bitmapCache().size();
}

size_t CachedFontCount()
{
    return fontCache().size();
}

}  // namespace Pane
