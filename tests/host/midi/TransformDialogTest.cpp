/*
 * Checks the dialog that edits channel, transposition, velocity curve and toggling notes, together
 * with the text and file forms of a curve. A dialog test fills the dialog's fields, hands runModal
 * a script that clicks and reads the controls, and checks the fields once the dialog has closed.
 * What only the open dialog can show, such as the drawn curve, is copied out inside the script.
 * Drawn curves are compared with the map the MIDI filter computes from the same points, so that
 * picture and sound cannot drift apart.
 */
#include "host/midi/dialogs/FilterDialogs.h"
#include "host/midi/dialogs/TransformDialog.h"
#include "host/midi/filters/MidiFilter.h"
#include "host/resources/HostResources.h"
#include "platform/ProfileDocument.h"

#include "DialogScript.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using dialogtest::check;
using dialogtest::click;

// Starts the user interface and names a scratch directory for each test. A failed assertion in
// SetUp keeps the test body from running, so no test goes on without a display.
class TransformDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
        dir_ = testsupport::scratchDir("norva_transform_dialog_");
    }
    std::string file(const std::string& name, const std::string& content) const
    {
        const std::string path = (dir_ / name).string();
        // The unnamed stream closes at the end of this statement, so the content is written before
        // the path is returned. A second call with the same name replaces the file.
        std::ofstream(path) << content;
        return path;
    }
    std::filesystem::path dir_;
};

// The velocity map the plug-in's filter computes from a curve.
std::vector<int> mapOf(const CSplinePointArray& points)
{
    CSpecMidiFilter filter;
    filter.SetVelocityCurve(points);
    // Copied, because the map belongs to the filter, which ends with this function.
    return std::vector<int>(filter.VelocityMap(), filter.VelocityMap() + 128);
}

// Asks the control for velocities 1 to 127 and puts a fixed 0 in front, since a curve has no input
// for velocity 0. The result lines up index by index with mapOf.
std::vector<int> drawnMap(Pane::CVelocityPane& pane)
{
    std::vector<int> map{0};
    for (int velocity = 1; velocity < 128; ++velocity)
        map.push_back(pane.Control()->OutputAt(velocity));
    return map;
}

std::vector<int> identity()
{
    std::vector<int> map;
    for (int v = 0; v < 128; ++v)
        map.push_back(v);
    return map;
}

std::string comboText(CDialog& dialog, int id)
{
    return dialog.control<CComboBox>(id)->GetWindowText();
}

// Whole octaves are named as such and carry no leading space, other steps do: 12 gives "+1
// Octave", 13 gives " +13 Semitones". One of either is singular, and the pairs reach both ends of
// the range, -48 and 48.
TEST_F(TransformDialogTest, TranspositionLinesNameOctavesAndSemitones)
{
    const std::pair<int, const char*> lines[] = {
        {-48, "-4 Octaves"},  {-13, " -13 Semitones"}, {-12, "-1 Octave"},
        {-1, " -1 Semitone"}, {0, "* None *"},         {1, " +1 Semitone"},
        {12, "+1 Octave"},    {13, " +13 Semitones"},  {48, "+4 Octaves"},
    };
    for (const auto& [semitones, text] : lines)
        EXPECT_EQ(TranspositionText(semitones), text) << semitones;
}

