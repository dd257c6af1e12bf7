// Drags inside the frame: items handed from a source view to drop targets, the order the targets
// hear the drag in (a container's around its children's), the operation by modifier,
// cancellation and a frame closing mid-drag.
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/dnd/DropTargetTracker.h"
#include "sdk/gui/dnd/InFrameDragSession.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/views/CViewContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vgui;
using namespace vgui::testing;

namespace {

// All targets write to this one list, which is how the order between different targets can be
// checked. DragFixture sets it before each test and clears it afterwards; the targets use it
// unchecked, so they must hear drags only in between.
std::vector<std::string>* gLog = nullptr;

// A target that takes binary items of 12 bytes, copying or moving by modifier.
struct Target : DropTargetAdapter
{
    explicit Target(std::string name) : name(std::move(name)) {}
    std::string name;
    std::vector<uint8_t> received;

    // Looks at the first item only. Anything but a binary item of exactly 12 bytes is refused with
    // None, whatever the modifiers; otherwise no modifier gives Move, and Control or Alt gives
    // Copy.
    DragOperation accept(const DragEventData& data) const
    {
        return data.drag->getDataType(0) == IDataPackage::kBinary && data.drag->getDataSize(0) == 12
                   ? dragOperationForModifiers(data.modifiers)
                   : DragOperation::None;
    }
    DragOperation onDragEnter(DragEventData data) override
    {
        gLog->push_back(name + " enter");
        return accept(data);
    }
    // Moves in a row on the same target become one entry, so the expected lists don't depend on
    // the number of mouse steps. The operation is still worked out anew for each move.
    DragOperation onDragMove(DragEventData data) override
    {
        if (gLog->empty() || gLog->back() != name + " move")
            gLog->push_back(name + " move");
        return accept(data);
    }
    void onDragLeave(DragEventData) override { gLog->push_back(name + " leave"); }
    bool onDrop(DragEventData data) override
    {
        gLog->push_back(name + " drop");
        const void* bytes = nullptr;
        IDataPackage::Type type;
        // getData hands out a pointer into the package, so the bytes are copied; the test reads
        // them after the drag is over.
        const auto size = data.drag->getData(0, bytes, type);
        received.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        return true;
    }
};

// Collects one result per finished drag. An empty list therefore means that no end was reported,
// which is not the same as an end with None.
struct Callback : DragCallbackAdapter
{
    std::vector<DragOperation> ended;
    int moves = 0;
    void dragMoved(IDraggingSession*, CPoint) override { ++moves; }
    void dragEnded(IDraggingSession*, CPoint, DragOperation result) override { ended.push_back(result); }
};

// A view that starts a drag of a 12-byte record when the mouse moves with the button held.
struct Source : CView
{
    Source(const CRect& r, SharedPointer<Callback> callback) : CView(r), callback(std::move(callback)) {}
    SharedPointer<Callback> callback;
    bool cancelled = false;
    void onMouseDownEvent(MouseDownEvent& event) override { event.consumed = true; }
    // The started flag keeps later moves of the same press from starting a second drag. It stays
    // set after the drag, so a test must reset it before it drags from this view again.
    void onMouseMoveEvent(MouseMoveEvent& event) override
    {
        event.consumed = true;
        if (event.buttonState.empty() || started)
            return;
        const uint8_t record[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        auto data = makeOwned<CDropSource>(record, 12, IDataPackage::kBinary);
        auto image = makeOwned<CBitmap>(CPoint(16, 16), 1.);
        // The offset of -8 centres the 16 by 16 image on the mouse: with the mouse at (250, 60) it
        // covers 242 to 258 and 52 to 68.
        started = doDrag(DragDescription(data, {-8, -8}, image), callback);
    }
    void onMouseCancelEvent(MouseCancelEvent& event) override
    {
        cancelled = true;
        event.consumed = true;
    }
    bool started = false;
};

// The source view lies on top of target A's view, so a drag starts within A and crosses a gap
// without any target before it reaches B at x 200.
struct DragFixture : ::testing::Test
{
    FrameHarness h{{400, 200}};
    std::vector<std::string> log;
    SharedPointer<Callback> callback = makeOwned<Callback>();
    Source* source = nullptr;
    SharedPointer<Target> a = makeOwned<Target>("A");
    SharedPointer<Target> b = makeOwned<Target>("B");

