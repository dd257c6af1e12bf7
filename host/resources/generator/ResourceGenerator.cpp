// Draws the host's bitmaps and cursors into PNG files: the keyboard wheel texture, the knob face,
// the arrow buttons, the toolbar strips and the cursors.
//   norva_host_resgen <output folder>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

namespace {

using Painter = std::function<void(cairo_t*)>;

// Runs the painter once on a transparent canvas of the given pixel size and writes it as
// <folder>/<name>.png. The folder must exist already, as cairo does not create it. Failures,
// including a surface that could not be created, show up in the status of the write, so that one
// check is enough.
bool writePng(const std::string& folder, const std::string& name, int width, int height, const Painter& paint)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    paint(cr);
    // The surface holds its own reference, so the context can go before the pixels are written.
    cairo_destroy(cr);
    std::string path = folder + "/" + name + ".png";
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

// The wheel: a cylinder lit from the left with grooves every 4 pixels.
void wheelTexture(cairo_t* cr)
{
    // The loops cover exactly the 21 x 200 pixels main() asks for; a change of size has to be made
    // in both places.
    for (int x = 0; x < 21; ++x) {
        // Each column is sampled at its centre and mapped onto half a turn, 0 to pi. Column 10
        // gives 10.5 / 21 * pi = pi / 2, so its light is 0.25 + 0.6 * 1 * 0.8 = 0.73.
        double angle = (x + 0.5) / 21. * std::numbers::pi;
        // The cosine term is positive in the left half and negative in the right, which moves the
        // brightest point left of the middle.
        double light = 0.25 + 0.6 * std::sin(angle) * (0.8 + 0.2 * std::cos(angle));
        for (int y = 0; y < 200; ++y) {
            // Row 0 of each group of four is the dark groove and row 1 its bright lower edge. In
            // column 10 the four rows are about 0.40, 0.80, 0.73 and 0.73.
            double shade = (y % 4 == 0) ? light * 0.55 : (y % 4 == 1 ? light * 1.1 : light);
            // With these constants the shade peaks near 0.82, so the limit matters only if the
            // light is raised.
            shade = std::min(1., shade);
            cairo_set_source_rgb(cr, shade, shade, shade);
            cairo_rectangle(cr, x, y, 1, 1);
            cairo_fill(cr);
        }
    }
}

// The knob face: a round cap with a soft highlight and a dark rim, on a transparent ground.
void knobFace(cairo_t* cr)
{
    // Half of the 1.5 wide rim lies outside the radius: 22.5 + 0.75 = 23.25, which stays inside
    // the 24 pixels from centre to edge.
    const double size = 48, centre = size / 2, radius = size / 2 - 1.5;
    // The inner circle sits 8 left of and 10 above the centre, which puts the highlight at the
    // upper left.
    cairo_pattern_t* body = cairo_pattern_create_radial(centre - 8, centre - 10, 2, centre, centre, radius);
    cairo_pattern_add_color_stop_rgb(body, 0, 0.93, 0.93, 0.93);
    cairo_pattern_add_color_stop_rgb(body, 0.7, 0.62, 0.62, 0.64);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.35, 0.35, 0.37);
    cairo_arc(cr, centre, centre, radius, 0, 2 * std::numbers::pi);
    cairo_set_source(cr, body);
    // The path is kept because the rim is stroked along the same circle.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.16);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

enum class Direction
{
    Up,
    Down,
    Left,
    Right
};
// Pressed swaps the light and dark edges and moves the arrow; Inactive differs from Normal only in
// the arrow's grey.
enum class ButtonState
{
    Normal,
    Pressed,
    Inactive
};

// A 17 x 17 push button with an arrow, as the system draws its scroll arrows.
void arrowButton(cairo_t* cr, Direction direction, ButtonState state)
{
    const double size = 17;
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1);
    bool pressed = state == ButtonState::Pressed;
    cairo_set_source_rgb(cr, pressed ? 0.63 : 1, pressed ? 0.63 : 1, pressed ? 0.63 : 1);
    // Coordinates on half pixels make a line of width 1 fill whole pixels instead of blurring over
    // two. This stroke stops at 16, leaving the last row and column to the second edge.
    cairo_move_to(cr, 0.5, size - 1);
    cairo_line_to(cr, 0.5, 0.5);
    cairo_line_to(cr, size - 1, 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, pressed ? 1 : 0.41, pressed ? 1 : 0.41, pressed ? 1 : 0.41);
    cairo_move_to(cr, size - 0.5, 0);
    cairo_line_to(cr, size - 0.5, size - 0.5);
    cairo_line_to(cr, 0, size - 0.5);
    cairo_stroke(cr);
    // The arrow moves one pixel right and down when pressed, so its centre goes from 8.5 to 9.5 on
    // both axes.
    double shift = pressed ? 1 : 0, c = size / 2 + shift, r = 4;
    // Each case lays down two base corners and then the tip; closing and filling are shared below.
    // Up in the normal state has its base from 4.5 to 12.5 at y = 10.5 and its tip at (8.5, 6.5).
    switch (direction) {
    case Direction::Up:
        cairo_move_to(cr, c - r, c + r / 2), cairo_line_to(cr, c + r, c + r / 2),
            cairo_line_to(cr, c, c - r / 2);
        break;
    case Direction::Down:
        cairo_move_to(cr, c - r, c - r / 2), cairo_line_to(cr, c + r, c - r / 2),
            cairo_line_to(cr, c, c + r / 2);
        break;
    case Direction::Left:
        cairo_move_to(cr, c + r / 2, c - r), cairo_line_to(cr, c + r / 2, c + r),
            cairo_line_to(cr, c - r / 2, c);
        break;
    case Direction::Right:
        cairo_move_to(cr, c - r / 2, c - r), cairo_line_to(cr, c - r / 2, c + r),
            cairo_line_to(cr, c + r / 2, c);
        break;
    }
    cairo_close_path(cr);
    double ink = state == ButtonState::Inactive ? 0.63 : 0;
    cairo_set_source_rgb(cr, ink, ink, ink);
    cairo_fill(cr);
}

