/*
 * Checks bitmaps by drawing them into small images and probing single pixels, and by recording
 * draw calls to see which part, offset, alpha and resolution a draw used. Test bitmaps are built
 * from flat colour blocks, so a probe beside a boundary tells which source part landed there.
 * Loading is tested with PNG and JPEG data made on the spot, sometimes cut or damaged, where a
 * refusal shows as an empty result. Files go to the test output folder and must be completely
 * written before they are loaded. Coordinates are points in draw calls and pixels in probes; the
 * two differ once a scale other than 1 is used.
 */
#include "DrawTestSupport.h"

#include "sdk/gui/cairo/CairoBitmap.h"
#include "sdk/gui/draw/IPlatformFactory.h"
#include "sdk/gui/testing/RecordingDrawContext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <jpeglib.h>

using namespace vgui;
using namespace vgui::testing;

namespace {

// Frames 0 to 31 stay within a byte (31 * 8 = 248), and neighbours differ by 8 in red and green,
// so a probe tells a frame from the one next to it.
CColor frameColour(int frame)
{
    return CColor(static_cast<uint8_t>(frame * 8), static_cast<uint8_t>(255 - frame * 8), 40);
}

// 31 frames of 20 × 50, each one flat colour.
SharedPointer<CBitmap> makeStrip()
{
    std::vector<Block> blocks;
    for (int i = 0; i < 31; ++i)
        blocks.push_back({{0, i * 50., 20, (i + 1) * 50.}, frameColour(i)});
    // The strip is 20 × 1550, and frame i covers rows i * 50 up to, but not including, (i + 1) *
    // 50.
    auto strip = makeBlockBitmap({20, 31 * 50}, blocks);
    // The recording context reports bitmaps by name, which is how the test below recognises the
    // strip.
    strip->setName("knob_strip");
    return strip;
}

}  // namespace

TEST(FilmStripTest, ValueSelectsTheFrameByItsOffset)
{
    const struct
    {
        float value;
        bool inverse;
        // The value is limited to 0..1, turned round if inverse, multiplied by 30 (the last
        // frame's index) and cut to a whole frame. So 0.5 gives frame 15 at 750, while 0.999 gives
        // 29.97, hence frame 29 at 1450: the last frame needs the full value. -1 and 2 land on the
        // end frames.
        double offset;
    } cases[] = {
        {0.5f, false, 750.}, {0.f, false, 0.},   {1.f, false, 1500.}, {0.999f, false, 1450.},
        {0.5f, true, 750.},  {0.f, true, 1500.}, {-1.f, false, 0.},   {2.f, false, 1500.},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filmStripOffset(c.value, 31, 50, c.inverse).y, c.offset) << c.value << " " << c.inverse;
    // With a single frame there is nothing to step through, so the offset stays 0 whatever the
    // value.
    EXPECT_EQ(filmStripOffset(0.7f, 1, 50).y, 0.);

    auto strip = makeStrip();
    const CPoint offset = filmStripOffset(0.5f, 31, 50);
    // The destination is one frame in size, so the offset alone picks rows 750 to 799. Probing two
    // opposite corners shows that neither frame 14 nor frame 16 leaks in.
    const auto image = renderImage({20, 50}, 1., [&](CDrawContext& c) {
        strip->draw(&c, {0, 0, 20, 50}, offset);
    });
    EXPECT_TRUE(probeIs(image, 0, 0, frameColour(15)));
    EXPECT_TRUE(probeIs(image, 19, 49, frameColour(15)));

    RecordingDrawContext recorder({0, 0, 20, 50});
    // The same draw is recorded to check what pixels can't show: a single bitmap call with the
    // offset and alpha passed on unchanged.
    strip->draw(&recorder, {0, 0, 20, 50}, offset, 64.f / 255.f);
    ASSERT_EQ(recorder.getRecords().size(), 1u);
    EXPECT_EQ(recorder.getRecords()[0].bitmapName, "knob_strip");
    EXPECT_EQ(recorder.getRecords()[0].offset, CPoint(0, 750));
    EXPECT_FLOAT_EQ(recorder.getRecords()[0].alpha, 64.f / 255.f);
}

