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
		now = std::max (now, *due);
		timers.fireOne (now);
		runPosted ();
	}
	now = target;
	runPosted ();
}

} // namespace vgui::testing
