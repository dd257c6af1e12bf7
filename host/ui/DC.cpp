/*
 * Draws with GDI's calls and rules on a cairo context, with text laid out by Pango. A CDC draws
 * either into a context borrowed from a window or into one it makes and owns when a bitmap with a
 * surface is selected; without a context, drawing calls paint nothing, though text can still be
 * measured. Fonts, pens, brushes and bitmaps are selected as plain pointers that the CDC does not
 * own, so they must outlive their selection. Shapes build a path and stroke it with the pen, text
 * output and measuring both go through DrawText, and blits read the bitmap selected in the source
 * CDC.
 */
#include "host/ui/DC.h"

#include "host/ui/Wnd.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace {

// Scales the 0 to 255 channels to cairo's 0 to 1, so 240 becomes about 0.94. The source set here
// is opaque and replaces any surface or pattern that was the context's source.
void setColor(cairo_t* cr, COLORREF color)
{
    cairo_set_source_rgb(cr, GetRValue(color) / 255., GetGValue(color) / 255., GetBValue(color) / 255.);
}

// The pen for shapes and lines when none is selected. One shared object is made on the first call,
// so the reference stays valid between calls.
const CPen& defaultPen()
{
    static const CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    return pen;
}

const CBrush& defaultBrush()
{
    static const CBrush brush(RGB(255, 255, 255));
    return brush;
}

// Text after the '&' prefix rules: the shown text, and the byte index of the underlined character
// (-1 when none).
struct PrefixedText
{
    std::string text;
    // Counts bytes in the text after the prefixes are removed, which is the index Pango expects,
    // not a position in the caller's string.
    int underline = -1;
};

// Drops each '&' that marks a character and turns "&&" into one '&': "&Save && Exit" becomes "Save
// & Exit" with underline 0. When several characters are marked, the last one wins.
PrefixedText resolvePrefix(std::string_view text, bool usePrefix)
{
    PrefixedText out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '&' at the very end has no character to mark, so it fails the bounds test and stays in
        // the text.
        if (usePrefix && text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&')
                out.underline = static_cast<int>(out.text.size());
        }
        out.text += text[i];
    }
    return out;
}

// Pango reports metrics in units of 1/PANGO_SCALE pixel, so the width is divided down to whole
// pixels. The result is at least 1, which keeps tab stops apart even in a tiny font. The layout's
// font must be set beforehand, as its description selects the metrics.
int averageCharWidth(PangoLayout* layout)
{
    PangoContext* context = pango_layout_get_context(layout);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(context, pango_layout_get_font_description(layout), nullptr);
    int width = pango_font_metrics_get_approximate_char_width(metrics) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    return std::max(1, width);
}

}  // namespace

// A fixed palette that does not follow the desktop's theme. An index not listed gives black.
COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    default:
        return RGB(0, 0, 0);
    }
}

// Maps the Windows face names to fonts common on Linux by adding rules to fontconfig's current
// configuration. The once flag lets CreateFontIndirect call this for each font while the rules are
// loaded a single time, also when threads race.
void registerFontAliases()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static const char aliases[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>MS Sans Serif</family><prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>MS Shell Dlg</family><prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Tahoma</family><prefer><family>DejaVu Sans</family><family>Liberation Sans</family></prefer></alias>
  <alias binding="same"><family>Arial</family><prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Courier New</family><prefer><family>Liberation Mono</family><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>)";
        FcConfig* config = FcConfigGetCurrent();
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(aliases), FcFalse);
    });
}

CFont::~CFont()
{
    DeleteObject();
}

void CFont::DeleteObject()
{
    if (description_ != nullptr)
        pango_font_description_free(description_);
    description_ = nullptr;
}