TEST(BitmapAlphaTest, BitmapAlphaBlendsOverTheBackground)
{
    auto red = makeBlockBitmap({10, 10}, {{{0, 0, 10, 10}, kRedCColor}});
    const auto image = renderImage({10, 10}, 1., [&](CDrawContext& c) {
        c.setFillColor(kWhiteCColor);
        c.drawRect({0, 0, 10, 10}, kDrawFilled);
        red->draw(&c, {0, 0, 10, 10}, {}, 64.f / 255.f);
    });
    EXPECT_EQ(image.at(5, 5).red, 255);
    // White keeps 1 - 64/255 of its green under the red: 255 - 64 = 191. The tolerance of 1 allows
    // for rounding in the blend.
    EXPECT_NEAR(image.at(5, 5).green, 191, 1);
}

TEST(MultiResolutionTest, ResolutionFollowsScaleAndTransform)
{
    // The 1x image is red, the 2x image of the same 10 × 10 points is blue.
    auto bitmap = makeBlockBitmap({10, 10}, {{{0, 0, 10, 10}, kRedCColor}});
    // 20 × 20 pixels at scale 2 are 10 × 10 points, the size the first bitmap has; a resolution
    // must match in points, not in pixels.
    auto hiRes = makeBlockBitmap({20, 20}, {{{0, 0, 20, 20}, kBlueCColor}}, 2.);
    ASSERT_TRUE(bitmap->addBitmap(shared(hiRes->getPlatformBitmap())));
    EXPECT_EQ(bitmap->getNumResolutions(), 2u);
    EXPECT_EQ(bitmap->getSize(), CPoint(10, 10));
    // A resolution of another size or a second one of the same scale is refused.
    auto wrongSize = makeBlockBitmap({30, 30}, {}, 2.);
    // 30 pixels at scale 2 make 15 points, which doesn't match 10.
    EXPECT_FALSE(bitmap->addBitmap(shared(wrongSize->getPlatformBitmap())));
    auto sameScale = makeBlockBitmap({10, 10}, {});
    EXPECT_FALSE(bitmap->addBitmap(shared(sameScale->getPlatformBitmap())));

    const struct
    {
        double zoom;
        // Zoom and transform multiply into the scale that picks the resolution. 1.5 takes the 2x
        // image, shrinking it rather than enlarging the 1x one, and 3 takes the largest there is.
        double transformScale;
        CColor expected;
    } cases[] = {
        {1., 1., kRedCColor},  {2., 1., kBlueCColor}, {1.5, 1., kBlueCColor},
        {1., 2., kBlueCColor}, {3., 1., kBlueCColor},
    };
    for (const auto& c : cases) {
        const auto image = renderImage({20, 20}, c.zoom, [&](CDrawContext& ctx) {
            // The transform belongs to this scope, so the draw has to happen while the object is
            // alive.
            CDrawContext::Transform t(ctx, CGraphicsTransform().scale(c.transformScale, c.transformScale));
            bitmap->draw(&ctx, {0, 0, 10, 10});
        });
        EXPECT_TRUE(probeIs(image, 2, 2, c.expected))
            << "zoom " << c.zoom << " transform " << c.transformScale;
        // The first pixel past the drawn square, for example 10 * 1.5 * 1 = 15, so pixel 14 is the
        // last one covered. Probing it shows that the chosen image still fills the same points
        // whatever its own resolution.
        const int edge = static_cast<int>(10 * c.zoom * c.transformScale);
        EXPECT_TRUE(probeIs(image, edge - 1, edge - 1, c.expected)) << "zoom " << c.zoom;
    }
    RecordingDrawContext recorder({0, 0, 20, 20}, 2.);
    bitmap->draw(&recorder, {0, 0, 10, 10});
    // The recorder runs at scale 2, so the draw has to report the 2x resolution.
    EXPECT_EQ(recorder.getRecords()[0].bitmapScaleFactor, 2.);
}

