// Text edit: editing by code point with caret, selection and clipboard, commit and restore,
// parameter entry through the string and value functions, and tooltips shown in the frame.
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/controls/TextEditBuffer.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/gui/frame/CTooltipSupport.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CViewContainer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace vgui;
using namespace vgui::testing;

namespace {

// Keeps the calls of both listener interfaces in one log, so that tests can check their order
// against each other and not just that they came.
struct Recorder : IControlListener, ITextEditListener
{
    std::vector<std::string> log;
    void valueChanged(CControl* control) override
    {
        // Valid only because the tests attach this listener to text edits and to no other control.
        auto* edit = static_cast<CTextEdit*>(control);
        // The Return flag is read during the call, which shows what a listener sees at that
        // moment.
        log.push_back("changed " + edit->getText() + (edit->bWasReturnPressed ? " (return)" : ""));
    }
    void onTextEditPlatformControlTookFocus(CTextEdit*) override { log.push_back("took focus"); }
    void onTextEditPlatformControlLostFocus(CTextEdit*) override { log.push_back("lost focus"); }
};

// Frequencies typed as musicians do: a comma or a point, and "k" for thousands.
bool parseFrequency(const std::string& text, float& value, CTextEdit*)
{
    // Collects digits with either separator turned into a point, so "1,5k" becomes "1.5" with a
    // scale of 1000, which makes 1500.
    std::string number;
    float scale = 1.f;
    for (char c : text) {
        if (c == ',' || c == '.')
            number += '.';
        else if (c >= '0' && c <= '9')
            number += c;
        else if (c == 'k' || c == 'K')
            scale = 1000.f;
        else if (c != ' ')
            return false;
    }
    // Spaces or a lone "k" leave no digits, and std::stof would throw on an empty string. Every
    // refusal returns before value is written.
    if (number.empty())
        return false;
    value = std::stof(number) * scale;
    return true;
}

bool printFrequency(float value, std::string& text, CTextEdit*)
{
    char buffer[32];
    // Rounds to whole hertz, so 1500 prints as "1500 Hz".
    std::snprintf(buffer, sizeof buffer, "%.0f Hz", static_cast<double>(value));
    text = buffer;
    return true;
}

void type(FrameHarness& h, const std::u32string& text)
{
    // Each char32_t is one whole code point, so a character of several UTF-8 bytes still arrives
    // as a single key event.
    for (char32_t c : text)
        h.key(VirtualKey::None, c);
}

struct TextEditFixture : ::testing::Test
{
    FrameHarness h{{300, 120}};
    // Destroyed before h, because members go in reverse order. An edit that closes together with
    // its frame must therefore not call its listeners.
    Recorder recorder;
    CTextEdit* edit = nullptr;

    void SetUp() override
    {
        // The frame keeps the view and edit only points to it. "Init" is the text that Escape has
        // to bring back.
        edit = h.add(new CTextEdit(CRect(10, 10, 210, 34), &recorder, 5, "Init"));
        // The recorder is attached twice: as control listener through the constructor for value
        // changes, and here for the focus calls.
        edit->registerTextEditListener(&recorder);
        edit->setHoriAlign(kLeftText);
        edit->setTextInset({4, 0});
    }
};

}  // namespace

