// The curve editor's spectrum overlay on a playing processor whose oscillator A is spectral with a
// sox-made sine: it shows over the spectral filter curve only, computes its rows from the sample
// and play position the processor publishes while a note sounds, and its levels and columns are
// numpy's of the same frame.
#include "tests/GUI/PlayingPageFixture.h"
#include "tests/GUI/Pages/CurveEditorPages.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"

#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SpectralWarp.h"
#include "source/GUI/Pages/CurveEditorController.h"
#include "source/GUI/Views/SpectralOverlay.h"
#include "source/Modules/Wavetable/SpectralOscState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace spectral_overlay_test {

using namespace vgui;
using page_test::PlayingPageFixture;
namespace fs = std::filesystem;

// Used both as the plain value of the oscillator type parameter and as the type in the load
// message; the two have to agree.
constexpr int32_t kSpectralType = 4;
constexpr int32_t kOscTypeIndex = 33;
// Must match the frequency in the sox command, since the expected columns are worked out from it.
constexpr double kToneHz = 1000.;

// Suite-wide state is the playing processor and the folder with the tone; each test gets a new
// editor page and loads the tone into the oscillator again. Tests must leave the processor silent,
// which the destructor sees to.
struct SpectralOverlayTest : PlayingPageFixture, ::testing::Test
{
    static void SetUpTestSuite()
    {
        startPlayingProcessor();
        // Held by pointer because the static member is shared by the whole suite; it is created
        // here and deleted in TearDownTestSuite after the files are removed.
        folder = new fs::path(testsupport::scratchDir("norva_spectral_overlay_"));
        fs::create_directories(*folder);
        const std::string tone = "sox -n -r 44100 -b 16 -c 1 '" + (*folder / "tone.wav").string() +
                                 "' synth 1 sine 1000 vol 0.5 2>/dev/null";
        // A non-zero exit status, such as when sox is not installed, fails here instead of in
        // every later check of the spectrum. The command's own error text is discarded.
        ASSERT_EQ(std::system(tone.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*folder);
        delete folder;
        stopPlayingProcessor();
    }

    SpectralOverlayTest()
    {
        editor = page_test::buildCurveEditorPage(*this);
        NorvaController& controller = processor.controller();
        const vst3::ParamID type = controller.getParamIDFor("Oscillator", 0, kOscTypeIndex);
        hostEditPlain(type, kSpectralType);
        // Runs a block so that the processor takes up the spectral type before the load message
        // for that type is sent.
        process(1);
        const std::string path = (*folder / "tone.wav").string();
        controller.messageSender().sendLoadTable(kSpectralType, 0, path.c_str(), 0, false, false, true, true,
                                                 0);
        poll();
    }
    ~SpectralOverlayTest() override
    {
        // Returns the three warp parameters to 0, since a test may have left a warp on and the
        // others expect an unshifted tone.
        for (const int32_t warp : {SpectralOscState::kParamWarpMenu, SpectralOscState::kParamWarp,
                                   SpectralOscState::kParamWarpVar})
            hostEdit(spectralID(warp), 0.);
        // A failed ASSERT leaves a test early with the note still held, so the key is released
        // here too. The voices have to fall silent before the oscillator module is initialised
        // again.
        key(60, false);
        processUntilSilent();
        editor->closeAll();
        processor.controller().initModule("Oscillator", 0);
        poll();
    }

    vst3::ParamID spectralID(int32_t index)
    {
        return processor.controller().getParamIDFor("SpectralOsc", 0, index);
    }
    // Reads the live state of oscillator A in the processor. It is dereferenced without a check,
    // so the oscillator must already be of the spectral type, as the constructor makes it.
    const SpectralOscState& spectral()
    {
        return *processor.controller().getDSPSharedData()->oscStates[0]->spectralState();
    }

    CurveEditorController* editor = nullptr;
    static inline fs::path* folder = nullptr;
};

TEST_F(SpectralOverlayTest, ItShowsOverTheSpectralFilterCurveOnlyAndWaitsForANote)
{
    processor.controller().setParamNormalized(CurveEditorController::spectralOpenID(0), 1.);
    SpectralOverlay* overlay = editor->getOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->getViewSize(), editor->getDisplay()->getViewSize());
    // The overlay covers the curve display exactly, so it has to let the mouse through or the
    // curve below could not be edited.
    EXPECT_FALSE(overlay->getMouseEnabled());
    EXPECT_TRUE(overlay->row(0).empty()) << "no note held: nothing computed";