    void SetUp() override
    {
        gLog = &log;
        auto* viewA = h.add(new CView(CRect(10, 10, 110, 110)));
        viewA->setDropTarget(a);
        auto* viewB = h.add(new CView(CRect(200, 10, 300, 110)));
        viewB->setDropTarget(b);
        source = h.add(new Source(CRect(40, 40, 60, 60), callback));
    }
    void TearDown() override { gLog = nullptr; }
};

}  // namespace

TEST_F(DragFixture, AnItemDraggedFromAToBIsHeardInOrder)
{
    const struct
    {
        Modifiers mods;
        DragOperation operation;
    } cases[] = {
        {{}, DragOperation::Move},
        {ModifierKey::Control, DragOperation::Copy},
        {ModifierKey::Alt, DragOperation::Copy},
    };
    for (const auto& c : cases) {
        log.clear();
        callback->ended.clear();
        // Without this reset the source would take the second press but start no drag. The
        // callback's results are cleared as well, because the count of one is meant per case.
        source->started = false;
        source->cancelled = false;
        h.drag({50, 50}, {250, 60}, 10, MouseButton::Left, c.mods);
        EXPECT_TRUE(source->started);
        EXPECT_TRUE(source->cancelled) << "the press that became a drag is cancelled for its view";
        EXPECT_EQ(log,
                  (std::vector<std::string>{"A enter", "A move", "A leave", "B enter", "B move", "B drop"}));
        EXPECT_EQ(b->received.size(), 12u);
        EXPECT_EQ(b->received[11], 12);
        ASSERT_EQ(callback->ended.size(), 1u);
        EXPECT_EQ(callback->ended[0], c.operation);
        EXPECT_GT(callback->moves, 0);
        EXPECT_EQ(h.frame().getDragSession(), nullptr);
    }
}

TEST_F(DragFixture, CancelledOrRefusedDragsEndWithNone)
{
    // Escape during the drag: the target under it hears leave, the source None.
    h.mouseDown({50, 50});
    h.mouseMove({60, 60});
    h.mouseMove({250, 60});
    ASSERT_TRUE(h.frame().getDragSession());
    auto* image = h.frame().getDragSession()->getImageView();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getViewSize(), CRect(242, 52, 258, 68)) << "the image follows the mouse at its offset";
    h.key(VirtualKey::Escape);
    EXPECT_EQ(h.frame().getDragSession(), nullptr);
    EXPECT_EQ(log.back(), "B leave");
    EXPECT_EQ(callback->ended, (std::vector<DragOperation>{DragOperation::None}));
    // Escape ended the drag but the button is still down; the release gives the next drag a fresh
    // press to start from.
    h.mouseUp({250, 60});

    // Released where no target is: None.
    callback->ended.clear();
    source->started = false;
    // The point (350, 150) is to the right of B and below it. B stays without data after both
    // drags, although the first one had entered it.
    h.drag({50, 50}, {350, 150});
    EXPECT_EQ(callback->ended, (std::vector<DragOperation>{DragOperation::None}));
    EXPECT_TRUE(b->received.empty());
}

