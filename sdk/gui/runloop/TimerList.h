#pragma once

#include "sdk/gui/runloop/IRunLoopService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vgui {

// The timers of a run loop on a caller-given clock. Timers may be added and removed from inside
// any timer callback; a removed timer never fires again.
class TimerList
{
public:
	using TimerID = IRunLoopService::TimerID;

	// A zero interval counts as 1 ms.
	TimerID add (uint32_t intervalMs, std::function<void ()> callback, uint64_t now);
	// False when the id is unknown.
	bool remove (TimerID id);
	bool contains (TimerID id) const;
	size_t size () const { return timers.size (); }

	// When the earliest timer falls due.
	std::optional<uint64_t> nextDue () const;
	// Fires the earliest timer due at or before now, and answers whether one fired. A timer that
	// fell behind is rescheduled one interval after now instead of firing in a burst.
	bool fireOne (uint64_t now);

private:
	struct Timer
	{
		TimerID id;
		uint32_t interval;
		uint64_t due;
		std::shared_ptr<std::function<void ()>> callback;
	};

	std::vector<Timer> timers;
	TimerID nextID {1};
};

} // namespace vgui