TEST_F(TextEditFixture, ReturnCommitsAValueWithTheReturnFlag)
{
    edit->setStringToValueFunction(parseFrequency);
    edit->setValueToStringFunction(printFrequency);
    // Raised before setValue(), so that 440 and the later 1500 lie within the range. The print
    // function is already set by then, which is why the text reads "440 Hz" at once.
    edit->setMax(20000.f);
    edit->setValue(440.f);
    EXPECT_EQ(edit->getText(), "440 Hz");

    h.click(h.centerOf(*edit));
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(edit->getEditBuffer()->getSelectedText(), "440 Hz") << "editing starts with all selected";
    // The first character replaces the selected "440 Hz"; without that selection the parser would
    // get both texts run together.
    type(h, U"1,5k");
    EXPECT_EQ(edit->getEditBuffer()->getText(), "1,5k");
    h.key(VirtualKey::Return);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(h.frame().getFocusView(), nullptr);
    EXPECT_FLOAT_EQ(edit->getValue(), 1500.f);
    // The listener gets the reprinted "1500 Hz" and not the typed "1,5k", so value and text are
    // settled before valueChanged(). The focus is reported lost only after that.
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"took focus", "changed 1500 Hz (return)", "lost focus"}));

    // A text the function refuses changes nothing.
    recorder.log.clear();
    h.click(h.centerOf(*edit));
    // parseFrequency() gives up at the first letter, so the edit closes with its old value and its
    // old text, and no change is reported.
    type(h, U"loud");
    h.key(VirtualKey::Return);
    EXPECT_FLOAT_EQ(edit->getValue(), 1500.f);
    EXPECT_EQ(edit->getText(), "1500 Hz");
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"took focus", "lost focus"}));
}

TEST_F(TextEditFixture, EscapeRestoresAndLosingTheFocusCommits)
{
    h.click(h.centerOf(*edit));
    type(h, U"Bass");
    h.key(VirtualKey::Escape);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->getText(), "Init");
    // Escape reports neither a change nor a lost focus, unlike Return and a press elsewhere.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"took focus"}));

    // A press elsewhere ends the edit and keeps the text, without the Return flag.
    recorder.log.clear();
    h.click(h.centerOf(*edit));
    type(h, U"Lead");
    // Inside the 300 x 120 frame, but right of and below the edit, which ends at (210, 34).
    h.click({250, 100});
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->getText(), "Lead");
    EXPECT_FALSE(edit->bWasReturnPressed);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"took focus", "changed Lead", "lost focus"}));

    // A double-click style edit starts only on a double click.
    edit->setStyle(edit->getStyle() | CTextEdit::kDoubleClickStyle);
    h.click(h.centerOf(*edit));
    EXPECT_FALSE(edit->isEditing());
    h.doubleClick(h.centerOf(*edit));
    EXPECT_TRUE(edit->isEditing());
    h.key(VirtualKey::Escape);
}

TEST(TextEditBufferTest, EditingMovesByCodePoints)
{
    const std::string text = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € 😀: 2, 3 and 4 bytes
    TextEditBuffer buffer;
    // Leaves the caret at the end, byte 9; the first backspace takes the four bytes of the emoji
    // and lands on 5.
    buffer.setText(text);
    const struct
    {
        // The steps share one buffer and run in order, so each expects what the ones before it
        // left behind; a step put in between shifts all later results. Carets count bytes, not
        // code points: moving left over the euro sign goes from 5 to 2.
        const char* what;
        void (*act)(TextEditBuffer&);
        const char* expectText;
        size_t expectCaret;
    } steps[] = {
        {"backspace removes the emoji", [](TextEditBuffer& b) { b.backspace(); }, "\xC3\xA9\xE2\x82\xAC", 5},
        {"left skips the euro sign", [](TextEditBuffer& b) { b.moveLeft(); }, "\xC3\xA9\xE2\x82\xAC", 2},
        {"delete removes it", [](TextEditBuffer& b) { b.deleteForward(); }, "\xC3\xA9", 2},
        {"insert at the caret", [](TextEditBuffer& b) { b.insert("\xF0\x9F\x98\x80"); },
         "\xC3\xA9\xF0\x9F\x98\x80", 6},
        {"home, then shift-right selects one code point",
         [](TextEditBuffer& b) {
             // From 0, one step right with selection covers the two bytes of the first character.
             // The next step replaces just these, and its line break turns into a space, as the
             // text has a single line.
             b.moveHome();
             b.moveRight(true);
         },
         "\xC3\xA9\xF0\x9F\x98\x80", 2},
        {"typing replaces the selection", [](TextEditBuffer& b) { b.insert("a\nb"); }, "a b\xF0\x9F\x98\x80",
         3},
        {"a caret inside a sequence snaps back", [](TextEditBuffer& b) { b.setCaret(5); },
         "a b\xF0\x9F\x98\x80", 3},
        {"end", [](TextEditBuffer& b) { b.moveEnd(); }, "a b\xF0\x9F\x98\x80", 7},
        {"nothing after the end", [](TextEditBuffer& b) { EXPECT_FALSE(b.deleteForward()); },
         "a b\xF0\x9F\x98\x80", 7},
    };
    // The caret step uses "a b" followed by an emoji in bytes 3 to 6: position 5 falls inside it
    // and snaps back to 3.
    for (const auto& step : steps) {
        step.act(buffer);
        EXPECT_EQ(buffer.getText(), step.expectText) << step.what;
        EXPECT_EQ(buffer.getCaret(), step.expectCaret) << step.what;
    }
    // A lone 0xFF can never be part of valid UTF-8; it becomes U+FFFD, which takes three bytes,
    // and the letters after it are kept.
    buffer.setText("\xFF"
                   "ok");
    EXPECT_EQ(buffer.getText(), "\xEF\xBF\xBD"
                                "ok")
        << "invalid bytes become replacement characters";
}