// Replaces any font held before, and keeps the request in log_ so that GetLogFont returns the
// values asked for, not the ones derived here.
BOOL CFont::CreateFontIndirect(const LOGFONT* font)
{
    registerFontAliases();
    DeleteObject();
    log_ = *font;
    description_ = pango_font_description_new();
    pango_font_description_set_family(description_,
                                      font->lfFaceName.empty() ? "MS Sans Serif" : font->lfFaceName.c_str());
    // LOGFONT and Pango share the same weight scale (400 normal, 700 bold), so the number is cast
    // directly; zero or less means normal.
    pango_font_description_set_weight(
        description_, static_cast<PangoWeight>(font->lfWeight > 0 ? font->lfWeight : FW_NORMAL));
    pango_font_description_set_style(description_, font->lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // The sign only selects the meaning of the height: -11 gives an em of 11 pixels, while 16 is a
    // cell height and gives 16 * 0.86 = 13.76. Zero takes 13 as the em, since it fails the test
    // for a positive height below.
    int height = std::abs(font->lfHeight);
    if (height == 0)
        height = 13;
    // A positive height is the cell (ascent + descent); the em is about 0.86 of it in the
    // fonts the names map to.
    double pixels = font->lfHeight > 0 ? height * 0.86 : height;
    // An absolute size is in device units, so the layout's resolution does not scale it a second
    // time.
    pango_font_description_set_absolute_size(description_, pixels * PANGO_SCALE);
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, const char* faceName)
{
    LOGFONT font;
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = italic;
    font.lfUnderline = underline;
    font.lfStrikeOut = strikeOut;
    font.lfFaceName = faceName ? faceName : "";
    return CreateFontIndirect(&font);
}

BOOL CFont::CreatePointFont(int pointSizeTenths, const char* faceName)
{
    LOGFONT font;
    font.lfHeight = -MulDiv(pointSizeTenths, 96, 720);
    font.lfFaceName = faceName ? faceName : "";
    return CreateFontIndirect(&font);
}

// Copies the stored request even when no font exists; the return value tells whether one does.
int CFont::GetLogFont(LOGFONT* font) const
{
    *font = log_;
    return description_ != nullptr;
}

// Made on first use and never deleted, so the pointer stays good until the program ends, even for
// windows and contexts destroyed late.
CFont* defaultGuiFont()
{
    static CFont* font = [] {
        auto* made = new CFont;
        made->CreatePointFont(80, "MS Sans Serif");
        return made;
    }();
    return font;
}

BOOL CPen::CreatePen(int newStyle, int newWidth, COLORREF newColor)
{
    style = newStyle;
    // A width of 0 means one pixel in GDI. The outline insets and line widths elsewhere are taken
    // from this value.
    width = std::max(1, newWidth);
    color = newColor;
    return TRUE;
}

// Clearing hollow matters when the brush is reused: otherwise Rectangle and Ellipse would go on
// skipping the fill.
BOOL CBrush::CreateSolidBrush(COLORREF newColor)
{
    color = newColor;
    hollow = false;
    return TRUE;
}

CBitmap::~CBitmap()
{
    DeleteObject();
}

void CBitmap::DeleteObject()
{
    if (surface_ != nullptr)
        cairo_surface_destroy(surface_);
    surface_ = nullptr;
}

// Any previous surface is released first, so a failed call leaves the bitmap empty. Sizes below 1
// are raised to 1, and a new surface starts fully transparent. On failure cairo returns an error
// surface rather than null, hence the status test and the DeleteObject.
BOOL CBitmap::CreateBitmap(int width, int height)
{
    DeleteObject();
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        DeleteObject();
        return FALSE;
    }
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height)
{
    return CreateBitmap(width, height);
}

// Takes over the caller's reference without adding one, so the caller must not destroy the surface
// afterwards. Null leaves the bitmap empty and returns FALSE.
BOOL CBitmap::Attach(cairo_surface_t* surface)
{
    DeleteObject();
    surface_ = surface;
    return surface_ != nullptr;
}

// The file is read and checked before Attach, so a failed load keeps the bitmap's current picture.
// The error surface still has to be destroyed.
BOOL CBitmap::LoadPng(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return FALSE;
    }
    return Attach(surface);
}

CSize CBitmap::GetSize() const
{
    if (surface_ == nullptr)
        return {};
    return {cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)};
}

CDC::CDC(cairo_t* context)
{
    attachContext(context, false);
}