// Fills a triangle that spans the box x, y, w, h, its tip halfway up the right or left side. It
// uses the current colour and fills the whole current path, so a caller must finish its own shape
// first.
void triangle(cairo_t* cr, double x, double y, double w, double h, bool right)
{
    if (right) {
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w, y + h / 2);
        cairo_line_to(cr, x, y + h);
    } else {
        cairo_move_to(cr, x + w, y);
        cairo_line_to(cr, x, y + h / 2);
        cairo_line_to(cr, x + w, y + h);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Toolbar glyphs, 16 x 15 each, by kind.
enum class Glyph
{
    Play,
    Previous,
    Next,
    Number,
    Open,
    Save,
    Metronome,
    Panic,
    Keyboard,
    KeyboardSetup,
    About,
    FullRewind,
    Rewind,
    Backwards,
    Stop,
    Record,
    Pause,
    Forward,
    FullForward,
    Repeat,
    Setup,
};

// Draws one glyph into the cell whose left edge is x, in cell coordinates of 16 x 15. The save and
// restore pair keeps the shift, colour and line width from reaching the next cell. The path is not
// part of that saved state, so each case must end by filling or stroking what it built.
void glyph(cairo_t* cr, Glyph kind, double x)
{
    cairo_save(cr);
    cairo_translate(cr, x, 0);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.2);
    switch (kind) {
    case Glyph::Play:
        cairo_set_source_rgb(cr, 0, 0.5, 0);
        triangle(cr, 4, 2, 9, 11, true);
        break;
    case Glyph::Previous:
        // The bar covers x 3 to 5 and the triangle 5 to 12, the mirror image of Next within the 16
        // pixel cell.
        cairo_rectangle(cr, 3, 3, 2, 9), cairo_fill(cr);
        triangle(cr, 5, 3, 7, 9, false);
        break;
    case Glyph::Next:
        triangle(cr, 4, 3, 7, 9, true);
        cairo_rectangle(cr, 11, 3, 2, 9), cairo_fill(cr);
        break;
    case Glyph::Number:
        // One pass draws a slanted upright and a level line, so two passes make a "#". For p = 5.5
        // the upright runs from (5.5, 2) to (4.5, 13) and the level line lies at y = 4.5.
        for (double p : {5.5, 9.5})
            cairo_move_to(cr, p, 2), cairo_line_to(cr, p - 1, 13), cairo_move_to(cr, 2, p - 1),
                cairo_line_to(cr, 14, p - 1);
        cairo_stroke(cr);
        break;
    case Glyph::Open:
        cairo_set_source_rgb(cr, 0.85, 0.65, 0.1);
        // The outline reuses the filled rectangle's path, hence the preserving fill.
        cairo_rectangle(cr, 1.5, 4.5, 12, 8), cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.3, 0.2, 0), cairo_stroke(cr);
        break;
    case Glyph::Save:
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.7);
        cairo_rectangle(cr, 2, 2, 12, 11), cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1), cairo_rectangle(cr, 4, 3, 8, 4), cairo_fill(cr);
        break;
    case Glyph::Metronome:
        cairo_move_to(cr, 5, 13), cairo_line_to(cr, 8, 2), cairo_line_to(cr, 11, 13), cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_move_to(cr, 8, 11), cairo_line_to(cr, 12, 4), cairo_stroke(cr);
        break;
    case Glyph::Panic:
        cairo_set_source_rgb(cr, 0.8, 0, 0);
        cairo_rectangle(cr, 7, 2, 2.5, 7), cairo_rectangle(cr, 7, 11, 2.5, 2.5), cairo_fill(cr);
        break;
    case Glyph::Keyboard:
    case Glyph::KeyboardSetup:
        // Both keyboard glyphs share this drawing; the setup one gets a red dot on top, so the dot
        // has to come last.
        cairo_set_source_rgb(cr, 1, 1, 1), cairo_rectangle(cr, 1.5, 3.5, 13, 9), cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0), cairo_stroke(cr);
        for (double k : {4., 7., 11.})
            cairo_rectangle(cr, k, 3.5, 1.6, 5), cairo_fill(cr);
        if (kind == Glyph::KeyboardSetup)
            cairo_set_source_rgb(cr, 0.8, 0.1, 0.1), cairo_arc(cr, 12, 12, 2.5, 0, 7), cairo_fill(cr);
        break;
    case Glyph::About:
        cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
        // An end angle of 7 is past a full turn (about 6.28), so the circle is complete; the other
        // round glyphs rely on the same.
        cairo_arc(cr, 8, 7.5, 6, 0, 7), cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1), cairo_rectangle(cr, 7, 6, 2, 5), cairo_rectangle(cr, 7, 3, 2, 2),
            cairo_fill(cr);
        break;
    case Glyph::FullRewind:
        cairo_rectangle(cr, 1, 3, 2, 9), cairo_fill(cr);
        triangle(cr, 3, 3, 6, 9, false);
        triangle(cr, 9, 3, 6, 9, false);
        break;
    case Glyph::Rewind:
        triangle(cr, 2, 3, 6, 9, false);
        triangle(cr, 8, 3, 6, 9, false);
        break;
    case Glyph::Backwards:
        // Play mirrored within the cell, but in the default dark ink.
        triangle(cr, 3, 2, 9, 11, false);
        break;
    case Glyph::Stop:
        cairo_rectangle(cr, 4, 3, 9, 9), cairo_fill(cr);
        break;
    case Glyph::Record:
        cairo_set_source_rgb(cr, 0.85, 0, 0), cairo_arc(cr, 8, 7.5, 5, 0, 7), cairo_fill(cr);
        break;
    case Glyph::Pause:
        cairo_rectangle(cr, 4, 3, 3, 9), cairo_rectangle(cr, 9, 3, 3, 9), cairo_fill(cr);
        break;
    case Glyph::Forward:
        triangle(cr, 2, 3, 6, 9, true);
        triangle(cr, 8, 3, 6, 9, true);
        break;
    case Glyph::FullForward:
        triangle(cr, 1, 3, 6, 9, true);
        triangle(cr, 7, 3, 6, 9, true);
        cairo_rectangle(cr, 13, 3, 2, 9), cairo_fill(cr);
        break;
    case Glyph::Repeat:
        // The arc stops short of a full turn, leaving a gap of about 1 radian on the right, and
        // the arrowhead below goes at its upper end.
        cairo_arc(cr, 8, 7.5, 4.5, 0.5, 5.8), cairo_stroke(cr);
        triangle(cr, 10, 1, 4, 5, true);
        break;
    case Glyph::Setup:
        cairo_arc(cr, 8, 7.5, 4, 0, 7), cairo_set_line_width(cr, 3), cairo_stroke(cr);
        break;
    }
    cairo_restore(cr);
}