TEST(NinePartTest, CornersKeepTheirSizeWhenStretched)
{
    // The tooltip's insets: left 22, top 17, right 38, bottom 32, on an 80 × 70 bitmap.
    const CNinePartTiledDescription insets(22, 17, 38, 32);
    const CColor tl(255, 0, 0), tr(0, 255, 0), bl(0, 0, 255), br(255, 255, 0), edge(90, 90, 90),
        centre(200, 200, 200);
    // Later blocks paint over earlier ones: the edge colour fills the whole bitmap first, then
    // corners and centre cover it. Right corners start at 80 - 38 = 42 and bottom ones at 70 - 32
    // = 38, leaving a centre of 20 × 21.
    auto bitmap = makeBlockBitmap({80, 70}, {{{0, 0, 80, 70}, edge},
                                             {{0, 0, 22, 17}, tl},
                                             {{42, 0, 80, 17}, tr},
                                             {{0, 38, 22, 70}, bl},
                                             {{42, 38, 80, 70}, br},
                                             {{22, 17, 42, 38}, centre}});
    auto nine = makeOwned<CNinePartTiledBitmap>(shared(bitmap->getPlatformBitmap()), insets);
    // With unstretched corners the inner boundaries fall at x = 5 + 22 = 27 and 305 - 38 = 267,
    // and at y = 5 + 17 = 22 and 205 - 32 = 173. The probes sit on both sides of these.
    const CRect dest(5, 5, 305, 205);
    const auto image = renderImage({310, 210}, 1., [&](CDrawContext& c) { nine->draw(&c, dest); });

    const struct
    {
        int x, y;
        CColor colour;
    } probes[] = {
        {5, 5, tl},
        {26, 21, tl},
        {27, 21, edge},
        {26, 22, edge},  // top-left corner is 22 × 17
        {304, 5, tr},
        {267, 21, tr},
        {266, 21, edge},  // top-right corner is 38 × 17
        {5, 204, bl},
        {26, 173, bl},
        {26, 172, edge},  // bottom-left corner is 22 × 32
        {304, 204, br},
        {267, 173, br},
        {266, 204, edge},  // bottom-right corner is 38 × 32
        {27, 22, centre},
        {266, 172, centre},
        {150, 100, centre},  // centre tiled over the rest
        {150, 5, edge},
        {5, 100, edge},
        {304, 100, edge},
        {150, 204, edge},
        {4, 4, CColor(0, 0, 0, 0)},
        {305, 205, CColor(0, 0, 0, 0)},  // nothing outside dest
    };
    for (const auto& p : probes)
        EXPECT_TRUE(probeIs(image, p.x, p.y, p.colour));

    // Recorded as tiles: nine parts, the centre repeated.
    RecordingDrawContext recorder({0, 0, 310, 210});
    nine->draw(&recorder, dest);
    const auto records = recorder.getRecords();
    // The number is a lower bound because the edges and the centre repeat to fill 240 × 151, which
    // takes more tiles than nine.
    ASSERT_GE(records.size(), 9u);
    // The first record has to be the top-left corner and the last the bottom-right one, each at
    // its source size; a change in the drawing order breaks these checks.
    EXPECT_EQ(records.front().rect, CRect(5, 5, 27, 22));
    EXPECT_EQ(records.front().offset, CPoint(0, 0));
    EXPECT_EQ(records.back().rect, CRect(267, 173, 305, 205));
    EXPECT_EQ(records.back().offset, CPoint(42, 38));
}