TEST_F(TextEditFixture, KeysEditTheTextByCodePointAndShareTheClipboard)
{
    edit->setText("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    h.click(h.centerOf(*edit));
    // Drops the selection made on opening; otherwise the first backspace would clear the whole
    // text.
    h.key(VirtualKey::End);
    const char* afterEachBackspace[] = {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9", ""};
    for (const char* expected : afterEachBackspace) {
        h.key(VirtualKey::Back);
        EXPECT_EQ(edit->getEditBuffer()->getText(), expected);
    }
    type(h, U"Pad");
    h.key(VirtualKey::None, U'a', ModifierKey::Control);
    h.key(VirtualKey::None, U'c', ModifierKey::Control);
    // Puts the caret behind the copied text and clears the selection, so that the paste appends
    // instead of replacing "Pad" with itself.
    h.key(VirtualKey::End);
    h.key(VirtualKey::None, U'v', ModifierKey::Control);
    EXPECT_EQ(edit->getEditBuffer()->getText(), "PadPad");
    h.key(VirtualKey::Left, 0, ModifierKey::Shift);
    h.key(VirtualKey::Left, 0, ModifierKey::Shift);
    // Two steps left with Shift have selected "ad". Cutting leaves "PadP" and replaces "Pad" in
    // the clipboard, which the paste at the start then shows.
    h.key(VirtualKey::None, U'x', ModifierKey::Control);
    EXPECT_EQ(edit->getEditBuffer()->getText(), "PadP");
    h.key(VirtualKey::Home);
    h.key(VirtualKey::None, U'v', ModifierKey::Control);
    EXPECT_EQ(edit->getEditBuffer()->getText(), "adPadP");
    EXPECT_FALSE(h.key(VirtualKey::None, U'q', ModifierKey::Control).consumed) << "other shortcuts pass";
    h.key(VirtualKey::Return);
    EXPECT_EQ(edit->getText(), "adPadP");

    // Hidden text: bullets, and nothing leaves through the clipboard.
    edit->setSecureStyle(true);
    h.click(h.centerOf(*edit));
    // The edit opened with all of "adPadP" selected. Had this copy worked, the paste would append
    // that whole text instead of "ad".
    h.key(VirtualKey::None, U'c', ModifierKey::Control);
    h.key(VirtualKey::End);
    h.key(VirtualKey::None, U'v', ModifierKey::Control);
    EXPECT_EQ(edit->getEditBuffer()->getText(), "adPadPad") << "the clipboard still held \"ad\"";
    h.key(VirtualKey::Escape);
}

TEST_F(TextEditFixture, AnEditOpenWhenItsFrameClosesCallsNobody)
{
    {
        // Lives in its own block, so the frame closes at the brace while the edit is still open.
        // The recorder belongs to the fixture and is still there to catch a late call.
        FrameHarness closing({300, 120});
        auto* open = closing.add(new CTextEdit(CRect(10, 10, 210, 34), &recorder, 5, "Keep"));
        open->registerTextEditListener(&recorder);
        closing.click(closing.centerOf(*open));
        type(closing, U"Typed");
        // Drops "took focus", so that anything found later came from the closing itself.
        recorder.log.clear();
    }
    EXPECT_TRUE(recorder.log.empty());

    // A view taken out of its container while editing calls nobody either.
    h.click(h.centerOf(*edit));
    type(h, U"Gone");
    recorder.log.clear();
    // The edit pointer is not used after this, as removing the view may end its life.
    h.frame().removeView(edit);
    EXPECT_TRUE(recorder.log.empty());
}

TEST_F(TextEditFixture, TheDescriptionMakesTextEdits)
{
    UIDescription description;
    ASSERT_TRUE(description.parse(R"({"vstgui-ui-description": {"templates": {"T": {
        "attributes": {"class": "CViewContainer", "size": "100, 40"},
        "children": {"CTextEdit": {"attributes": {"origin": "0, 0", "size": "100, 20", "title": "Name",
            "secure-style": "true", "style-doubleclick": "true", "placeholder-title": "Type a name"}}}}}}})"));
    auto* view = description.createView("T", nullptr);
    ASSERT_TRUE(view);
    auto* made = dynamic_cast<CTextEdit*>(view->asViewContainer()->getView(0));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getText(), "Name");
    EXPECT_TRUE(made->getSecureStyle());
    EXPECT_TRUE(made->getStyle() & CTextEdit::kDoubleClickStyle);
    EXPECT_EQ(made->getPlaceholderString(), "Type a name");
    // Gives up the reference createView() returned; made belongs to this view, so all checks on it
    // come first.
    view->forget();
}