    // The remap curve opens in the same editor, so the overlay must go when another curve takes
    // the place of the filter's and return with it.
    processor.controller().setParamNormalized(CurveEditorController::remapOpenID(0), 1.);
    EXPECT_FALSE(overlay->isVisible());
    processor.controller().setParamNormalized(CurveEditorController::spectralOpenID(0), 1.);
    EXPECT_TRUE(overlay->isVisible());

    key(60, true);
    // The rows are computed in animate() from what the processor has published, so blocks have to
    // run first; without them no position of a sounding note exists.
    process(100);
    editor->animate();
    // One level per pixel column: 528 is the width of the display, which also bounds the drawn
    // paths below.
    ASSERT_EQ(overlay->row(0).size(), 528u);
    ASSERT_EQ(overlay->row(1).size(), 528u);
    // The mono source is the sample's audio.
    EXPECT_EQ(overlay->monoSource().size(), 44100u);

    // The rows keep their last values once the note ends.
    const std::vector<float> shown = overlay->row(0);
    key(60, false);
    ASSERT_TRUE(processUntilSilent());
    // Updates once more after silence, to show that an update without a note leaves the rows alone
    // instead of emptying them.
    editor->animate();
    EXPECT_EQ(overlay->row(0), shown);

    // Row A, then row B, each a stroke in its colour at half its alpha across the display.
    vgui::testing::RecordingDrawContext context(CRect(0, 0, 600, 400));
    overlay->draw(&context);
    const auto paths = context.recordsOf(vgui::testing::DrawRecord::Op::Path);
    ASSERT_EQ(paths.size(), 2u);
    for (const auto& path : paths) {
        EXPECT_EQ(path.pathMode, CDrawContext::kPathStroked);
        // Half of the full alpha 255, cut to a whole number, is 127.
        EXPECT_EQ(path.color.alpha, 127);
        // The display's left edge is at 26, so the paths may reach from 26 to 26 + 528 = 554.
        EXPECT_NEAR(path.rect.left, 26., 1e-9);
        EXPECT_LE(path.rect.right, 26. + 528.);
    }

    processor.controller().setParamNormalized(CurveEditorController::spectralOpenID(0), 0.);
    EXPECT_FALSE(overlay->isVisible());
}