CDC::~CDC()
{
    if (ownsContext_ && cr_ != nullptr)
        cairo_destroy(cr_);
}

// Releases the previous context only if this object owned it. With owned true the CDC takes over
// the caller's reference; with false the context must outlive its use here.
void CDC::attachContext(cairo_t* context, bool owned)
{
    if (ownsContext_ && cr_ != nullptr)
        cairo_destroy(cr_);
    cr_ = context;
    ownsContext_ = owned;
}

// Leaves the CDC without a context, so nothing is drawn until a bitmap that has a surface is
// selected. The CDC passed in is not looked at.
BOOL CDC::CreateCompatibleDC(CDC*)
{
    attachContext(nullptr, false);
    return TRUE;
}

// Returns the previous selection so the caller can put it back. Null is allowed and makes DrawText
// use the default GUI font.
CFont* CDC::SelectObject(CFont* font)
{
    CFont* old = font_;
    font_ = font;
    return old;
}

CPen* CDC::SelectObject(CPen* pen)
{
    CPen* old = pen_;
    pen_ = pen;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    CBrush* old = brush_;
    brush_ = brush;
    return old;
}

// The bitmap needs its surface before it is selected, since the context is created here and not
// later. Each selection starts a fresh context, without the clip or transform of the old one.
// Deselecting with null drops an owned context but leaves a borrowed one in place.
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    CBitmap* old = bitmap_;
    bitmap_ = bitmap;
    // A memory context draws into its bitmap.
    if (bitmap != nullptr && bitmap->surface() != nullptr)
        attachContext(cairo_create(bitmap->surface()), true);
    else if (ownsContext_)
        attachContext(nullptr, false);
    return old;
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    COLORREF old = textColor_;
    textColor_ = color;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    COLORREF old = bkColor_;
    bkColor_ = color;
    return old;
}

int CDC::SetBkMode(int mode)
{
    int old = bkMode_;
    bkMode_ = mode;
    return old;
}

// Levels count from 1, so 0 can stand for failure. The returned level is what RestoreDC takes.
int CDC::SaveDC()
{
    if (cr_ == nullptr)
        return 0;
    cairo_save(cr_);
    return ++saves_;
}

// Undoes the given level and all those above it: with three saves open, RestoreDC(1) restores
// three times and leaves none. A level that is zero, negative or not open is refused with nothing
// changed.
BOOL CDC::RestoreDC(int saved)
{
    if (cr_ == nullptr || saved <= 0 || saved > saves_)
        return FALSE;
    while (saves_ >= saved) {
        cairo_restore(cr_);
        --saves_;
    }
    return TRUE;
}

// The clip can only shrink this way; to widen it again, bracket the call with SaveDC and
// RestoreDC.
int CDC::IntersectClipRect(const CRect& rect)
{
    if (cr_ == nullptr)
        return 0;
    cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_clip(cr_);
    return 1;
}

void CDC::FillSolidRect(const CRect* rect, COLORREF color)
{
    FillSolidRect(rect->left, rect->top, rect->Width(), rect->Height(), color);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    bkColor_ = color;  // as GDI does: the fill sets the background colour
    // The background colour is already set at this point, so it changes even when the rectangle is
    // empty or there is no context.
    if (cr_ == nullptr || cx <= 0 || cy <= 0)
        return;
    setColor(cr_, color);
    cairo_rectangle(cr_, x, y, cx, cy);
    cairo_fill(cr_);
}

void CDC::FillRect(const CRect* rect, CBrush* brush)
{
    if (cr_ == nullptr || brush == nullptr || brush->hollow || rect->IsRectEmpty())
        return;
    setColor(cr_, brush->color);
    cairo_rectangle(cr_, rect->left, rect->top, rect->Width(), rect->Height());
    cairo_fill(cr_);
}

void CDC::FrameRect(const CRect* rect, CBrush* brush)
{
    if (cr_ == nullptr || brush == nullptr || rect->IsRectEmpty())
        return;
    setColor(cr_, brush->color);
    // The half-pixel inset puts the line on pixel centres: for a rectangle from 0 to 10 the path
    // runs from 0.5 to 9.5, so the one-pixel line fills pixels 0 and 9 sharply and stays inside.
    cairo_rectangle(cr_, rect->left + 0.5, rect->top + 0.5, rect->Width() - 1, rect->Height() - 1);
    cairo_set_line_width(cr_, 1);
    cairo_stroke(cr_);
}