TEST_F(TextEditFixture, AnEditingTextEditRendersAsTheGoldenImage)
{
    edit->setBackColor({20, 22, 26, 255});
    edit->setFrameColor({96, 100, 112, 255});
    // The image shows three states at once: an open edit with a selection, an empty one with its
    // placeholder and one with hidden text.
    edit->setText("Warm Pad 12");
    auto* empty = h.add(new CTextEdit(CRect(10, 50, 210, 74)));
    empty->setPlaceholderString("Preset name");
    empty->setBackColor({20, 22, 26, 255});
    auto* hidden = h.add(new CTextEdit(CRect(10, 84, 210, 108), nullptr, -1, "secret"));
    hidden->setSecureStyle(true);
    h.click(h.centerOf(*edit));
    // End followed by two steps left with Shift selects the "12", so the image holds a selection
    // next to plain text.
    h.key(VirtualKey::End);
    h.key(VirtualKey::Left, 0, ModifierKey::Shift);
    h.key(VirtualKey::Left, 0, ModifierKey::Shift);
    ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    // An empty report means the images match; otherwise its text becomes the failure message.
    const auto report = compareWithGolden("text-edit", readImage(*h.render()), tolerance);
    EXPECT_TRUE(report.empty()) << report;
}

TEST(TooltipTest, TheTooltipShowsAfterItsDelayAndHidesOnExit)
{
    FrameHarness h({300, 200});
    auto* knob = h.add(new CView(CRect(20, 20, 60, 60)));
    knob->setTooltipText("Cutoff");
    auto* other = h.add(new CView(CRect(100, 20, 140, 60)));
    other->setTooltipText("Resonance");
    h.add(new CView(CRect(200, 20, 240, 60)));
    h.frame().enableTooltips(true, 1000);
    auto* tips = h.frame().getTooltipSupport();
    ASSERT_TRUE(tips);

    h.mouseMove({40, 40});
    // Stops one millisecond early, so that the next step pins the delay to exactly 1000.
    h.advance(999);
    EXPECT_FALSE(tips->isShowing());
    h.advance(1);
    ASSERT_TRUE(tips->isShowing());
    EXPECT_EQ(tips->getShownText(), "Cutoff");
    EXPECT_TRUE(CRect(0, 0, 300, 200).rectInside(tips->getTooltipView()->getViewSize()));
    EXPECT_GT(tips->getTooltipView()->getViewSize().top, 40) << "below the mouse";

    // Moving on to another view switches after a short pause; leaving hides at once.
    h.mouseMove({120, 40});
    h.advance(CTooltipSupport::kSwitchDelayMs);
    EXPECT_EQ(tips->getShownText(), "Resonance");
    h.mouseMove({220, 40});
    // Checked without moving the clock: hiding must not wait for a timer.
    EXPECT_FALSE(tips->isShowing());
    h.advance(2000);
    EXPECT_FALSE(tips->isShowing()) << "a view without a tooltip shows none";

    // A press hides the tooltip and keeps it away until the mouse leaves the view.
    h.mouseMove({40, 40});
    // Once no tooltip is showing, the full delay counts again instead of the short switching
    // pause.
    h.advance(1000);
    EXPECT_TRUE(tips->isShowing());
    h.click({40, 40});
    EXPECT_FALSE(tips->isShowing());
    // The mouse still rests on the knob, and even twice the delay must not bring the tooltip back.
    h.advance(2000);
    EXPECT_FALSE(tips->isShowing());
    h.leaveWindow();

    // Shown and hidden explicitly over a rectangle, near the frame's bottom: above it.
    h.frame().showTooltip(CRect(10, 180, 290, 198), "/home/user/Samples/Kick.wav");
    EXPECT_TRUE(tips->isShowing());
    EXPECT_LT(tips->getTooltipView()->getViewSize().bottom, 180);
    h.frame().hideTooltip();
    EXPECT_FALSE(tips->isShowing());
}

