// The file drop target of a view whose page takes the drop: which drags it takes, and where the
// drop goes.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "source/GUI/Views/FileDropTarget.h"

#include <gtest/gtest.h>

using namespace vgui;
using view_test::LogListener;

// Each row runs a full enter, move and leave on a target, view and page of its own, so no row can
// see what an earlier drag left behind.
TEST(FileDropTarget, TakesADragByItsFirstPathAndTheListedExtensions)
{
    struct Case
    {
        // An empty list takes any extension, even none at all. Entries carry no dot and match in
        // either case, as B.MID against mid shows.
        std::vector<std::string> extensions;
        std::vector<std::string> paths;
        // The first path alone decides: with mid listed, b.wav then c.mid is refused, while b.mid
        // then c.wav is taken.
        bool accepted;
    };
    const Case cases[] = {
        {{}, {"/a/b.wav"}, true},
        {{}, {"/a/noextension"}, true},
        {{}, {}, false},
        {{}, {"", "/a/b.wav"}, false},
        {{"mid", "vellclip"}, {"/a/B.MID"}, true},
        {{"mid", "vellclip"}, {"/a/b.VellClip"}, true},
        {{"mid", "vellclip"}, {"/a/b.wav", "/a/c.mid"}, false},
        {{"mid"}, {"/a/b.mid", "/a/c.wav"}, true},
        {{"mid"}, {"/a/b"}, false},
    };
    for (const auto& c : cases) {
        LogListener page;
        CView view(CRect(0, 0, 50, 64));
        auto target = makeOwned<FileDropTarget>(&view, &page, c.extensions);
        CDropSource drag;
        for (const auto& path : c.paths)
            drag.add(path.data(), static_cast<uint32_t>(path.size()), IDataPackage::kFilePath);
        const DragOperation expected = c.accepted ? DragOperation::Copy : DragOperation::None;
        EXPECT_EQ(target->onDragEnter({&drag, {}, {}}), expected) << (c.paths.empty() ? "" : c.paths[0]);
        EXPECT_EQ(target->onDragMove({&drag, {}, {}}), expected);
        // The full list is kept even when the drag is refused, and not just the first path.
        EXPECT_EQ(target->draggedPaths(), c.paths);
        target->onDragLeave({&drag, {}, {}});
        // Leaving ends the drag: the same package gives None until it enters again.
        EXPECT_EQ(target->onDragMove({&drag, {}, {}}), DragOperation::None);
    }
}

TEST(FileDropTarget, HandsTheDropToThePageWithItsView)
{
    struct Page : LogListener
    {
        CView* target = nullptr;
        bool onDrop(CView* view, DragEventData data) override
        {
            target = view;
            // The base class writes the "drop" that the log check below looks for, and its result
            // is what the target hands back.
            return LogListener::onDrop(view, data);
        }
    } page;
    CView view(CRect(0, 0, 50, 64));
    auto target = makeOwned<FileDropTarget>(&view, &page);
    CDropSource drag;
    drag.addFilePath("/a/b.wav");
    EXPECT_EQ(target->onDragEnter({&drag, {}, {}}), DragOperation::Copy);
    EXPECT_TRUE(target->onDrop({&drag, {}, {}}));
    EXPECT_EQ(page.target, &view);
    EXPECT_EQ(page.log.text, "drop");
    // Without a page the drop is not taken.
    auto orphan = makeOwned<FileDropTarget>(&view, nullptr);
    EXPECT_FALSE(orphan->onDrop({&drag, {}, {}}));
}
