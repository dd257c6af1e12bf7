#pragma once

#include "sdk/gui/runloop/RunLoopBase.h"

#include <atomic>

namespace vgui {

// A run loop of its own over poll() and the monotonic clock, for programs that own their
// user-interface thread.
class PollRunLoop : public RunLoopBase
{
public:
	uint64_t nowMs () const override;

	// Waits up to timeoutMs (-1: until something happens) and runs what is due: posted calls,
	// readable descriptors, then timers. Answers false when poll failed.
	bool runOnce (int timeoutMs);
	bool runNestedStep (uint32_t maxWaitMs) override { return runOnce (static_cast<int> (maxWaitMs)); }
	// Runs until quit(), which any thread may call.
	void run ();
	void quit ();

private:
	std::atomic<bool> quitRequested {false};
};

} // namespace vgui
