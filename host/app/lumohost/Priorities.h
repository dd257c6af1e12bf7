// Process priority levels as nice values, the scheduler probe and the thread levels' texts (the
// thread levels' priorities are GetPriorityValue's).
#pragma once

// The nice value of a process level: 0 idle 19, 1 normal 0, 2 high -10, 3 realtime -20; any
// other level counts as 2.
int ProcessNiceValue(int level);

// Sets the process's nice value; failures (no permission) are ignored.
void ApplyProcessPriority(int level);

// Whether the process may run threads under SCHED_FIFO (so the scheduler box is offered).
bool RealtimeSchedulingPermitted();

// The text of a thread level on the priority page.
const char* ThreadLevelText(int level);
