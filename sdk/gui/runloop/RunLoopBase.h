#pragma once

#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/runloop/PostQueue.h"
#include "sdk/gui/runloop/TimerList.h"

#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace vgui {

// The bookkeeping every run loop shares: timers on the loop's clock, watched descriptors and
// posted calls. A loop adds how time passes and how it waits. The creating thread is the loop
// thread.
class RunLoopBase : public IRunLoopService
{
public:
	RunLoopBase ();

	TimerID addTimer (uint32_t intervalMs, std::function<void ()> callback) override;
	void removeTimer (TimerID id) override;
	bool addFd (int fd, std::function<void (int fd)> callback) override;
	void removeFd (int fd) override;
	bool deliversFd (int fd) const override { return fds.contains (fd); }
	void post (std::function<void ()> fn) override;
	bool isLoopThread () const override;

	size_t numTimers () const { return timers.size (); }
	bool hasTimer (TimerID id) const { return timers.contains (id); }
	size_t numFds () const { return fds.size (); }
	// Timer callbacks run so far.
	uint64_t timersFired () const { return fired; }

protected:
	// Calls a watched descriptor's callback; false when it is not watched.
	bool callFd (int fd);
	template <typename Fn>
	void forEachFd (Fn&& fn) const
	{
		for (const auto& entry : fds)
			fn (entry.first);
	}

	TimerList timers;
	PostQueue posted;

private:
	std::map<int, std::shared_ptr<std::function<void (int)>>> fds;
	std::thread::id loopThread;
	uint64_t fired {0};
};

} // namespace vgui
