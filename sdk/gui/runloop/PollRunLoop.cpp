/*
 * Drives timers, watched descriptors and posted calls from poll(), one runOnce step at a time,
 * which run repeats until quit.
 */
#include "sdk/gui/runloop/PollRunLoop.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace vgui {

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
		// With a timer due in 30 ms, a timeout of -1 becomes 30 while one of 10 stays 10.
		int untilDue = *due > now ? static_cast<int> (*due - now) : 0;
		if (timeoutMs < 0 || untilDue < timeoutMs)
			timeoutMs = untilDue;
	}
	if (!posted.empty ())
		timeoutMs = 0;

	std::vector<pollfd> watched;
	if (posted.getFd () >= 0)
		watched.push_back ({posted.getFd (), POLLIN, 0});
	forEachFd ([&] (int fd) { watched.push_back ({fd, POLLIN, 0}); });

	int ready = poll (watched.data (), watched.size (), timeoutMs);
	// An interrupted wait is no failure: posted calls and due timers still run.
	if (ready < 0 && errno != EINTR)
		return false;

	posted.drain ();
	if (ready > 0)
	{
		for (const auto& p : watched)
			if (p.fd != posted.getFd () && (p.revents & (POLLIN | POLLHUP | POLLERR)))
				callFd (p.fd);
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
	// Set before the empty call is posted, so a loop woken by that call sees the request.
	quitRequested = true;
	posted.post ([] {});
}

} // namespace vgui