TEST_F(TransformDialogTest, CurveTextReadsWholeOrderedTriplesOnly)
{
    struct Case
    {
        const char* text;
        bool ok;
        size_t points;
    };
    std::string tooMany;
    for (int n = 1; n <= 10000; ++n)
        tooMany += std::to_string(n % 127 + 1) + ",64,1,";
    // Drops the last comma, so that the text is not refused for a trailing comma alone.
    tooMany.pop_back();
    const Case cases[] = {
        {"63,100,0", true, 1},
        {" 1, 1, 1 ,63,31,1,127,127,1", true, 3},
        {"", true, 0},
        {"1,1,0,127,127,0,5", false, 0},  // 7 numbers
        {"1,1,0,abc,127,0", false, 0},    // letters
        {"1,1,0,12x,127,0", false, 0},
        {"1,1,0,127,127,0,", false, 0},  // a trailing comma
        {"0,1,0", false, 0},             // input 0
        {"1,128,0", false, 0},           // output above 127
        {"1,1,2", false, 0},             // no such segment kind
        {"64,1,0,32,1,0", false, 0},     // out of order
        {"64,1,0,64,5,0", false, 0},     // the same input twice
        {"1,2147483648,0", false, 0},    // beyond an integer
        {tooMany.c_str(), false, 0},
    };
    for (const Case& c : cases) {
        // Starts with a point in it, to show that the old content goes in every case: a refused
        // text leaves no points behind, and neither does an empty one.
        CSplinePointArray points{{1, 2, 0}};
        EXPECT_EQ(ParseCurveText(c.text, points), c.ok) << c.text;
        EXPECT_EQ(points.size(), c.points) << c.text;
    }
    CSplinePointArray hard;
    ASSERT_TRUE(ParseCurveText("1,1,1,63,31,1,127,127,1", hard));
    EXPECT_EQ(hard.front(), (CSplinePoint{0, 1, 1}));  // inputs count from 1 in text, from 0 in memory
    // Writing adds the one back: the middle point, held as x 62, comes out as 63.
    EXPECT_EQ(FormatCurveText(hard), "1,1,1,63,31,1,127,127,1");
}

TEST_F(TransformDialogTest, ListsAndCurvesComeFromTheFieldsAndGoBackOnOk)
{
    CMidiTransformDlg dialog;
    dialog.channel = 3;
    dialog.transposition = 13;
    // Nothing in the script touches these flags; the last check of the test wants them back
    // unchanged.
    dialog.filterFlags = 0x00FF0000u;
    ASSERT_TRUE(ParseCurveText("1,127,0,127,1,0", dialog.curvePoints));
    std::vector<int> shownMap, hardMap;
    CSplinePointArray hard;
    dialogtest::runModal(dialog, [&](CDialog& d) {
        auto& transform = static_cast<CMidiTransformDlg&>(d);
        // Channels count from 0 in the field and from 1 on screen, so 3 reads "4".
        EXPECT_EQ(comboText(d, IDC_TRANSFORM_CHANNEL), "4");
        EXPECT_EQ(comboText(d, IDC_TRANSFORM_TRANSPOSE), " +13 Semitones");
        // One line for each step from -48 to 48, zero included.
        EXPECT_EQ(d.control<CComboBox>(IDC_TRANSFORM_TRANSPOSE)->GetCount(), 97);
        EXPECT_EQ(d.control<CComboBox>(IDC_TRANSFORM_CURVES)->GetCount(), 14);
        // The curve set above is not one of the predefined ones, so the list names none although
        // the pane draws it.
        EXPECT_EQ(comboText(d, IDC_TRANSFORM_CURVES), "** None **");
        shownMap = drawnMap(transform.VelocityPane());
        // A predefined curve: the pane draws exactly the map the filter will compute.
        dialogtest::choose(d, IDC_TRANSFORM_CURVES, 6);
        EXPECT_EQ(comboText(d, IDC_TRANSFORM_CURVES), "Hard 1");
        transform.VelocityPane().GetPoints(hard);
        hardMap = drawnMap(transform.VelocityPane());
        // Picked by the value behind the line and not by its position: -1 is what the channel
        // field holds after OK.
        SelectComboItemData(d.control<CComboBox>(IDC_TRANSFORM_CHANNEL), -1);
        SelectComboItemData(d.control<CComboBox>(IDC_TRANSFORM_TRANSPOSE), -24);
        click(d, IDOK);
    });
    // By now curvePoints holds the curve picked in the dialog, so the one shown at opening is
    // parsed afresh for the comparison.
    EXPECT_EQ(shownMap, mapOf(dialog.curvePoints.empty() ? CSplinePointArray() : [] {
                  CSplinePointArray reverse;
                  ParseCurveText("1,127,0,127,1,0", reverse);
                  return reverse;
              }()));
    CSplinePointArray expected;
    ParseCurveText("1,1,1,63,31,1,127,127,1", expected);
    EXPECT_EQ(hard, expected);
    EXPECT_EQ(dialog.curvePoints, expected);
    EXPECT_EQ(hardMap, mapOf(expected));
    EXPECT_LT(mapOf(expected)[64], 40);  // a hard curve: velocity 64 comes out well below 64
    EXPECT_EQ(dialog.channel, -1);
    EXPECT_EQ(dialog.transposition, -24);
    EXPECT_EQ(dialog.filterFlags, 0x00FF0000u);
}