void CDC::Draw3dRect(const CRect* rect, COLORREF topLeft, COLORREF bottomRight)
{
    int x = rect->left, y = rect->top, cx = rect->Width(), cy = rect->Height();
    // FillSolidRect changes the background colour, which this call must not, so it is kept and put
    // back. The top and left lines stop one pixel short, which gives the top right and bottom left
    // corners to the second colour.
    COLORREF keep = bkColor_;
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
    bkColor_ = keep;
}

// Strokes and uses up the context's current path; callers must have checked that there is a
// context.
void CDC::strokePath(const CPen& pen)
{
    if (pen.style == PS_NULL) {
        // The path must be dropped even when nothing is drawn, or it would become part of the next
        // shape.
        cairo_new_path(cr_);
        return;
    }
    setColor(cr_, pen.color);
    cairo_set_line_width(cr_, pen.width);
    if (pen.style == PS_DOT) {
        const double dots[] = {1., 1.};
        cairo_set_dash(cr_, dots, 2, 0.);
    } else if (pen.style == PS_DASH) {
        const double dashes[] = {6., 2.};
        cairo_set_dash(cr_, dashes, 2, 0.);
    }
    // A square cap adds half the pen width at each end. On a one-pixel dotted line that would fill
    // the one-pixel gaps, so broken lines get flat ends.
    cairo_set_line_cap(cr_, pen.style == PS_SOLID ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr_);
    // The dash pattern stays in the context until changed, so it is cleared for whatever is
    // stroked next.
    cairo_set_dash(cr_, nullptr, 0, 0.);
}

BOOL CDC::Rectangle(const CRect* rect)
{
    if (cr_ == nullptr)
        return FALSE;
    const CBrush& brush = brush_ ? *brush_ : defaultBrush();
    const CPen& pen = pen_ ? *pen_ : defaultPen();
    if (!brush.hollow) {
        setColor(cr_, brush.color);
        cairo_rectangle(cr_, rect->left, rect->top, rect->Width(), rect->Height());
        cairo_fill(cr_);
    }
    // Moves the outline in by half the pen so the stroke stays within the rectangle: with a width
    // of 3 and a rectangle from 0 to 20, the path runs from 1.5 to 18.5 and the stroke covers 0 to
    // 20.
    double inset = pen.width / 2.;
    cairo_rectangle(cr_, rect->left + inset, rect->top + inset, rect->Width() - pen.width,
                    rect->Height() - pen.width);
    strokePath(pen);
    return TRUE;
}

BOOL CDC::Ellipse(const CRect* rect)
{
    if (cr_ == nullptr || rect->IsRectEmpty())
        return FALSE;
    const CBrush& brush = brush_ ? *brush_ : defaultBrush();
    const CPen& pen = pen_ ? *pen_ : defaultPen();
    // Builds the ellipse as a scaled unit circle. The scale is undone before the caller strokes,
    // because a pen drawn under it would be stretched; the path itself survives the restore. Radii
    // are held at 0.5 or more, since a zero scale puts the cairo context into an error state.
    auto path = [&](double inset) {
        cairo_save(cr_);
        cairo_translate(cr_, (rect->left + rect->right) / 2., (rect->top + rect->bottom) / 2.);
        cairo_scale(cr_, std::max(0.5, rect->Width() / 2. - inset),
                    std::max(0.5, rect->Height() / 2. - inset));
        cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr_);
    };
    // The fill reaches the full ellipse, while the outline's path is built anew, inset by half the
    // pen, so that its outer edge meets the same bounds.
    if (!brush.hollow) {
        path(0);
        setColor(cr_, brush.color);
        cairo_fill(cr_);
    }
    path(pen.width / 2.);
    strokePath(pen);
    return TRUE;
}