TEST(StretchTest, ScaledPartCoversTheDestination)
{
    // Left half black, right half white; drawn scaled from 10 × 10 to 40 × 20.
    auto bitmap = makeBlockBitmap({10, 10}, {{{0, 0, 5, 10}, kBlackCColor}, {{5, 0, 10, 10}, kWhiteCColor}});
    // The part is scaled by 4 across and 2 down, so the black and white join at source x = 5 lands
    // at 5 + 5 * 4 = 25. The probes at 22 and 28 keep clear of it, as scaling may blend the
    // colours there.
    const auto image = renderImage({50, 30}, 1., [&](CDrawContext& c) {
        c.drawBitmapScaled(*bitmap, {0, 0, 10, 10}, {5, 5, 45, 25});
    });
    EXPECT_TRUE(probeIs(image, 6, 6, kBlackCColor));
    EXPECT_TRUE(probeIs(image, 22, 24, kBlackCColor));
    EXPECT_TRUE(probeIs(image, 28, 6, kWhiteCColor));
    EXPECT_TRUE(probeIs(image, 44, 24, kWhiteCColor));
    // The destination ends before x = 45 and y = 25, so these probes lie one pixel outside it and
    // must stay transparent.
    EXPECT_EQ(image.at(4, 10).alpha, 0);
    EXPECT_EQ(image.at(45, 10).alpha, 0);
    EXPECT_EQ(image.at(20, 25).alpha, 0);

    // Three slices: the ends keep their width, the middle stretches.
    auto tab = makeBlockBitmap(
        {20, 10},
        {{{0, 0, 6, 10}, kRedCColor}, {{6, 0, 14, 10}, kGreenCColor}, {{14, 0, 20, 10}, kBlueCColor}});
    // The middle grows from 8 to 88 wide. Pixels 5 and 94 touch the seams, so a slice that mixed
    // in colour from beyond its source part would fail there.
    const auto sliced = renderImage({100, 10}, 1., [&](CDrawContext& c) {
        c.drawBitmapScaled(*tab, {0, 0, 6, 10}, {0, 0, 6, 10});
        c.drawBitmapScaled(*tab, {6, 0, 14, 10}, {6, 0, 94, 10});
        c.drawBitmapScaled(*tab, {14, 0, 20, 10}, {94, 0, 100, 10});
    });
    EXPECT_TRUE(probeIs(sliced, 5, 5, kRedCColor));
    EXPECT_TRUE(probeIs(sliced, 50, 5, kGreenCColor));
    EXPECT_TRUE(probeIs(sliced, 94, 5, kBlueCColor));
}

TEST(PixelAccessTest, BgraPremultipliedRoundTrip)
{
    CBitmap bitmap(4, 3);
    {
        // Passing false makes the access take and return colours with straight alpha, while the
        // memory behind it holds premultiplied ones.
        auto access = CBitmapPixelAccess::create(&bitmap, false);
        ASSERT_TRUE(access);
        EXPECT_EQ(access->getBitmapWidth(), 4u);
        EXPECT_EQ(access->getPixelFormat(), IPlatformBitmapPixelAccess::kBGRA);
        ASSERT_TRUE(access->setPosition(1, 2));
        access->setColor(CColor(200, 100, 50, 128));
        // Row 2, pixel 1 at four bytes a pixel. The row length is asked for because rows may be
        // padded beyond 4 * 4 bytes.
        const uint8_t* raw = access->getAddress() + 2 * access->getBytesPerRow() + 4;
        // 50 * 128 / 255 is 25.1, stored as 25; green and red become 50 and 100 in the same way.
        EXPECT_EQ(raw[0], 25);   // blue × alpha
        EXPECT_EQ(raw[1], 50);   // green × alpha
        EXPECT_EQ(raw[2], 100);  // red × alpha
        EXPECT_EQ(raw[3], 128);
        CColor back;
        access->getColor(back);
        // Reading back divides by alpha, and rounding costs a step: 100 * 255 / 128 = 199.2, so
        // red returns as 199 instead of 200.
        EXPECT_EQ(back, CColor(199, 100, 50, 128));
        // Columns run from 0 to 3, so a position at the width itself is refused.
        EXPECT_FALSE(access->setPosition(4, 0));
        access->setPosition(3, 2);
        EXPECT_FALSE(++*access);  // past the last pixel
    }
    // Pixels written through the access are what drawing and PNG writing see.
    const auto image = readImage(bitmap);
    // The image read back holds premultiplied colours, hence 100, 50, 25 rather than the values
    // set.
    EXPECT_EQ(image.at(1, 2), CColor(100, 50, 25, 128));
    const std::string path = testOutputFolder() + "/pixel-roundtrip.png";
    ASSERT_TRUE(writePNGFile(bitmap, path));
    auto loaded = CBitmap::loadFromPath(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getName(), "pixel-roundtrip");
    // PNG stores straight alpha, so the pixels are converted twice. They survive exactly: red 100
    // is written as 199, and 199 * 128 / 255 = 99.9 rounds to 100 again.
    EXPECT_EQ(readImage(*loaded).pixels, image.pixels);
    std::filesystem::remove(path);
}

