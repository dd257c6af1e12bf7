#pragma once

// A span of clip time in beats, of an edit or a selection; (-1, -1) is no range.
struct TimeRange
{
    double start = -1.0;
    double end = -1.0;

    bool isValid() const { return start >= 0.0 && start < end; }
};
