#include "sdk/gui/runloop/TimerList.h"

#include <algorithm>

namespace vgui {

TimerList::TimerID TimerList::add (uint32_t intervalMs, std::function<void ()> callback, uint64_t now)
{
	if (!callback)
		return IRunLoopService::kInvalidTimer;
	auto interval = std::max<uint32_t> (intervalMs, 1);
	auto id = nextID++;
	timers.push_back ({id, interval, now + interval, std::make_shared<std::function<void ()>> (std::move (callback))});
	return id;
}

bool TimerList::remove (TimerID id)
{
	auto it = std::find_if (timers.begin (), timers.end (), [id] (const Timer& t) { return t.id == id; });
	if (it == timers.end ())
		return false;
	timers.erase (it);
	return true;
}

bool TimerList::contains (TimerID id) const
{
	return std::any_of (timers.begin (), timers.end (), [id] (const Timer& t) { return t.id == id; });
}

std::optional<uint64_t> TimerList::nextDue () const
{
	if (timers.empty ())
		return std::nullopt;
	return std::min_element (timers.begin (), timers.end (),
							 [] (const Timer& a, const Timer& b) { return a.due < b.due; })
		->due;
}

bool TimerList::fireOne (uint64_t now)
{
	// The earliest due timer; ties go to the one added first.
	auto it = std::min_element (timers.begin (), timers.end (),
								[] (const Timer& a, const Timer& b) { return a.due < b.due; });
	if (it == timers.end () || it->due > now)
		return false;
	it->due += it->interval;
	if (it->due <= now)
		it->due = now + it->interval;
	// The callback may add or remove timers, this one included, so it is held apart from the list.
	auto callback = it->callback;
	(*callback) ();
	return true;
}

} // namespace vgui