// Draws counter-clockwise from start to end. The two points need not lie on the ellipse, as only
// their directions from its centre count.
BOOL CDC::Arc(const CRect* rect, CPoint start, CPoint end)
{
    if (cr_ == nullptr || rect->IsRectEmpty())
        return FALSE;
    const CPen& pen = pen_ ? *pen_ : defaultPen();
    double cx = (rect->left + rect->right) / 2., cy = (rect->top + rect->bottom) / 2.;
    double rx = rect->Width() / 2. - pen.width / 2., ry = rect->Height() / 2. - pen.width / 2.;
    // A pen as wide as the rectangle leaves no radius, and both the divisions and the scale below
    // need radii above zero.
    if (rx <= 0 || ry <= 0)
        return FALSE;
    // Angles of the radials in the unit circle the ellipse is scaled from (y grows downwards).
    double a0 = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
    // In a rectangle from 0 to 100 with centre (50, 50), a start at (100, 50) gives angle 0 and an
    // end at (50, 0) gives -pi/2, so the upper right quarter is drawn. Equal angles would give an
    // empty arc, so a full turn is subtracted to draw the whole ellipse.
    double a1 = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    // Counter-clockwise on the screen is decreasing angle in y-down coordinates.
    cairo_arc_negative(cr_, 0, 0, 1, a0, a1 == a0 ? a0 - 2 * std::numbers::pi : a1);
    cairo_restore(cr_);
    strokePath(pen);
    return TRUE;
}

CPoint CDC::MoveTo(int x, int y)
{
    CPoint old = position_;
    position_ = {x, y};
    return old;
}

// Draws from the current position and moves it to the new point. The move comes first, so the next
// segment starts in the right place even if this one is not drawn.
BOOL CDC::LineTo(int x, int y)
{
    CPoint from = position_;
    position_ = {x, y};
    if (cr_ == nullptr)
        return FALSE;
    const CPen& pen = pen_ ? *pen_ : defaultPen();
    if (pen.style == PS_NULL)
        return TRUE;
    // Pixel centres, and the end pixel left out as GDI does.
    double offset = (pen.width % 2) ? 0.5 : 0.;
    double dx = x - from.x, dy = y - from.y;
    double length = std::hypot(dx, dy);
    // A line to its own start has no direction, and the division below would be by zero.
    if (length == 0)
        return TRUE;
    // Pulls the end back half a pixel along the line. From (0, 0) to (10, 0) with a one-pixel pen
    // the end is 9.5, plus the 0.5 offset 10.0, which is the left edge of pixel 10, so that pixel
    // stays unpainted.
    double endX = x - dx / length * 0.5, endY = y - dy / length * 0.5;
    cairo_move_to(cr_, from.x + offset, from.y + offset);
    cairo_line_to(cr_, endX + offset, endY + offset);
    CPen drawn = pen;
    setColor(cr_, drawn.color);
    cairo_set_line_width(cr_, drawn.width);
    if (drawn.style == PS_DOT) {
        const double dots[] = {1., 1.};
        cairo_set_dash(cr_, dots, 2, 0.);
    } else if (drawn.style == PS_DASH) {
        const double dashes[] = {6., 2.};
        cairo_set_dash(cr_, dashes, 2, 0.);
    }
    // Flat caps keep the shortened end where it was computed; a square cap would run on into the
    // pixel left out.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0.);
    return TRUE;
}

void CDC::SetPixel(int x, int y, COLORREF color)
{
    if (cr_ == nullptr)
        return;
    setColor(cr_, color);
    cairo_rectangle(cr_, x, y, 1, 1);
    cairo_fill(cr_);
}