TEST(BitmapLoadingTest, UnreadableFilesGiveNoBitmap)
{
    const std::string folder = testOutputFolder();
    // The unnamed stream closes at the end of the statement, so the text is on disk before loading
    // starts.
    std::ofstream(folder + "/not-a.png") << "this is text";
    std::ofstream(folder + "/empty.png");
    for (const std::string name : {"missing.png", "not-a.png", "empty.png"})
        EXPECT_FALSE(CBitmap::loadFromPath(folder + "/" + name)) << name;
    EXPECT_FALSE(getPlatformFactory().createBitmapFromMemory(nullptr, 0));
    // The data begins with a genuine PNG signature, so recognising the signature isn't enough to
    // refuse it; the decoder has to fail on what follows.
    const char garbage[] = "\x89PNG\r\n\x1a\n-truncated";
    EXPECT_FALSE(getPlatformFactory().createBitmapFromMemory(garbage, sizeof(garbage)));
}

// Skin images are kept as PNG files until drawn: a resolution is decoded at its first draw at a
// scale that picks it, and never when another resolution serves.
TEST(BitmapLoadingTest, PngsKeptEncodedDecodeOnlyTheResolutionDrawn)
{
    auto& factory = getPlatformFactory();
    // Encodes a flat image of the given pixel size and returns the PNG bytes, so nothing but the
    // encoded form reaches the factory.
    const auto pngOf = [&](const CPoint& pixels, const CColor& colour) {
        auto drawn = makeBlockBitmap(pixels, {{{0, 0, pixels.x, pixels.y}, colour}});
        return factory.createMemoryPNGRepresentation(*drawn->getPlatformBitmap());
    };
    auto low = factory.createBitmapFromPNGWhenUsed(pngOf({10, 10}, kRedCColor));
    auto high = factory.createBitmapFromPNGWhenUsed(pngOf({20, 20}, kBlueCColor));
    ASSERT_TRUE(low && high);
    // Must come before addBitmap: at scale 1 this image would measure 20 × 20 points and share its
    // scale with the first, and be refused.
    high->setScaleFactor(2.);
    auto bitmap = makeOwned<CBitmap>(low);
    ASSERT_TRUE(bitmap->addBitmap(high));
    const auto decoded = [](const SharedPointer<IPlatformBitmap>& b) {
        // The cast to a reference throws if the factory made a bitmap of another kind, so a wrong
        // type can't pass as "not decoded".
        return dynamic_cast<CairoBitmap&>(*b).isDecoded();
    };
    EXPECT_EQ(bitmap->getSize(), CPoint(10, 10)) << "the size comes from the header";
    // Neither joining the two resolutions nor asking for the size may trigger decoding.
    EXPECT_FALSE(decoded(low) || decoded(high));

    // The draw at scale 2 comes first, so that the 1x image can be seen still encoded; the draw at
    // scale 1 below then decodes it.
    auto image = renderImage({20, 20}, 2., [&](CDrawContext& c) { bitmap->draw(&c, {0, 0, 10, 10}); });
    EXPECT_TRUE(probeIs(image, 19, 19, kBlueCColor));
    EXPECT_TRUE(decoded(high));
    EXPECT_FALSE(decoded(low));
    image = renderImage({10, 10}, 1., [&](CDrawContext& c) { bitmap->draw(&c, {0, 0, 10, 10}); });
    EXPECT_TRUE(probeIs(image, 9, 9, kRedCColor));
    EXPECT_TRUE(decoded(low));

    // A cut file is refused at once; one whose image data is damaged behind intact chunks draws
    // nothing, at its size.
    auto png = pngOf({16, 16}, kGreenCColor);
    // An IEND chunk is 12 bytes, four each for length, type and checksum, so this cut removes
    // exactly the last chunk.
    EXPECT_FALSE(factory.createBitmapFromPNGWhenUsed({png.begin(), png.end() - 12})) << "no IEND";
    // The signature and the IHDR chunk take 8 + 25 = 33 bytes, so at 30 the header chunk itself is
    // incomplete.
    EXPECT_FALSE(factory.createBitmapFromPNGWhenUsed({png.begin(), png.begin() + 30}));
    EXPECT_FALSE(factory.createBitmapFromPNGWhenUsed({'J', 'F', 'I', 'F'}));
    const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    ASSERT_NE(idat, png.end());
    // Skips the four type letters and overwrites the first eight bytes of compressed data. Chunk
    // lengths and types stay intact, so the damage shows up when the image is decoded, not when it
    // is created.
    std::fill(idat + 4, idat + 12, uint8_t{0xff});
    auto damaged = makeOwned<CBitmap>(factory.createBitmapFromPNGWhenUsed(png));
    EXPECT_EQ(damaged->getSize(), CPoint(16, 16));
    // White is painted first, so a damaged image that draws nothing leaves a colour that can be
    // checked.
    image = renderImage({16, 16}, 1., [&](CDrawContext& c) {
        c.setFillColor(kWhiteCColor);
        c.drawRect({0, 0, 16, 16}, kDrawFilled);
        damaged->draw(&c, {0, 0, 16, 16});
    });
    EXPECT_TRUE(probeIs(image, 8, 8, kWhiteCColor));
}

