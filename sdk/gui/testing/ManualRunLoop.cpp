/*
 * Steps a simulated clock from one due timer to the next, draining posted calls before, between
 * and after them.
 */
#include "sdk/gui/testing/ManualRunLoop.h"

#include <algorithm>

namespace vgui::testing {

void ManualRunLoop::advance (uint64_t ms)
{
	auto target = now + ms;
	runPosted ();
	for (;;)
	{
		auto due = timers.nextDue ();
		if (!due || *due > target)
			break;
		// An overdue timer must not turn the clock back.
		now = std::max (now, *due);
		timers.fireOne (now);
		runPosted ();
	}
	now = target;
	runPosted ();
}

bool ManualRunLoop::runNestedStep (uint32_t maxWaitMs)
{
	auto due = timers.nextDue ();
	// With now 100, a timer due at 130 and maxWaitMs 50, step is 30; an overdue timer gives 0.
	const uint64_t step = due && *due <= now + maxWaitMs ? std::max<uint64_t> (*due, now) - now : maxWaitMs;
	advance (step);
	return true;
}

} // namespace vgui::testing