// Three updates of one frame: each row is the frame's level in dB per pixel column, which numpy
// computes from the same samples with its own Kaiser window and transform.
TEST_F(SpectralOverlayTest, TheRowsAreNumpysLevelsOfTheFrameAtTheSinesColumn)
{
    processor.controller().setParamNormalized(CurveEditorController::spectralOpenID(0), 1.);
    SpectralOverlay* overlay = editor->getOverlay();
    ASSERT_NE(overlay, nullptr);
    key(60, true);
    process(200);
    // No audio is processed between the updates, so the play position stands still and all three
    // see the same frame.
    for (int32_t i = 0; i < 3; ++i)
        editor->animate();
    // Read after the updates with no block in between, so numpy is given the very position the
    // rows were made from.
    const double position = spectral().playPosition.load();
    const std::vector<float> rowA = overlay->row(0);
    ASSERT_EQ(rowA.size(), 528u);

    const fs::path samples = *folder / "mono.f32";
    {
        // The inner scope closes the stream, so the samples are completely on disk before Python
        // opens them.
        std::ofstream out(samples, std::ios::binary);
        const auto& mono = overlay->monoSource();
        out.write(reinterpret_cast<const char*>(mono.data()), static_cast<std::streamsize>(mono.size() * 4));
    }
    // The frame is 4096 samples centred on the position, zero where it leaves the sample. The
    // exponential moves the bins by half a bin. Columns run logarithmically from 5 Hz to 5 x 4410
    // = 22050 Hz. A column at least one bin wide takes the average of its bins, with part weights
    // at its edges; a narrower one takes a cubic through four neighbouring bins. For 1000 Hz, bin
    // 92.9, the column is ln(200) / ln(4410) x 528, about 333.
    const std::string script =
        "import numpy as n, sys, math\n"
        "x = n.fromfile(sys.argv[1], dtype=n.float32).astype(n.float64)\n"
        "start = int(float(sys.argv[2]) - 2048)\n"
        "frame = n.zeros(4096)\n"
        "for k in range(4096):\n"
        "    if 0 <= start + k < len(x): frame[k] = x[start + k]\n"
        "k = n.arange(4096)\n"
        "s = n.fft.fft(frame * n.kaiser(4096, 14) * n.exp(-1j * n.pi * k / 4096))[:2048]\n"
        "p = s.real ** 2 + s.imag ** 2\n"
        "level = n.where(p > 0, 10 * n.log10(n.maximum(p, 1e-300)), -600)\n"
        "level[0] = 0\n"
        "def at(i): return level[min(max(i, 0), 2047)]\n"
        "def average(a, b):\n"
        "    if b - a >= 1:\n"
        "        f, l = math.floor(a), math.floor(b)\n"
        "        total = (f + 1 - a) * at(f) + sum(at(i) for i in range(f + 1, l)) + (b - l) * at(l)\n"
        "        return total / (b - a)\n"
        "    m = (a + b) / 2; d = min(max(math.floor(m) - 1, 0), 2044); t = m - d\n"
        "    y = [at(d + j) for j in range(4)]\n"
        "    return (-y[0]*(t-1)*(t-2)*(t-3)/6 + y[1]*t*(t-2)*(t-3)/2 - y[2]*t*(t-1)*(t-3)/2"
        " + y[3]*t*(t-1)*(t-2)/6)\n"
        "w = 528; r = 4410 ** (1 / w); a = 5 * 4096 / 44100\n"
        "cols = []\n"
        "for i in range(w):\n"
        "    cols.append(average(a, a * r)); a *= r\n"
        "peak = int(n.argmax(cols))\n"
        "print(peak, cols[peak])\n";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // script before it is run.
    std::ofstream(*folder / "levels.py") << script;
    std::istringstream answer(testsupport::commandOutput("/usr/bin/python3 '" +
                                                         (*folder / "levels.py").string() + "' '" +
                                                         samples.string() + "' " + std::to_string(position)));
    // If Python prints nothing, the extraction leaves -1 in place and the check below fails,
    // instead of column 0 passing for an answer.
    int32_t numpyPeak = -1;
    double numpyLevel = 0.;
    answer >> numpyPeak >> numpyLevel;
    ASSERT_GE(numpyPeak, 0);

    const auto peak = static_cast<int32_t>(std::max_element(rowA.begin(), rowA.end()) - rowA.begin());
    // The expected column is fractional and the peak a whole index, so the tolerance allows for
    // rounding and a neighbouring column.
    EXPECT_NEAR(peak, SpectralOverlay::columnOfHz(kToneHz, 528.), 1.5);
    EXPECT_NEAR(peak, numpyPeak, 1);
    // Compares the levels at numpy's column, not each side's own maximum, so that a displaced row
    // would show up here as a difference in level.
    EXPECT_NEAR(rowA[static_cast<size_t>(numpyPeak)], numpyLevel, 1.) << "dB";
    // The flat default filter curve leaves the tone where it is in row B.
    const std::vector<float>& rowB = overlay->row(1);
    EXPECT_NEAR(std::max_element(rowB.begin(), rowB.end()) - rowB.begin(), peak, 1);
}