TEST_F(TransformDialogTest, NoneGivesTheIdentityMap)
{
    CMidiTransformDlg dialog;
    ParseCurveText("63,100,0", dialog.curvePoints);
    dialogtest::runModal(dialog, [&](CDialog& d) {
        auto& transform = static_cast<CMidiTransformDlg&>(d);
        // A single point gives its output to every velocity, so 10 comes out as 100 too.
        EXPECT_EQ(drawnMap(transform.VelocityPane())[10], 100);
        dialogtest::choose(d, IDC_TRANSFORM_CURVES, 2);  // Linear
        EXPECT_EQ(drawnMap(static_cast<CMidiTransformDlg&>(d).VelocityPane()), identity());
        dialogtest::choose(d, IDC_TRANSFORM_CURVES, 0);
        click(d, IDOK);
    });
    // Choosing none stores no points at all, and the filter turns an empty curve into the
    // identity, the same map that Linear draws.
    EXPECT_TRUE(dialog.curvePoints.empty());
    EXPECT_EQ(mapOf(dialog.curvePoints), identity());
}

// The box has to show three states: no toggling notes, some, or all. With two notes in the set it
// never falls back to unchecked, however often it is clicked.
TEST_F(TransformDialogTest, ToggleBoxOverTwoTogglingNotes)
{
    struct Case
    {
        int clicks;
        int shown;
        bool allToggle;
    };
    // Opens indeterminate; clicks cycle between checked and indeterminate.
    for (const Case& c : {Case{0, BST_INDETERMINATE, false}, Case{1, BST_CHECKED, true},
                          Case{2, BST_INDETERMINATE, false}, Case{3, BST_CHECKED, true}}) {
        CMidiTransformDlg dialog;
        // One bit per note, eight notes to a byte: note 60 is bit 4 of byte 7, note 64 is bit 0 of
        // byte 8.
        dialog.toggleSet[60 / 8] = 1u << (60 % 8);
        dialog.toggleSet[64 / 8] = 1u << (64 % 8);
        // Set along with the bits, as the flag says that the set holds a note.
        dialog.filterFlags = CMidiFilter::kToggleSetNotEmpty;
        int opened = -1, shown = -1;
        dialogtest::runModal(dialog, [&](CDialog& d) {
            opened = check(d, IDC_TRANSFORM_TOGGLE_ALL);
            for (int n = 0; n < c.clicks; ++n)
                click(d, IDC_TRANSFORM_TOGGLE_ALL);
            shown = check(d, IDC_TRANSFORM_TOGGLE_ALL);
            click(d, IDOK);
        });
        EXPECT_EQ(opened, BST_INDETERMINATE);
        EXPECT_EQ(shown, c.shown) << c.clicks;
        EXPECT_EQ((dialog.filterFlags & CMidiFilter::kAllNotesToggle) != 0, c.allToggle) << c.clicks;
        // Holds in all four cases: ticking the box for all notes does not clear the mark that
        // single notes are chosen.
        EXPECT_TRUE(dialog.filterFlags & CMidiFilter::kToggleSetNotEmpty);
    }
}

