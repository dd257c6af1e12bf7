// The multi-line text edit of the preset notes and pack descriptions: how an edit ends, the
// placeholder and the secure style as drawn, immediate changes, values, the zoomed font, and the
// view made from a description.
#include "source/GUI/PresetBrowser/MultiLineTextEdit.h"

#include "sdk/gui/controls/TextEditBuffer.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace multi_line_text_edit_test {

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

// Both interfaces write into one list, so a test can check the order of text changes and focus
// calls together. The cast is valid as long as this listener is given to MultiLineTextEdit objects
// alone.
struct EditLog : IControlListener, MultiLineTextEdit::Listener
{
    std::vector<std::string> log;
    void valueChanged(CControl* control) override
    {
        log.push_back("changed " + static_cast<MultiLineTextEdit*>(control)->getText());
    }
    void onTextEditTookFocus(MultiLineTextEdit*) override { log.push_back("took focus"); }
    void onTextEditLostFocus(MultiLineTextEdit*) override { log.push_back("lost focus"); }
};

// Sends one key event per code point, with no virtual key, so the edit takes each as a character.
void type(FrameHarness& h, const std::u32string& text)
{
    for (char32_t c : text)
        h.key(VirtualKey::None, c);
}

// The texts a draw of the view writes.
std::vector<std::string> drawnTexts(MultiLineTextEdit& edit)
{
    RecordingDrawContext context(CRect(0, 0, 400, 300));
    edit.draw(&context);
    std::vector<std::string> texts;
    for (const DrawRecord& record : context.recordsOf(DrawRecord::Op::Text))
        texts.push_back(record.text);
    return texts;
}

struct MultiLineTextEditTest : ::testing::Test
{
    FrameHarness h{{400, 200}};
    EditLog log;
    MultiLineTextEdit* notes = nullptr;
    MultiLineTextEdit* other = nullptr;

    MultiLineTextEditTest()
    {
        notes = h.add(new MultiLineTextEdit(CRect(10, 10, 310, 90), &log, 7));
        notes->registerTextEditListener(&log);
        notes->setFont(makeOwned<CFontDesc>("DejaVu Sans", 12.));
        notes->setLineLayout(CMultiLineTextLabel::LineLayout::wrap);
        // Placed clear of the first field, so that a click on it moves the focus. Its listener is
        // null, which keeps the log to the events of `notes`.
        other = h.add(new MultiLineTextEdit(CRect(10, 120, 310, 180), nullptr, 8));
    }
};

