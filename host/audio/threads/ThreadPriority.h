#pragma once

// Thread priority levels of the host's settings ("PriorityThread", "PriorityAudio"), 0 to 6.
// Column false gives the thread priority (-15, -2, -1, 0, 1, 2, 15), column true the MMCSS
// priority (-1, -1, -1, 0, 1, 1, 2); a level outside 0 to 6 counts as 3.
int GetPriorityValue(int level, bool mmcssColumn);

// Applies a thread priority (-15 to 15) to the calling thread as a nice value. A thread on a
// real-time policy (an MMCSS registration, a JACK process thread) keeps the priority it has.
// Raising above normal needs the right to; without it the thread stays as it is.
void SetCurrentThreadPriority(int priority);

// The nice value that stands for a thread priority.
int NiceForThreadPriority(int priority);