TEST_F(TransformDialogTest, ToggleSetEditedThroughTheNoteList)
{
    CMidiTransformDlg dialog;
    int afterSet = -1, afterEmpty = -1;
    dialogtest::runModal(dialog, [&](CDialog& d) {
        EXPECT_EQ(check(d, IDC_TRANSFORM_TOGGLE_ALL), BST_UNCHECKED);
        // Arranged before the click, because the click opens a modal dialog and returns only when
        // that has closed.
        dialogtest::whenOpen("Toggle Notes", [](CDialog& notes) {
            notes.control<CListBox>(IDC_FILTER_LINES)->SetSel(36, TRUE);
            click(notes, IDOK);
        });
        click(d, IDC_TRANSFORM_TOGGLE_SET);
        // Read straight after the note list closes: one chosen note is enough to turn the box
        // indeterminate, and emptying the list below clears it again.
        afterSet = check(d, IDC_TRANSFORM_TOGGLE_ALL);
        dialogtest::whenOpen("Toggle Notes", [](CDialog& notes) {
            click(notes, IDC_FILTER_NONE);
            click(notes, IDOK);
        });
        click(d, IDC_TRANSFORM_TOGGLE_SET);
        afterEmpty = check(d, IDC_TRANSFORM_TOGGLE_ALL);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(afterSet, BST_INDETERMINATE);
    EXPECT_EQ(afterEmpty, BST_UNCHECKED);
}

TEST_F(TransformDialogTest, CurveFilesLoadOnlyWholeCurves)
{
    // Whole, this text would be a curve; cut where a value ends it would be another.
    const std::string big = "63," + std::string(2100, ' ') + "100,0";
    std::string tenThousand;
    for (int n = 0; n < 10000; ++n)
        tenThousand += "64,64,1,";
    struct Case
    {
        const char* name;
        std::string content;
        bool loads;
    };
    // The last entry gives its length, 10, because its text begins with a zero byte and would
    // otherwise end there.
    const Case files[] = {
        {"good", "[Mapping]\nVelocity=1,1,1,31,79,1,127,127,1\n", true},
        {"seven numbers", "[Mapping]\nVelocity=1,1,0,127,127,0,5\n", false},
        {"letters", "[Mapping]\nVelocity=a,b,c\n", false},
        {"10,000 points", "[Mapping]\nVelocity=" + tenThousand + "\n", false},
        {"no key", "[Mapping]\nMidi2Parm0=2,7,0,0,127,0,0,0,1,1,0\n", false},
        {"other section", "[Other]\nVelocity=63,100,0\n", false},
        {"2,100 characters", "[Mapping]\nVelocity=" + big + "\n", false},
        {"not a profile", std::string("\x00\xFF\x10garbage", 10), false},
    };
    for (const Case& c : files) {
        CSplinePointArray points;
        EXPECT_EQ(LoadCurveFile(file("curve.vstmap", c.content), points), c.loads) << c.name;
        // A file that does not load leaves no points, so half a curve can never be taken for a
        // whole one.
        EXPECT_EQ(points.empty(), !c.loads) << c.name;
    }
    EXPECT_FALSE(LoadCurveFile((dir_ / "missing.vstmap").string(), *std::make_unique<CSplinePointArray>()));

    // Through the dialog's own file chooser: a bad file changes nothing, a good one shows.
    const std::string bad = file("bad.vstmap", files[1].content),
                      good = file("good.vstmap", files[0].content);
    CMidiTransformDlg dialog;
    ParseCurveText("63,100,0", dialog.curvePoints);
    CSplinePointArray afterBad;
    dialogtest::runModal(dialog, [&](CDialog& d) {
        // The bad file comes first, while the curve from the field is still shown, so any change
        // it made would be seen in afterBad.
        dialogtest::whenFileChooserOpens(bad);
        click(d, IDC_TRANSFORM_LOAD);
        static_cast<CMidiTransformDlg&>(d).VelocityPane().GetPoints(afterBad);
        dialogtest::whenFileChooserOpens(good);
        click(d, IDC_TRANSFORM_LOAD);
        click(d, IDOK);
    });
    CSplinePointArray fixed, soft;
    ParseCurveText("63,100,0", fixed);
    ParseCurveText("1,1,1,31,79,1,127,127,1", soft);
    EXPECT_EQ(afterBad, fixed);
    EXPECT_EQ(dialog.curvePoints, soft);
}

TEST_F(TransformDialogTest, SavedCurveKeepsTheFilesOtherKeys)
{
    // The file exists beforehand with a mapping in it, which saving the curve must leave alone.
    const std::string path = file("curve-saved.vstmap", "[Mapping]\nMidi2Parm0=2,7,0,0,127,0,0,0,1,1,0\n");
    CMidiTransformDlg dialog;
    ParseCurveText("1,1,1,63,95,1,127,127,1", dialog.curvePoints);
    dialogtest::runModal(dialog, [&](CDialog& d) {
        dialogtest::whenFileChooserOpens(path);
        click(d, IDC_TRANSFORM_SAVE);
        // Cancel, because the Save button has written the file by itself; the curve need not be
        // accepted first.
        click(d, IDCANCEL);
    });
    EXPECT_EQ(platform::readPrivateProfileValue(path, "Mapping", "Velocity"), "1,1,1,63,95,1,127,127,1");
    EXPECT_EQ(platform::readPrivateProfileValue(path, "Mapping", "Midi2Parm0"), "2,7,0,0,127,0,0,0,1,1,0");
    CSplinePointArray back;
    ASSERT_TRUE(LoadCurveFile(path, back));
    EXPECT_EQ(back, dialog.curvePoints);
}

// Shift and a real click in the curve add a point there; the map follows the new curve.
TEST_F(TransformDialogTest, ShiftClickAddsAPointAndTheMapFollows)
{
    CMidiTransformDlg dialog;
    int status = -1;
    std::string tip;
    CSplinePointArray added;
    dialogtest::runModal(dialog, [&](CDialog& d) {
        auto& transform = static_cast<CMidiTransformDlg&>(d);
        Pane::CVelocityPane& pane = transform.VelocityPane();
        // Input velocity 64 (x 63), output 100.
        CPoint at = pane.Control()->ToScreen(CPoint(63, 100));
        // The pointer is placed relative to the dialog's window, so the screen position is
        // converted to that window first.
        const std::string where = dialogtest::pointInWindow(pane, d, at.x, at.y);
        const std::string window = std::to_string(d.x11WindowId());
        // The steps are joined by &&, so any one that fails gives a non-zero status. The focus
        // must be on the window before shift goes down, or the key would reach another one.
        dialogtest::runThen("xdotool windowfocus --sync " + window + " && xdotool mousemove --window " +
                                window + " " + where +
                                " && sleep 0.1 && xdotool keydown shift click 1 keyup shift",
                            [&, at](int result) {
                                // Runs after the script around it has returned, which is why the
                                // position is captured by value. The click on OK has to happen
                                // here: it ends runModal.
                                status = result;
                                pane.GetPoints(added);
                                pane.Control()->GetToolTipText(at, tip);
                                click(d, IDOK);
                            });
    });
    ASSERT_EQ(status, 0);
    // Stops the test here if no point was added, since the checks below read the first one.
    ASSERT_EQ(added.size(), 1u);
    // One unit of play either way, as the click goes through whole screen pixels.
    EXPECT_NEAR(added[0].x, 63, 1);
    EXPECT_NEAR(added[0].y, 100, 1);
    EXPECT_EQ(dialog.curvePoints, added);
    const std::vector<int> map = mapOf(dialog.curvePoints);
    // Velocity 0 stays 0 whatever the curve says, because a note-on with velocity 0 is a note-off.
    EXPECT_EQ(map[0], 0);
    for (int velocity = 1; velocity < 128; ++velocity)
        EXPECT_EQ(map[velocity], added[0].y) << velocity;  // one point: one output for every velocity
    // Built from the point really added, which may be one off the aim; x counts from 0, so 63
    // reads "In: 64".
    EXPECT_EQ(tip, "In: " + std::to_string(added[0].x + 1) + " Out: " + std::to_string(added[0].y));
}

TEST_F(TransformDialogTest, TooltipNamesInputAndOutputAndOffForDroppedNotes)
{
    CMidiTransformDlg dialog;
    ParseCurveText("1,0,0,127,127,0", dialog.curvePoints);
    std::string low, high, outside;
    dialogtest::runModal(dialog, [&](CDialog& d) {
        Pane::CMidiVelControl* curve = static_cast<CMidiTransformDlg&>(d).VelocityPane().Control();
        // Only x matters here: both points are at height 0, yet the text gives the curve's output
        // at that input. Output 0 reads "Off".
        curve->GetToolTipText(curve->ToScreen(CPoint(0, 0)), low);
        curve->GetToolTipText(curve->ToScreen(CPoint(126, 0)), high);
        // The corner of the control's rectangle lies outside the curve, so no input is named
        // there.
        curve->GetToolTipText(CPoint(curve->GetRect().left, curve->GetRect().top), outside);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(low, "In: 1 Out: Off");
    EXPECT_EQ(high, "In: 127 Out: 127");
    EXPECT_EQ(outside.find("In:"), std::string::npos);
}

}  // namespace