// Lays the text out, then either measures it into the rectangle (DT_CALCRECT) or draws it. Returns
// the text height, or for a vertically centred or bottom-aligned single line the distance from the
// rectangle's top to the text's bottom.
int CDC::DrawText(std::string_view text, CRect* rect, UINT format)
{
    // With DT_TABSTOP, bits 8 to 15 hold the tab size in characters instead of flags.
    int tabChars = 8;
    if (format & DT_TABSTOP) {
        tabChars = static_cast<int>((format >> 8) & 0xFF);
        // These bits must go before any other flag is tested: a tab size of 4 sets bit 0x400,
        // which would otherwise read as DT_CALCRECT.
        format &= ~0xFF00u;
        if (tabChars == 0)
            tabChars = 8;
    }

    PrefixedText shown = resolvePrefix(text, (format & DT_NOPREFIX) == 0);
    bool singleLine = (format & DT_SINGLELINE) != 0;
    // Each line break is replaced byte for byte, not removed, so the underline index stays right.
    if (singleLine)
        for (char& c : shown.text)
            if (c == '\n' || c == '\r')
                c = ' ';

    // Measuring needs a context even when nothing is drawn.
    cairo_surface_t* scratch = nullptr;
    cairo_t* cr = cr_;
    if (cr == nullptr) {
        scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cr = cairo_create(scratch);
    }
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 96.);
    CFont* font = font_ ? font_ : defaultGuiFont();
    pango_layout_set_font_description(layout, font->description());
    if (format & DT_RTLREADING)
        pango_context_set_base_dir(pango_layout_get_context(layout), PANGO_DIRECTION_RTL);
    pango_layout_set_text(layout, shown.text.c_str(), static_cast<int>(shown.text.size()));

    // A reversed rectangle counts as width 0, because Pango takes a negative width as no width
    // limit.
    int width = std::max(0, rect->Width());
    // Pango repeats the single stop at the same interval. With 8 characters of 6 pixels, stops
    // fall at 48, 96 and so on. The font has to be set already, as the character width is taken
    // from it.
    if (format & DT_EXPANDTABS) {
        PangoTabArray* tabs = pango_tab_array_new(1, TRUE);
        pango_tab_array_set_tab(tabs, 0, PANGO_TAB_LEFT, tabChars * averageCharWidth(layout));
        pango_layout_set_tabs(layout, tabs);
        pango_tab_array_free(tabs);
    }
    bool wraps = !singleLine && (format & DT_WORDBREAK);
    if (wraps) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        // In the edit control mode a word longer than the line is broken inside; otherwise it
        // stays whole and runs past the width.
        pango_layout_set_wrap(layout, (format & DT_EDITCONTROL) ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
        // Words broken inside get no hyphen, as in an edit control.
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, (format & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE
                                                                       : PANGO_ELLIPSIZE_END);
        if (!wraps)
            pango_layout_set_height(layout, -1);
    }
    if (format & DT_EXTERNALLEADING)
        pango_layout_set_spacing(layout, PANGO_SCALE);

    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    int textWidth = logical.width;
    int textHeight = logical.height;

    if (format & DT_CALCRECT) {
        // Wrapped text keeps the caller's width and only the bottom is adjusted; unwrapped text
        // sets the right side too.
        if (!wraps)
            rect->right = rect->left + textWidth;
        rect->bottom = rect->top + textHeight;
        g_object_unref(layout);
        if (scratch) {
            cairo_destroy(cr);
            cairo_surface_destroy(scratch);
        }
        return textHeight;
    }

    // Horizontal placement of each line, vertical placement of a single line.
    int x = rect->left;
    // With a layout width Pango aligns every line inside it and x stays at the left edge. Without
    // one the text block is shifted as a whole: 40 pixels of text in 100 start 30 in, and text
    // wider than the rectangle sticks out evenly on both sides.
    bool laidOutInWidth = pango_layout_get_width(layout) >= 0;
    if (laidOutInWidth) {
        pango_layout_set_alignment(layout, (format & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                           : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
        if ((format & DT_RTLREADING) && !(format & (DT_CENTER | DT_RIGHT)))
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    } else if (format & DT_CENTER) {
        x = rect->left + (width - textWidth) / 2;
    } else if (format & DT_RIGHT) {
        x = rect->right - textWidth;
    }
    int y = rect->top;
    // Only a single line is placed vertically, as in GDI: 13 pixels of text in a height of 20
    // start 3 down. Text of several lines starts at the top.
    if (singleLine && (format & DT_VCENTER))
        y = rect->top + (rect->Height() - textHeight) / 2;
    else if (singleLine && (format & DT_BOTTOM))
        y = rect->bottom - textHeight;

    if (cr_ != nullptr) {
        // The clip and colours set for the text end with the matching restore, so they do not
        // affect later drawing.
        cairo_save(cr_);
        if (!(format & DT_NOCLIP)) {
            cairo_rectangle(cr_, rect->left, rect->top, rect->Width(), rect->Height());
            cairo_clip(cr_);
        }
        if (bkMode_ == OPAQUE && !(format & DT_PREFIXONLY)) {
            setColor(cr_, bkColor_);
            int left = laidOutInWidth ? rect->left + logical.x : x;
            cairo_rectangle(cr_, left, y, textWidth, textHeight);
            cairo_fill(cr_);
        }
        setColor(cr_, textColor_);
        if (!(format & DT_PREFIXONLY)) {
            cairo_move_to(cr_, x, y);
            pango_cairo_show_layout(cr_, layout);
        }
        // DT_HIDEPREFIX suppresses only the line; the '&' has already been removed from the text.
        if (shown.underline >= 0 && !(format & DT_HIDEPREFIX)) {
            PangoRectangle place;
            pango_layout_index_to_pos(layout, shown.underline, &place);
            // This is the first line's baseline measured from the layout's top, and place.y moves
            // it down to the line that holds the character. The bar is one pixel high and starts
            // one pixel below the baseline.
            int baseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
            double left = x + place.x / static_cast<double>(PANGO_SCALE);
            double right = left + std::abs(place.width) / static_cast<double>(PANGO_SCALE);
            double lineY = y + place.y / static_cast<double>(PANGO_SCALE) + baseline + 1.5;
            cairo_rectangle(cr_, std::min(left, right), lineY - 0.5, std::abs(right - left), 1);
            cairo_fill(cr_);
        }
        cairo_restore(cr_);
    }
    g_object_unref(layout);
    if (scratch) {
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
    }
    // For 13 pixels of text centred in a height of 20 this gives 3 + 13 = 16.
    return (singleLine && (format & (DT_VCENTER | DT_BOTTOM))) ? (y - rect->top) + textHeight : textHeight;
}

// Measures through DrawText, so the result matches what TextOut draws. It also works without a
// context, '&' counts as an ordinary character, and line breaks count as spaces.
CSize CDC::GetTextExtent(std::string_view text)
{
    CRect rect(0, 0, 0, 0);
    DrawText(text, &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return rect.Size();
}

BOOL CDC::TextOut(int x, int y, std::string_view text)
{
    CSize size = GetTextExtent(text);
    CRect rect(x, y, x + size.cx, y + size.cy);
    DrawText(text, &rect, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    return TRUE;
}

// Null without a selected bitmap, so a CDC that merely borrows a window's context cannot be the
// source of a copy.
cairo_surface_t* CDC::selectedSurface() const
{
    return bitmap_ ? bitmap_->surface() : nullptr;
}

// Shared by the blits. A negative alpha overwrites the target, transparency included; 0 to 1
// blends the source over it. The clip bounds the painting, and the scale maps the source size to
// the target size: 50 pixels onto 100 give a factor of 2.
bool CDC::copy(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh, double alpha)
{
    cairo_surface_t* surface = source ? source->selectedSurface() : nullptr;
    if (cr_ == nullptr || surface == nullptr || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return false;
    cairo_save(cr_);
    cairo_rectangle(cr_, x, y, width, height);
    cairo_clip(cr_);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, static_cast<double>(width) / sw, static_cast<double>(height) / sh);
    cairo_set_source_surface(cr_, surface, -sx, -sy);
    // GDI stretches by picking pixels; smooth scaling is the caller's own resampler.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    // Where the source rectangle reaches past the bitmap, its edge pixels are repeated; otherwise
    // transparent pixels would be copied there.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    if (alpha < 0) {
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr_);
    } else {
        cairo_paint_with_alpha(cr_, alpha);
    }
    cairo_restore(cr_);
    return true;
}

// The raster operation is ignored: the call is a plain copy at the same size.
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD)
{
    return copy(x, y, width, height, source, sx, sy, width, height, -1);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh, DWORD)
{
    return copy(x, y, width, height, source, sx, sy, sw, sh, -1);
}