// A help text's line breaks start new lines, and its long lines break at spaces (a word too long
// between its characters), so that the box stays inside a frame narrower than the text.
TEST(TooltipTest, TheTooltipBreaksItsLinesAndStaysInsideTheFrame)
{
    FrameHarness h({300, 200});
    // Close to the bottom right corner, where a box placed simply below and right of the mouse
    // would leave the frame.
    auto* knob = h.add(new CView(CRect(250, 150, 290, 190)));
    const std::string longLine = "Turn the knob to move the cutoff of the filter, press Ctrl to fine-tune it";
    const std::string word(80, 'w');
    knob->setTooltipText("Cutoff (1.2 kHz)\n \n" + longLine + "\n" + word);
    h.frame().enableTooltips(true, 100);
    auto* tips = h.frame().getTooltipSupport();
    ASSERT_TRUE(tips);
    h.mouseMove({280, 180});
    h.advance(100);
    ASSERT_TRUE(tips->isShowing());

    const std::vector<std::string>& lines = tips->getShownLines();
    // One line for the heading, one for the blank and at least two each for the sentence and the
    // long word, as neither fits into 300 pixels.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Cutoff (1.2 kHz)");
    EXPECT_EQ(lines[1].find_first_not_of(' '), std::string::npos) << "the blank line";
    // Two ways of putting the lines together again. With a space after each line, the sentence
    // comes back only if every break replaced exactly one space. Without any, the word of 80
    // letters comes back only if no letter was lost or added where it was split.
    std::string joined;
    std::string letters;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find('\n'), std::string::npos);
        joined += line + " ";
        letters += line;
    }
    EXPECT_NE(joined.find(longLine), std::string::npos) << "a break lost or moved words: " << joined;
    EXPECT_NE(letters.find(word), std::string::npos);
    const CRect box = tips->getTooltipView()->getViewSize();
    EXPECT_TRUE(CRect(0, 0, 300, 200).rectInside(box))
        << box.left << "," << box.top << " " << box.right << "," << box.bottom;
    auto font = kNormalFontSmall->getPlatformFont();
    // Measured with the font itself: a box inside the frame proves little if its text runs past
    // the edge.
    for (const auto& line : lines)
        EXPECT_LE(font->getStringWidth(line), box.getWidth()) << line;
    // Six lines is the minimum asked for above, so the box must be at least that many line heights
    // tall.
    EXPECT_GE(box.getHeight(), 6 * (font->getAscent() + font->getDescent()));
}
