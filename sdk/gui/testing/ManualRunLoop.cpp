#include "sdk/gui/testing/ManualRunLoop.h"

namespace vgui::testing {

ManualRunLoop::ManualRunLoop () : loopThread (std::this_thread::get_id ())
{
}

IRunLoopService::TimerID ManualRunLoop::addTimer (uint32_t intervalMs, std::function<void ()> callback)
{
	if (!callback)
		return kInvalidTimer;
	return timers.add (
	    intervalMs,
	    [this, callback = std::move (callback)] {
		    ++fired;
		    callback ();
	    },
	    now);
}

void ManualRunLoop::removeTimer (TimerID id)
{
	timers.remove (id);
}

bool ManualRunLoop::addFd (int fd, std::function<void (int)> callback)
{
	if (fd < 0 || !callback || fds.count (fd))
		return false;
	fds.emplace (fd, std::make_shared<std::function<void (int)>> (std::move (callback)));
	return true;
}

void ManualRunLoop::removeFd (int fd)
{
	fds.erase (fd);
}

void ManualRunLoop::post (std::function<void ()> fn)
{
	posted.post (std::move (fn));
}

bool ManualRunLoop::isLoopThread () const
{
	return std::this_thread::get_id () == loopThread;
}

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

size_t ManualRunLoop::runPosted ()
{
	return posted.drain ();
}

bool ManualRunLoop::signalFd (int fd)
{
	auto it = fds.find (fd);
	if (it == fds.end ())
		return false;
	auto callback = it->second;
	(*callback) (fd);
	return true;
}

} // namespace vgui::testing