// The constant alpha scales the whole source, so 128 gives about 0.5. With AC_SRC_ALPHA the
// pixels' own alpha applies as well.
BOOL CDC::AlphaBlend(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh,
                     BLENDFUNCTION blend)
{
    cairo_surface_t* surface = source ? source->selectedSurface() : nullptr;
    if (surface == nullptr)
        return FALSE;
    if (blend.AlphaFormat & AC_SRC_ALPHA)
        return copy(x, y, width, height, source, sx, sy, sw, sh, blend.SourceConstantAlpha / 255.);
    // Without source alpha every source pixel counts as opaque.
    CBitmap opaque;
    CSize size = source->bitmap_->GetSize();
    // Painting the source over solid black sets each pixel's alpha to full while its stored,
    // premultiplied colour bytes stay as they are. The copy has the whole bitmap's size, so sx and
    // sy remain valid for it.
    opaque.CreateBitmap(size.cx, size.cy);
    cairo_t* cr = cairo_create(opaque.surface());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    CDC opaqueDc;
    opaqueDc.SelectObject(&opaque);
    return copy(x, y, width, height, &opaqueDc, sx, sy, sw, sh, blend.SourceConstantAlpha / 255.);
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh,
                         COLORREF key)
{
    cairo_surface_t* surface = source ? source->selectedSurface() : nullptr;
    if (cr_ == nullptr || surface == nullptr || sw <= 0 || sh <= 0)
        return FALSE;
    // A copy of the source rectangle with the key colour made fully transparent.
    CBitmap masked;
    masked.CreateBitmap(sw, sh);
    cairo_t* cr = cairo_create(masked.surface());
    cairo_set_source_surface(cr, surface, -sx, -sy);
    // Copies the pixels with their alpha as stored instead of blending them, so the comparison
    // below sees the source's own values.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before its pixels are accessed directly and mark_dirty after they are
    // changed, as it may otherwise work with stale data.
    cairo_surface_flush(masked.surface());
    unsigned char* data = cairo_image_surface_get_data(masked.surface());
    int stride = cairo_image_surface_get_stride(masked.surface());
    // COLORREF has red in its low byte, while ARGB32 has blue there, so the channels are
    // rearranged: RGB(255, 0, 0) becomes 0xFFFF0000.
    std::uint32_t keyPixel = 0xFF000000u | static_cast<std::uint32_t>(GetRValue(key)) << 16 |
                             static_cast<std::uint32_t>(GetGValue(key)) << 8 | GetBValue(key);
    for (int row = 0; row < sh; ++row) {
        // The stride is in bytes and may exceed the row's pixels, so each row's start is computed
        // from it. Alpha is forced to full in the comparison, so a pixel matches by its stored
        // colour alone.
        auto* pixels = reinterpret_cast<std::uint32_t*>(data + row * stride);
        for (int column = 0; column < sw; ++column)
            if ((pixels[column] | 0xFF000000u) == keyPixel)
                pixels[column] = 0;
    }
    cairo_surface_mark_dirty(masked.surface());
    // Nearest sampling keeps the key's edge hard when stretching.
    cairo_save(cr_);
    cairo_rectangle(cr_, x, y, width, height);
    cairo_clip(cr_);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, static_cast<double>(width) / sw, static_cast<double>(height) / sh);
    cairo_set_source_surface(cr_, masked.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    // Painted with the default operator, so the zeroed pixels leave the target as it was.
    cairo_paint(cr_);
    cairo_restore(cr_);
    return TRUE;
}

// Borrows the window's paint context, which the destructor therefore leaves alone, and starts with
// the window's font selected. A null window is accepted and sets neither.
CPaintDC::CPaintDC(CWnd* window)
{
    if (window != nullptr && window->paintContext() != nullptr)
        attachContext(window->paintContext(), false);
    if (window != nullptr)
        SelectObject(window->GetFont());
}
