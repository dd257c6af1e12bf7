// Drawing for the host's windows: a device context over cairo and Pango with the host's GDI calls
// (fills, 3-D edges, pens, arcs, text with DrawText's format flags, bitmaps with copy, stretch,
// alpha blend and colour key), and the objects it selects (fonts, pens, brushes, bitmaps).
#pragma once

#include "host/ui/WinTypes.h"

#include <string>
#include <string_view>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;
class CWnd;

// DrawText format flags.
enum : UINT
{
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_TABSTOP = 0x80,
    DT_NOCLIP = 0x100,
    DT_EXTERNALLEADING = 0x200,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_EDITCONTROL = 0x2000,
    DT_PATH_ELLIPSIS = 0x4000,
    DT_END_ELLIPSIS = 0x8000,
    DT_RTLREADING = 0x20000,
    DT_WORD_ELLIPSIS = 0x40000,
    DT_NOFULLWIDTHCHARBREAK = 0x80000,
    DT_HIDEPREFIX = 0x100000,
    DT_PREFIXONLY = 0x200000,
};

enum : int
{
    TRANSPARENT = 1,
    OPAQUE = 2,
};

enum : int
{
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_NULL = 5,
};

enum : DWORD
{
    SRCCOPY = 0x00CC0020,
};

enum : BYTE
{
    AC_SRC_OVER = 0,
    AC_SRC_ALPHA = 1,
};

struct BLENDFUNCTION
{
    BYTE BlendOp = AC_SRC_OVER;
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = 0;  // AC_SRC_ALPHA: the source's own alpha counts too
};

// System colours the host asks for.
enum : int
{
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};
COLORREF GetSysColor(int index);

class CGdiObject
{
public:
    virtual ~CGdiObject() = default;
};

enum : int
{
    FW_NORMAL = 400,
    FW_BOLD = 700,
};

struct LOGFONT
{
    int lfHeight = 0;  // negative: character height in pixels; positive: cell height
    int lfWidth = 0;
    int lfEscapement = 0;
    int lfOrientation = 0;
    int lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    std::string lfFaceName;
};

class CFont : public CGdiObject
{
public:
    CFont() = default;
    ~CFont() override;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    BOOL CreateFontIndirect(const LOGFONT* font);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, const char* faceName);
    // Size in tenths of a point at 96 pixels per inch.
    BOOL CreatePointFont(int pointSizeTenths, const char* faceName);
    void DeleteObject();
    int GetLogFont(LOGFONT* font) const;

    // The Pango description (sized in pixels); null before a Create call.
    PangoFontDescription* description() const { return description_; }

private:
    LOGFONT log_;
    PangoFontDescription* description_ = nullptr;
};

// The fallback font of windows and dialogs (8 point "MS Sans Serif").
CFont* defaultGuiFont();

class CPen : public CGdiObject
{
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

class CBrush : public CGdiObject
{
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    bool hollow = false;
    COLORREF color = 0;
};

class CDC;

// A bitmap: an ARGB image surface (premultiplied alpha).
class CBitmap : public CGdiObject
{
public:
    CBitmap() = default;
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateBitmap(int width, int height);
    // Takes over a surface reference.
    BOOL Attach(cairo_surface_t* surface);
    BOOL LoadPng(const std::string& path);
    void DeleteObject();
    CSize GetSize() const;
    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_ = nullptr;
};

class CDC
{
public:
    CDC() = default;
    // Draws into a context owned elsewhere (a paint, a test).
    explicit CDC(cairo_t* context);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory context: drawing goes to the bitmap selected into it.
    BOOL CreateCompatibleDC(CDC* dc);
    cairo_t* context() const { return cr_; }

    CFont* SelectObject(CFont* font);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* GetCurrentFont() const { return font_; }

    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF GetBkColor() const { return bkColor_; }

    int SaveDC();
    BOOL RestoreDC(int saved);
    int IntersectClipRect(const CRect& rect);

    void FillSolidRect(const CRect* rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FillRect(const CRect* rect, CBrush* brush);
    void FrameRect(const CRect* rect, CBrush* brush);
    void Draw3dRect(const CRect* rect, COLORREF topLeft, COLORREF bottomRight);
    // Outline with the pen, inside with the brush.
    BOOL Rectangle(const CRect* rect);
    BOOL Ellipse(const CRect* rect);
    // An arc of the ellipse in rect, counter-clockwise from the radial through start to the
    // radial through end.
    BOOL Arc(const CRect* rect, CPoint start, CPoint end);
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    void SetPixel(int x, int y, COLORREF color);

    // Text in the selected font. DrawText answers the height of the text.
    int DrawText(std::string_view text, CRect* rect, UINT format);
    CSize GetTextExtent(std::string_view text);
    BOOL TextOut(int x, int y, std::string_view text);

    // Bitmap copies from the bitmap selected into another memory context.
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop = SRCCOPY);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh,
                    DWORD rop = SRCCOPY);
    BOOL AlphaBlend(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh,
                    BLENDFUNCTION blend);
    // Copies all but the pixels of the key colour.
    BOOL TransparentBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh,
                        COLORREF key);

protected:
    void attachContext(cairo_t* context, bool owned);

private:
    void strokePath(const CPen& pen);
    cairo_surface_t* selectedSurface() const;
    bool copy(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh, double alpha);

    cairo_t* cr_ = nullptr;
    bool ownsContext_ = false;
    CFont* font_ = nullptr;
    CPen* pen_ = nullptr;
    CBrush* brush_ = nullptr;
    CBitmap* bitmap_ = nullptr;
    COLORREF textColor_ = 0;
    COLORREF bkColor_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
    CPoint position_;
    int saves_ = 0;
};

// The context of a paint message of a window; empty when no paint is under way.
class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* window);
};

// Registers the fontconfig aliases of the font names the host uses ("MS Sans Serif", "Arial",
// "Tahoma", ...) once for the process.
void registerFontAliases();