TEST_F(MultiLineTextEditTest, ReturnAndAFocusElsewhereApplyTheTextEscapeDropsIt)
{
    notes->setText("Warm pad");
    const struct
    {
        const char* name;
        // None stands for ending the edit with a click on the other field.
        VirtualKey end;
        const char* text;
        std::vector<std::string> log;
    } cases[] = {
        {"Return", VirtualKey::Return, "Dark pad", {"took focus", "changed Dark pad", "lost focus"}},
        {"Escape", VirtualKey::Escape, "Warm pad", {"took focus", "lost focus"}},
        // A press on another field moves the focus, which applies the edit.
        {"focus elsewhere", VirtualKey::None, "Dark pad", {"took focus", "changed Dark pad", "lost focus"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notes->setText("Warm pad");
        // The setText() above can change what the previous case left behind. Clearing after it
        // keeps the log to the edit itself.
        log.log.clear();
        h.click(h.centerOf(*notes));
        ASSERT_TRUE(notes->isEditing());
        ASSERT_NE(notes->getEditBuffer(), nullptr);
        EXPECT_EQ(notes->getEditBuffer()->getSelectedText(), "Warm pad")
            << "editing starts with all selected";
        // Everything is selected, so the first character replaces the old text and the others
        // follow it. Until the edit ends the typed text is in the edit buffer, and getText() still
        // returns the old one.
        type(h, U"Dark pad");
        EXPECT_EQ(notes->getText(), "Warm pad") << "typing alone changes nothing yet";
        if (c.end == VirtualKey::None)
            h.click(h.centerOf(*other));
        else
            h.key(c.end);
        EXPECT_FALSE(notes->isEditing());
        EXPECT_EQ(notes->getText(), c.text);
        EXPECT_EQ(log.log, c.log);
        // Return and a focus change leave the same text and the same log; this flag tells them
        // apart.
        EXPECT_EQ(notes->wasReturnPressed(), c.end == VirtualKey::Return);
        EXPECT_NE(h.frame().getFocusView(), notes);
    }
}

// Each key that alters the text reaches the listener while the edit is still open, Backspace
// included: A, Ab and A again make three changes.
TEST_F(MultiLineTextEditTest, ImmediateChangesApplyEachKeystroke)
{
    notes->setImmediateTextChange(true);
    h.click(h.centerOf(*notes));
    type(h, U"Ab");
    h.key(VirtualKey::Back);
    EXPECT_EQ(notes->getText(), "A");
    EXPECT_EQ(log.log, (std::vector<std::string>{"took focus", "changed A", "changed Ab", "changed A"}));
    h.key(VirtualKey::Return);
    EXPECT_EQ(log.log.back(), "lost focus") << "an unchanged text is not applied again";
}

TEST_F(MultiLineTextEditTest, PlaceholderAndSecureStyleAsDrawn)
{
    notes->setPlaceholderString("Add notes...");
    notes->setText("");
    EXPECT_EQ(drawnTexts(*notes), std::vector<std::string>{"Add notes..."});
    h.click(h.centerOf(*notes));
    // No text and one empty text are both accepted, since a draw may write the empty line or leave
    // it out.
    EXPECT_TRUE(drawnTexts(*notes).empty() || drawnTexts(*notes) == std::vector<std::string>{""})
        << "the placeholder goes when editing begins";
    h.key(VirtualKey::Escape);

    const std::string bullet = "\xE2\x80\xA2";
    notes->setSecureStyle(true);
    notes->setText("abc");
    EXPECT_EQ(drawnTexts(*notes), std::vector<std::string>{bullet + bullet + bullet});
    // The style draws one bullet per byte and not per character, hence two bullets here.
    notes->setText("\xC3\xA9");  // one character of two bytes
    EXPECT_EQ(drawnTexts(*notes), std::vector<std::string>{bullet + bullet});

    // Switched off first, or the lines would be drawn as bullets. Each line of the text is a draw
    // of its own.
    notes->setSecureStyle(false);
    notes->setText("first line\nsecond line");
    EXPECT_EQ(drawnTexts(*notes), (std::vector<std::string>{"first line", "second line"}));
}

TEST_F(MultiLineTextEditTest, ValuesThroughTheConversionFunctions)
{
    notes->setPrecision(2);
    notes->setMax(100.f);
    notes->setValue(12.345f);
    EXPECT_EQ(notes->getText(), "12.35") << "printed with the precision";

    // A refusal returns false and leaves `value` untouched, so the control keeps its 42 when the
    // text is "lots". The check for digits has to come before std::stoi, which throws on a text
    // without a number.
    notes->setStringToValueFunction([](const std::string& text, float& value, MultiLineTextEdit*) {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = float(std::stoi(text));
        return true;
    });
    notes->setValueToStringFunction([](float value, std::string& text, MultiLineTextEdit*) {
        text = std::to_string(int(value)) + " %";
        return true;
    });
    // An accepted text goes through the value and back: "42" is read as 42 and printed as "42 %",
    // so the text shown need not be the one that was set.
    notes->setText("42");
    EXPECT_FLOAT_EQ(notes->getValue(), 42.f);
    EXPECT_EQ(notes->getText(), "42 %");
    notes->setText("lots");
    EXPECT_EQ(notes->getText(), "lots") << "a refused text is shown as typed";
    EXPECT_FLOAT_EQ(notes->getValue(), 42.f);
}

TEST(MultiLineTextEditZoom, TheFieldsFontFollowsTheZoom)
{
    // The second argument is the zoom. The font handed to the platform field is scaled, 11 * 2 =
    // 22, while the font set on the view keeps its size of 11.
    FrameHarness h({400, 200}, 2.);
    auto* edit = h.add(new MultiLineTextEdit(CRect(0, 0, 200, 60), nullptr, -1));
    edit->setFont(makeOwned<CFontDesc>("DejaVu Sans", 11.));
    ASSERT_NE(edit->platformGetFont(), nullptr);
    EXPECT_DOUBLE_EQ(edit->platformGetFont()->getSize(), 22.);
    CFontDesc* first = edit->platformGetFont();
    EXPECT_EQ(edit->platformGetFont(), first) << "kept while the size stays";
    EXPECT_DOUBLE_EQ(edit->getFont()->getSize(), 11.);
}

TEST(MultiLineTextEditCreator, TheDescriptionMakesIt)
{
    // The description names the view by its class, so the creators have to be registered before
    // createView() looks it up.
    registerNorvaViewCreators();
    UIDescriptionBuilder builder;
    builder.tpl("Notes",
                view("CViewContainer")
                    .size(300, 100)
                    .add(view("MultiLineTextEdit").at(5, 5).size(200, 60).attr("text-alignment", "left")));
    UIDescription description;
    ASSERT_TRUE(description.parse(builder.write())) << description.getParseError();
    // owned() takes over the reference that createView() returns, and the smart pointer releases
    // the page when the test ends.
    SharedPointer<CView> page = owned(description.createView("Notes", nullptr));
    ASSERT_NE(page, nullptr) << description.getCreateError();
    auto* container = page->asViewContainer();
    ASSERT_NE(container, nullptr);
    auto* edit = dynamic_cast<MultiLineTextEdit*>(container->getView(0));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->wantsFocus());
    EXPECT_EQ(edit->getText(), "");
}

}  // namespace multi_line_text_edit_test
