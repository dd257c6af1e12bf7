// Checks of a clip edit on a controller connected to a processor: the clip as JSON, and exactly
// one undo step that restores the clip on both copies and redoes it.
#pragma once

#include "source/Core/UndoManager.h"
#include "source/Modules/Clips/MidiClip.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace clip_edit_checks {

inline nlohmann::json clipJson(const MidiClip& clip)
{
    nlohmann::json out;
    clip.toJson(out);
    return out;
}

// The processor's copy is the controller's, and exactly one undo step goes back to `before` and
// forward again on both.
inline void expectOneUndoStep(UndoManager& undo, const MidiClip& clip, const MidiClip& processorClip,
                              const nlohmann::json& before)
{
    const nlohmann::json after = clipJson(clip);
    EXPECT_EQ(clipJson(processorClip), after);
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(clipJson(clip), before);
    EXPECT_EQ(clipJson(processorClip), before);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(clipJson(clip), after);
    EXPECT_EQ(clipJson(processorClip), after);
}

}  // namespace clip_edit_checks
