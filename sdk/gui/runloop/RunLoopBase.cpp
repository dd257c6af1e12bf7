/*
 * Serves the run-loop interface from a timer list, a map of watched descriptors and a post queue,
 * with nowMs as the clock. Posted calls pass through a locked queue; the timers and the descriptor
 * map have no lock and belong to the loop thread.
 */
#include "sdk/gui/runloop/RunLoopBase.h"

namespace vgui {

RunLoopBase::RunLoopBase () : loopThread (std::this_thread::get_id ()) {}

IRunLoopService::TimerID RunLoopBase::addTimer (uint32_t intervalMs, std::function<void ()> callback)
{
	if (!callback)
		return kInvalidTimer;
	return timers.add (
		intervalMs,
		[this, callback = std::move (callback)] {
			// Counting comes first, so a callback that reads timersFired already finds itself
			// included.
			++fired;
			callback ();
		},
		nowMs ());
}

void RunLoopBase::removeTimer (TimerID id)
{
	timers.remove (id);
}

bool RunLoopBase::addFd (int fd, std::function<void (int)> callback)
{
	// A descriptor that is already watched keeps its first callback.
	if (fd < 0 || !callback || fds.count (fd))
		return false;
	fds.emplace (fd, std::make_shared<std::function<void (int)>> (std::move (callback)));
	return true;
}

void RunLoopBase::removeFd (int fd)
{
	fds.erase (fd);
}

void RunLoopBase::post (std::function<void ()> fn)
{
	posted.post (std::move (fn));
}

bool RunLoopBase::isLoopThread () const
{
	return std::this_thread::get_id () == loopThread;
}

bool RunLoopBase::callFd (int fd)
{
	auto it = fds.find (fd);
	if (it == fds.end ())
		return false;
	// The callback may remove its own or another descriptor.
	auto callback = it->second;
	(*callback) (fd);
	return true;
}

} // namespace vgui