// With a warp that shifts the spectrum the overlay's rows peak where the oscillator's rendered
// output, through the processor and numpy's transform, has its peak: the overlay pictures the warp
// the voices play, not the sample as it is.
TEST_F(SpectralOverlayTest, WithAWarpTheRowsPeakWhereTheRenderedOutputDoes)
{
    NorvaController& controller = processor.controller();
    hostEditPlain(spectralID(SpectralOscState::kParamWarpMenu), spectral::kSpectralShift);
    // Amount 0.5 moves every bin up by 4096 x 0.5^4 / 2 = 128 bins.
    hostEdit(spectralID(SpectralOscState::kParamWarp), 0.5);
    // Lets the processor take up the warp menu and amount before the note starts, so the whole
    // note is played with the warp.
    process(1);
    controller.setParamNormalized(CurveEditorController::spectralOpenID(0), 1.);
    SpectralOverlay* overlay = editor->getOverlay();
    ASSERT_NE(overlay, nullptr);

    key(60, true);
    // These blocks are not recorded, which keeps the start of the note out of the analysed output.
    process(100);
    std::vector<float> output;
    // The buffer holds one block at a time, so each is appended before the next is processed. The
    // result is 256 x kBlock consecutive samples.
    for (int32_t b = 0; b < 256; ++b) {
        process(1);
        output.insert(output.end(), block.output(0, 0), block.output(0, 0) + kBlock);
    }
    for (int32_t i = 0; i < 3; ++i)
        editor->animate();
    const std::vector<float> rowA = overlay->row(0);
    ASSERT_EQ(rowA.size(), 528u);

    const fs::path rendered = *folder / "output.f32";
    std::ofstream(rendered, std::ios::binary)
        .write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(output.size() * 4));
    // Finds the strongest bin of a Hann-windowed transform, skipping bin 0, then refines it with a
    // parabola through the logarithms of the bin and its neighbours. Equal neighbours give d = 0,
    // the centre of the bin. It prints the frequency and how far the peak stands above the median
    // bin in dB.
    const std::string script = "import numpy as n, sys\n"
                               "x = n.fromfile(sys.argv[1], dtype=n.float32).astype(n.float64)\n"
                               "m = n.abs(n.fft.rfft(x * n.hanning(len(x))))\n"
                               "k = int(n.argmax(m[1:])) + 1\n"
                               "a, b, c = n.log(m[k - 1:k + 2] + 1e-30)\n"
                               "d = 0.5 * (a - c) / (a - 2 * b + c)\n"
                               "print((k + d) * 44100 / len(x), 20 * n.log10(m[k] / n.median(m)))\n";
    std::ofstream(*folder / "output-peak.py") << script;
    std::istringstream answer(testsupport::commandOutput(
        "/usr/bin/python3 '" + (*folder / "output-peak.py").string() + "' '" + rendered.string() + "'"));
    // Both values stay 0 when the script prints nothing, which the next ASSERT catches.
    double outputHz = 0.;
    double prominence = 0.;
    answer >> outputHz >> prominence;
    ASSERT_GT(outputHz, 0.);
    EXPECT_GT(prominence, 40.) << "the output is a tone, dB over the median bin";
    // A bin is kRate / 4096 Hz wide. At 44100 Hz, 128 bins are 1378 Hz, so the 1000 Hz tone is
    // expected near 2378 Hz, with 2 % or about 48 Hz to either side.
    const double shiftedHz = kToneHz + 128. * kRate / 4096.;
    EXPECT_NEAR(outputHz, shiftedHz, shiftedHz * 0.02) << "the warp shifts the tone by 128 bins";

    const double outputColumn = SpectralOverlay::columnOfHz(outputHz, 528.);
    // The filter curve is flat, so the filtered row has to peak at the same column as the
    // unfiltered one.
    for (int32_t r = 0; r < SpectralOverlay::kRows; ++r) {
        const std::vector<float>& row = overlay->row(r);
        const auto peak = std::max_element(row.begin(), row.end()) - row.begin();
        EXPECT_NEAR(static_cast<double>(peak), outputColumn, 2.) << "row " << r;
    }
    // Rules out agreement by accident of two unshifted peaks. On the logarithmic scale 1000 Hz
    // falls near column 333 and 2378 Hz near 388, about 55 apart.
    EXPECT_GT(outputColumn - SpectralOverlay::columnOfHz(kToneHz, 528.), 30.) << "the warp moved the peak";
}

// The product's curve editor over oscillator A's spectral filter while the sine plays: both rows
// drawn over the flat filter line.
TEST_F(SpectralOverlayTest, TheProductPanelWithTheOverlayAsDrawn)
{
    // This panel has an editor of its own beside the fixture's page; the updates and checks below
    // have to go to the panel's.
    page_test::ProductCurveEditor panel(processor);
    CurveEditorController* shown = panel.editor;
    page_test::ProductPage& product = panel.product;
    ASSERT_NE(shown, nullptr);
    processor.controller().setParamNormalized(CurveEditorController::spectralOpenID(0), 1.);
    key(60, true);
    process(200);
    for (int32_t i = 0; i < 3; ++i)
        shown->animate();
    // Lets the frame take up the updated rows before its image is made.
    product.harness.advance(1);
    ASSERT_NE(shown->getOverlay(), nullptr);
    ASSERT_FALSE(shown->getOverlay()->row(1).empty());
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-curve-editor-spectral-overlay", product.image(),
                                               panel_images::textTolerance()),
              "");
    // The fixture's destructor closes the curves of its own editor, so the panel's are closed
    // here.
    shown->closeAll();
}

}  // namespace spectral_overlay_test
