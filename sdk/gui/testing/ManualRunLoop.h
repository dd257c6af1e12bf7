#pragma once

#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/runloop/PostQueue.h"
#include "sdk/gui/runloop/TimerList.h"

#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace vgui::testing {

// A run loop on a virtual clock for tests: time moves only in advance(), which fires timers in
// time order and runs posted calls between them. The creating thread is the loop thread.
class ManualRunLoop : public IRunLoopService
{
public:
	ManualRunLoop ();

	TimerID addTimer (uint32_t intervalMs, std::function<void ()> callback) override;
	void removeTimer (TimerID id) override;
	bool addFd (int fd, std::function<void (int fd)> callback) override;
	void removeFd (int fd) override;
	void post (std::function<void ()> fn) override;
	bool isLoopThread () const override;
	uint64_t nowMs () const override { return now; }

	// Moves the clock forward, firing what falls due on the way.
	void advance (uint64_t ms);
	// Runs the posted calls waiting now; answers how many ran.
	size_t runPosted ();
	// Calls the callback of a watched descriptor as if it became readable; false when unwatched.
	bool signalFd (int fd);

	size_t numTimers () const { return timers.size (); }
	bool hasTimer (TimerID id) const { return timers.contains (id); }
	size_t numFds () const { return fds.size (); }
	// Timer callbacks run so far.
	uint64_t timersFired () const { return fired; }
	// The eventfd that posts make readable.
	int getPostFd () const { return posted.getFd (); }

private:
	uint64_t now {0};
	uint64_t fired {0};
	TimerList timers;
	PostQueue posted;
	std::map<int, std::shared_ptr<std::function<void (int)>>> fds;
	std::thread::id loopThread;
};

} // namespace vgui::testing
