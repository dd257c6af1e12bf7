#include "sdk/gui/runloop/PollRunLoop.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace vgui {

PollRunLoop::PollRunLoop () : loopThread (std::this_thread::get_id ())
{
}

IRunLoopService::TimerID PollRunLoop::addTimer (uint32_t intervalMs, std::function<void ()> callback)
{
	return timers.add (intervalMs, std::move (callback), nowMs ());
}

void PollRunLoop::removeTimer (TimerID id)
{
	timers.remove (id);
}

bool PollRunLoop::addFd (int fd, std::function<void (int)> callback)
{
	if (fd < 0 || !callback || fds.count (fd))
		return false;
	fds.emplace (fd, std::make_shared<std::function<void (int)>> (std::move (callback)));
	return true;
}

void PollRunLoop::removeFd (int fd)
{
	fds.erase (fd);
}

void PollRunLoop::post (std::function<void ()> fn)
{
	posted.post (std::move (fn));
}

bool PollRunLoop::isLoopThread () const
{
	return std::this_thread::get_id () == loopThread;
}

uint64_t PollRunLoop::nowMs () const
{
	using namespace std::chrono;
	return static_cast<uint64_t> (duration_cast<milliseconds> (steady_clock::now ().time_since_epoch ()).count ());
}

bool PollRunLoop::runOnce (int timeoutMs)
{
	if (auto due = timers.nextDue ())
	{
		auto now = nowMs ();
		int untilDue = *due > now ? static_cast<int> (*due - now) : 0;
		if (timeoutMs < 0 || untilDue < timeoutMs)
			timeoutMs = untilDue;
	}
	if (!posted.empty ())
		timeoutMs = 0;

	std::vector<pollfd> watched;
	if (posted.getFd () >= 0)
		watched.push_back ({posted.getFd (), POLLIN, 0});
	for (const auto& entry : fds)
		watched.push_back ({entry.first, POLLIN, 0});

	int ready = poll (watched.data (), watched.size (), timeoutMs);
	if (ready < 0 && errno != EINTR)
		return false;

	posted.drain ();
	if (ready > 0)
	{
		for (const auto& p : watched)
		{
			if (p.fd == posted.getFd () || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			// A callback may remove its own or another descriptor.
			auto it = fds.find (p.fd);
			if (it == fds.end ())
				continue;
			auto callback = it->second;
			(*callback) (p.fd);
		}
	}
	auto now = nowMs ();
	while (timers.fireOne (now))
		posted.drain ();
	return true;
}

void PollRunLoop::run ()
{
	quitRequested = false;
	while (!quitRequested.load ())
	{
		if (!runOnce (-1))
			break;
	}
}

void PollRunLoop::quit ()
{
	quitRequested = true;
	posted.post ([] {});
}

} // namespace vgui