TEST(OffscreenTest, RendersAtScaleIntoABitmapOfPointSize)
{
    auto bitmap = renderBitmapOffscreen({100, 20}, 2., [](CDrawContext& c) {
        c.setFillColor(kGreenCColor);
        c.drawRect({0, 0, 50, 20}, kDrawFilled);
    });
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getSize(), CPoint(100, 20));
    EXPECT_EQ(bitmap->getPlatformBitmap()->getSize(), CPoint(200, 40));
    EXPECT_EQ(bitmap->getPlatformBitmap()->getScaleFactor(), 2.);
    const auto image = readImage(*bitmap);
    // 50 points at scale 2 fill 100 pixels: column 99 is the last green one and column 100 is
    // untouched.
    EXPECT_TRUE(probeIs(image, 99, 39, kGreenCColor));
    EXPECT_EQ(image.at(100, 0).alpha, 0);

    // Drawn back at scale 2, the 2x pixels land one to one.
    const auto redrawn = renderImage({100, 20}, 2., [&](CDrawContext& c) {
        bitmap->draw(&c, {0, 0, 100, 20});
    });
    // Comparing whole pixel buffers would reveal resampling or a shift by a fraction of a pixel at
    // the green edge.
    EXPECT_EQ(redrawn.pixels, image.pixels);
    // A width of 0 leaves nothing to draw on, so no context is created.
    EXPECT_FALSE(COffscreenContext::create({0, 10}));
}

namespace {

// A 16 × 8 JPEG: left half red, right half blue.
std::vector<uint8_t> encodeTestJPEG()
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before the compressor is created, since libjpeg reports
    // failures during creation through it. The standard handler ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the output itself and enlarges it as needed;
    // this function must free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space and so must follow it; the quality is set
    // afterwards because the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    JSAMPLE row[16 * 3];
    for (int x = 0; x < 16; ++x) {
        row[x * 3] = x < 8 ? 255 : 0;
        row[x * 3 + 1] = 0;
        row[x * 3 + 2] = x < 8 ? 0 : 255;
    }
    // Writing a scanline advances next_scanline, which ends the loop after eight passes over the
    // same row.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied after finishing, as buffer and size are final only once the remaining data has been
    // flushed.
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

}  // namespace

TEST(BitmapLoadingTest, JpegFilesLoadOpaque)
{
    const auto jpeg = encodeTestJPEG();
    const std::string path = testOutputFolder() + "/artwork.jpg";
    // Binary mode keeps newline bytes in the JPEG data from being translated on platforms that do
    // so.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    auto bitmap = CBitmap::loadFromPath(path);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getSize(), CPoint(16, 8));
    const auto image = readImage(*bitmap);
    // JPEG is lossy, so the colours are tested against limits, at columns well away from the join
    // at x = 8.
    EXPECT_GT(image.at(2, 4).red, 240);
    EXPECT_LT(image.at(2, 4).blue, 20);
    EXPECT_GT(image.at(13, 4).blue, 240);
    EXPECT_EQ(image.at(13, 4).alpha, 255);

    // A cut-off file is refused without harm.
    EXPECT_FALSE(getPlatformFactory().createBitmapFromMemory(jpeg.data(), jpeg.size() / 3));
    // Three bytes get no further than the start of the markers, so there isn't even a size to
    // read.
    EXPECT_FALSE(getPlatformFactory().createBitmapFromMemory(jpeg.data(), 3));
}
