// What every own control shares: tag updates, the drag-data readers and the view label.
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "source/GUI/Views/VellControlBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vgui;

namespace {

// Readings are copied during the callback because `editing` describes the moment of the call and
// could differ once sendTagValue has returned.
struct HeardUpdate
{
    int32_t tag;
    float value;
    bool editing;
};

class RecordingListener : public IControlListener
{
public:
    void valueChanged(CControl* control) override
    {
        heard.push_back({control->getTag(), control->getValue(), control->isEditing()});
    }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }

    std::vector<HeardUpdate> heard;
    int begins = 0;
    int ends = 0;
};

// One inner vector becomes one item of the package, so an empty outer list gives a drag with no
// items at all. All items share the one type.
SharedPointer<CDropSource> dragOf(const std::vector<std::vector<uint8_t>>& items,
                                  IDataPackage::Type type = IDataPackage::kBinary)
{
    auto drag = makeOwned<CDropSource>();
    for (const auto& bytes : items)
        drag->add(bytes.data(), static_cast<uint32_t>(bytes.size()), type);
    return drag;
}

}  // namespace

TEST(VellControlBase, SendTagValueDeliversTheValueUnclampedInsideAnEdit)
{
    sendTagValue(nullptr, 3, 0.5f);  // nobody to tell: nothing happens

    RecordingListener listener;
    // 2.5 and -1000 lie outside 0..1, so clamping to a normalized range would show. No arithmetic
    // is expected on the way, hence the exact float comparison.
    for (const float value : {0.25f, 2.5f, -1000.f}) {
        sendTagValue(&listener, 7, value);
        // Stops the test before back() is called on an empty vector.
        ASSERT_FALSE(listener.heard.empty());
        EXPECT_EQ(listener.heard.back().tag, 7);
        EXPECT_EQ(listener.heard.back().value, value);
        EXPECT_TRUE(listener.heard.back().editing);
    }
    EXPECT_EQ(listener.heard.size(), 3u);
    EXPECT_EQ(listener.begins, 0) << "the edit begins before anyone listens";
}

TEST(VellControlBase, DraggedModSourceIsExactlyOneRecordOfThisProcess)
{
    const auto record = ModSourceDragInfo::encode(42);
    ASSERT_EQ(record.size(), 12u);
    auto foreign = record;
    // Flipping all bits of the first byte makes it differ whatever its value is, while the length
    // stays right. The rejection therefore comes from the content and not from the size.
    foreign[0] ^= 0xff;
    auto thirteen = record;
    thirteen.push_back(0);
    // Leaves out the last byte: 11 of 12. Together with the 13-byte record this pins the length
    // from both sides.
    const std::vector<uint8_t> shorter(record.begin(), record.end() - 1);

    struct Case
    {
        const char* what;
        std::vector<std::vector<uint8_t>> items;
        int32_t source;
    };
    // -1 means that no source was found. Two valid records are refused as well, so a reader may
    // not simply take the first item.
    const std::vector<Case> cases = {
        {"one record", {record}, 42},
        {"no item", {}, -1},
        {"two records", {record, record}, -1},
        {"13 bytes", {thirteen}, -1},
        {"11 bytes", {shorter}, -1},
        {"another process's marker", {foreign}, -1},
        {"source 60", {ModSourceDragInfo::encode(60)}, 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getDraggedModSource(dragOf(c.items)), c.source) << c.what;
    EXPECT_EQ(getDraggedModSource(nullptr), -1);
}

TEST(VellControlBase, DropFilePathsReadPathsAndTheNameElementOfXmlText)
{
    struct Case
    {
        const char* what;
        std::string text;
        IDataPackage::Type type;
        std::string path;
    };
    // The type decides first: a file path is passed through unparsed, and binary data is ignored
    // even when it looks like XML. In text, both `name` and `filename` elements count. In the
    // broken case the element is never closed and "&am" breaks off, yet "a&" is still read.
    const std::vector<Case> cases = {
        {"a path", "/tmp/a b.NorvaPreset", IDataPackage::kFilePath, "/tmp/a b.NorvaPreset"},
        {"plain text", "abc", IDataPackage::kText, ""},
        {"an XML name", "<?xml?><item><name>a&amp;b</name></item>", IDataPackage::kText, "a&b"},
        {"all entities", "<?x<filename>&lt;&gt;&quot;&apos;&amp;</filename>", IDataPackage::kText, "<>\"'&"},
        {"XML without a name", "<?xml version=\"1.0\"?><item/>", IDataPackage::kText, ""},
        {"a broken entity", "<?x<name>a&am", IDataPackage::kText, "a&"},
        {"\"<?\" alone", "<?", IDataPackage::kText, ""},
        {"binary", "<?x<name>a</name>", IDataPackage::kBinary, ""},
    };
    for (const auto& c : cases) {
        // The size leaves out the string's terminating zero, so the reader has to keep to the
        // item's length.
        auto drag = makeOwned<CDropSource>(c.text.data(), static_cast<uint32_t>(c.text.size()), c.type);
        EXPECT_EQ(getDropFilePath(drag, 0), c.path) << c.what;
    }

    // 4 KB of XML around the name, and the list of every item's path without the empty ones.
    const std::string big = "<?xml?>" + std::string(4096, ' ') + "<name>/x/y.wav</name>";
    auto drag = makeOwned<CDropSource>();
    drag->addFilePath("/a.wav");
    drag->addText("abc");
    drag->addText(big);
    // List positions are not item indexes: the XML text is item 2 of the drag but entry 1 of the
    // list, because "abc" yields no path.
    EXPECT_EQ(getDropFilePaths(drag), (std::vector<std::string>{"/a.wav", "/x/y.wav"}));
    // The drag holds three items, so index 7 checks a read past the end.
    EXPECT_EQ(getDropFilePath(drag, 7), "");
}

TEST(VellControlBase, ViewLabelIsTheUiLabelAttribute)
{
    UIAttributes attributes;
    EXPECT_EQ(getViewLabel(attributes), "");
    attributes.setAttribute("uidesc-label", "ProcessTimeoutBlackout");
    EXPECT_EQ(getViewLabel(attributes), "ProcessTimeoutBlackout");
}