// A container's target stays entered while the drag is over a child with a target of its own:
// it hears the drag leave only when the drag leaves the container or ends, and takes it again
// when the drag comes back from the child.
TEST_F(DragFixture, AContainersTargetHearsTheDragOverItsChildrenUntilItLeavesOrEnds)
{
    auto c = makeOwned<Target>("C");
    auto d = makeOwned<Target>("D");
    auto* container = h.add(new CViewContainer(CRect(10, 120, 210, 190)));
    container->setDropTarget(c);
    // The child's rectangle is relative to its container, so in the frame it covers (110, 130) to
    // (160, 180). Of the two test points only (130, 150) lies in it.
    auto* child = new CView(CRect(100, 10, 150, 60));
    child->setDropTarget(d);
    container->addView(child);
    const uint8_t record[12] = {};
    auto data = makeOwned<CDropSource>(record, 12, IDataPackage::kBinary);
    const CPoint onContainer(30, 150);
    const CPoint onChild(130, 150);

    // The tracker is driven directly, without a source view or a session, so each call stands for
    // exactly one position of the mouse.
    DropTargetTracker tracker(&h.frame());
    for (CPoint p : {onContainer, onChild, onContainer, onChild})
        tracker.move(data, p, {});
    // Entering D brings no "C leave", and on the way back C hears "move" instead of a second
    // "enter", since it was never left.
    EXPECT_EQ(log, (std::vector<std::string>{"C enter", "D enter", "D leave", "C move", "D enter"}));
    log.clear();
    EXPECT_EQ(tracker.drop(data, onChild, {}), DragOperation::Move);
    // The drop goes to the innermost target alone. D gets no leave after it, while C, which was
    // still entered, gets one.
    EXPECT_EQ(log, (std::vector<std::string>{"D drop", "C leave"}));

    log.clear();
    for (CPoint p : {onContainer, onChild, CPoint(250, 60)})
        tracker.move(data, p, {});
    // Leaving both at once goes from the inside out, and only then does the next target hear its
    // enter.
    EXPECT_EQ(log, (std::vector<std::string>{"C enter", "D enter", "D leave", "C leave", "B enter"}));
    tracker.leave(data, CPoint(250, 60), {});
}

TEST_F(DragFixture, ClosingTheFrameMidDragCallsNobody)
{
    // Held outside the inner scope, so it can still be read once the frame and the source view are
    // gone.
    auto keptCallback = makeOwned<Callback>();
    {
        FrameHarness closing({400, 200});
        auto* from = closing.add(new Source(CRect(40, 40, 60, 60), keptCallback));
        closing.mouseDown({50, 50});
        closing.mouseMove({60, 60});
        // Makes sure that a drag is really under way; without one the empty result below would
        // prove nothing.
        ASSERT_TRUE(from->started);
    }
    EXPECT_TRUE(keptCallback->ended.empty());
}

TEST(DropSourceTest, ItemsKeepTheirTypesAndBytes)
{
    CDropSource source;
    EXPECT_TRUE(source.addFilePath("/home/user/Samples/Kick.wav"));
    EXPECT_TRUE(source.addText("mouseup"));
    const uint8_t record[20] = {};
    EXPECT_TRUE(source.add(record, 20, IDataPackage::kBinary));
    // A null pointer with a size and the error type are both refused, and neither leaves an item
    // behind: the count below stays at 3.
    EXPECT_FALSE(source.add(nullptr, 4, IDataPackage::kBinary));
    EXPECT_FALSE(source.add(record, 4, IDataPackage::kError));
    const struct
    {
        // The sizes are plain character counts without a terminator: 27 for the path and 7 for the
        // text.
        IDataPackage::Type type;
        uint32_t size;
    } expected[] = {{IDataPackage::kFilePath, 27}, {IDataPackage::kText, 7}, {IDataPackage::kBinary, 20}};
    ASSERT_EQ(source.getCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const void* bytes = nullptr;
        IDataPackage::Type type;
        EXPECT_EQ(source.getData(i, bytes, type), expected[i].size);
        EXPECT_EQ(type, expected[i].type);
        EXPECT_EQ(source.getDataType(i), expected[i].type);
    }
    // Starts out non-null, so the check for nullptr shows that getData resets the pointer for an
    // index past the end.
    const void* bytes = &record;
    IDataPackage::Type type;
    EXPECT_EQ(source.getData(3, bytes, type), 0u);
    EXPECT_EQ(type, IDataPackage::kError);
    EXPECT_EQ(bytes, nullptr);
}
