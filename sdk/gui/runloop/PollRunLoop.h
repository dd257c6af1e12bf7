#pragma once

#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/runloop/PostQueue.h"
#include "sdk/gui/runloop/TimerList.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace vgui {

// A run loop of its own over poll() and the monotonic clock, for programs that own their
// user-interface thread. The thread that creates it is the loop thread.
class PollRunLoop : public IRunLoopService
{
public:
	PollRunLoop ();

	TimerID addTimer (uint32_t intervalMs, std::function<void ()> callback) override;
	void removeTimer (TimerID id) override;
	bool addFd (int fd, std::function<void (int fd)> callback) override;
	void removeFd (int fd) override;
	void post (std::function<void ()> fn) override;
	bool isLoopThread () const override;
	uint64_t nowMs () const override;

	// Waits up to timeoutMs (-1: until something happens) and runs what is due: posted calls,
	// readable descriptors, then timers. Answers false when poll failed.
	bool runOnce (int timeoutMs);
	// Runs until quit(), which any thread may call.
	void run ();
	void quit ();

private:
	PostQueue posted;
	TimerList timers;
	std::map<int, std::shared_ptr<std::function<void (int)>>> fds;
	std::thread::id loopThread;
	std::atomic<bool> quitRequested {false};
};

} // namespace vgui