// Writes the glyphs side by side in list order, so a glyph's place in the list is its image index
// in the strip. Twelve glyphs give 192 x 15 pixels, with the one at index 6 starting at x = 96.
bool strip(const std::string& folder, const std::string& name, std::initializer_list<Glyph> glyphs)
{
    int count = static_cast<int>(glyphs.size());
    // Capturing by reference is fine because writePng() calls the painter before it returns.
    return writePng(folder, name, 16 * count, 15, [&](cairo_t* cr) {
        int index = 0;
        for (Glyph kind : glyphs)
            glyph(cr, kind, 16 * index++);
    });
}

}  // namespace

// Returns 2 for a wrong argument count, 1 when at least one image could not be written and 0
// otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    bool ok = writePng(folder, "VWHEEL", 21, 200, wheelTexture);
    // The call stands to the left of "&& ok" here and below, so one failure does not stop the
    // remaining images from being drawn. The file name is what a lookup by resource number 146 and
    // type "BITMAP" or "PNG" expects.
    ok = writePng(folder, "146", 48, 48, knobFace) && ok;
    struct Arrow
    {
        const char* name;
        Direction direction;
        ButtonState state;
    };
    const Arrow arrows[] = {
        {"OBM_UPARROW", Direction::Up, ButtonState::Normal},
        {"OBM_UPARROWD", Direction::Up, ButtonState::Pressed},
        {"OBM_UPARROWI", Direction::Up, ButtonState::Inactive},
        {"OBM_DNARROW", Direction::Down, ButtonState::Normal},
        {"OBM_DNARROWD", Direction::Down, ButtonState::Pressed},
        {"OBM_DNARROWI", Direction::Down, ButtonState::Inactive},
        {"OBM_LFARROW", Direction::Left, ButtonState::Normal},
        {"OBM_LFARROWD", Direction::Left, ButtonState::Pressed},
        {"OBM_LFARROWI", Direction::Left, ButtonState::Inactive},
        {"OBM_RGARROW", Direction::Right, ButtonState::Normal},
        {"OBM_RGARROWD", Direction::Right, ButtonState::Pressed},
        {"OBM_RGARROWI", Direction::Right, ButtonState::Inactive},
    };
    // The painter captures the table entry, so one drawing routine serves the whole table. The 17
    // x 17 size must match the constant in arrowButton().
    for (const Arrow& arrow : arrows)
        ok = writePng(folder, arrow.name, 17, 17,
                      [&](cairo_t* cr) { arrowButton(cr, arrow.direction, arrow.state); }) &&
             ok;
    // Toolbar 128 (the tempo field's place has an image too) and toolbar 159 (likewise the time field).
    ok = strip(folder, "TOOLBAR128",
               {Glyph::Play, Glyph::Previous, Glyph::Next, Glyph::Number, Glyph::Open, Glyph::Save,
                Glyph::Number, Glyph::Metronome, Glyph::Panic, Glyph::Keyboard, Glyph::KeyboardSetup,
                Glyph::About}) &&
         ok;
    ok = strip(folder, "TOOLBAR159",
               {Glyph::FullRewind, Glyph::Rewind, Glyph::Backwards, Glyph::Stop, Glyph::Record, Glyph::Play,
                Glyph::Pause, Glyph::Forward, Glyph::FullForward, Glyph::Repeat, Glyph::Number, Glyph::Open,
                Glyph::Setup}) &&
         ok;
    // The program's icon (the notification area shows it at 16 x 16): the keyboard on white.
    ok = writePng(folder, "128", 16, 16,
                  [](cairo_t* cr) {
                      cairo_set_source_rgb(cr, 1, 1, 1), cairo_paint(cr);
                      // The glyph is made for a height of 15, so the lowest row of the icon stays
                      // white.
                      glyph(cr, Glyph::Keyboard, 0);
                  }) &&
         ok;
    // The mapping table's cells: 168 the up/down arrows of a list cell (up above, down below, on the
    // button face), 169 the check box in two frames, unchecked above checked, on white (the cell's
    // key colour, so the cell's background shows through).
    ok = writePng(folder, "168", 8, 14,
                  [](cairo_t* cr) {
                      cairo_set_source_rgb(cr, 0.83, 0.82, 0.78), cairo_paint(cr);
                      cairo_set_source_rgb(cr, 0, 0, 0);
                      // The two triangles mirror each other about y = 7, the middle of the 14
                      // rows: the upper spans 2 to 6 and the lower 8 to 12.
                      cairo_move_to(cr, 1, 6), cairo_line_to(cr, 4, 2), cairo_line_to(cr, 7, 6),
                          cairo_close_path(cr);
                      cairo_fill(cr);
                      cairo_move_to(cr, 1, 8), cairo_line_to(cr, 4, 12), cairo_line_to(cr, 7, 8),
                          cairo_close_path(cr);
                      cairo_fill(cr);
                  }) &&
         ok;
    ok = writePng(folder, "169", 13, 26,
                  [](cairo_t* cr) {
                      cairo_set_source_rgb(cr, 1, 1, 1), cairo_paint(cr);
                      cairo_set_line_width(cr, 1);
                      for (int frame = 0; frame < 2; ++frame) {
                          // The frames are 13 rows high, so the second starts at y = 13 and its
                          // box runs from 14.5 to 24.5.
                          const double top = 13.0 * frame;
                          cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
                          cairo_rectangle(cr, 1.5, top + 1.5, 10, 10), cairo_stroke(cr);
                          if (frame == 1) {
                              cairo_set_source_rgb(cr, 0, 0, 0), cairo_set_line_width(cr, 2);
                              cairo_move_to(cr, 3.5, top + 6.5), cairo_line_to(cr, 5.5, top + 9),
                                  cairo_line_to(cr, 9.5, top + 3.5);
                              cairo_stroke(cr);
                              // Back to the box's line width, so that a frame drawn after a ticked
                              // one would not get a thick border.
                              cairo_set_line_width(cr, 1);
                          }
                      }
                  }) &&
         ok;
    // Cursors, 32 x 32: a small arrow for the keyboard (hot spot at its tip, 0,0) and a ring for
    // knobs (hot spot in the middle, 8,8).
    ok = writePng(folder, "CURSOR_MIDIKEYB", 32, 32,
                  [](cairo_t* cr) {
                      // The outline starts at (0.5, 0.5) so that the tip covers pixel 0,0, the hot
                      // spot. What lies outside it stays transparent.
                      cairo_move_to(cr, 0.5, 0.5), cairo_line_to(cr, 0.5, 14), cairo_line_to(cr, 4, 10.5),
                          cairo_line_to(cr, 6.5, 16);
                      cairo_line_to(cr, 8.5, 15), cairo_line_to(cr, 6, 9.5), cairo_line_to(cr, 10.5, 9.5),
                          cairo_close_path(cr);
                      // White goes first and the black outline over it, which keeps the arrow
                      // visible on light and dark grounds.
                      cairo_set_source_rgb(cr, 1, 1, 1), cairo_fill_preserve(cr);
                      cairo_set_source_rgb(cr, 0, 0, 0), cairo_set_line_width(cr, 1), cairo_stroke(cr);
                  }) &&
         ok;
    ok = writePng(folder, "CURSOR_KNOB", 32, 32,
                  [](cairo_t* cr) {
                      cairo_arc(cr, 8, 8, 6, 0, 2 * std::numbers::pi);
                      // The same circle is stroked twice: white 3 wide, then black 1.2 wide. That
                      // leaves (3 - 1.2) / 2 = 0.9 of white on either side of the black ring.
                      cairo_set_source_rgb(cr, 1, 1, 1), cairo_set_line_width(cr, 3),
                          cairo_stroke_preserve(cr);
                      cairo_set_source_rgb(cr, 0, 0, 0), cairo_set_line_width(cr, 1.2), cairo_stroke(cr);
                      // A pointer from the hot spot straight up to y = 3, just past the ring's
                      // centre line minus its radius of 6 plus 1, still in the black ink set
                      // above.
                      cairo_move_to(cr, 8, 8), cairo_line_to(cr, 8, 3), cairo_stroke(cr);
                  }) &&
         ok;
    return ok ? 0 : 1;
}
