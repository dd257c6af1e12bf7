#pragma once

#include "sdk/gui/runloop/RunLoopBase.h"

namespace vgui::testing {

// A run loop on a virtual clock for tests: time moves only in advance(), which fires timers in
// time order and runs posted calls between them.
class ManualRunLoop : public RunLoopBase
{
public:
	uint64_t nowMs () const override { return now; }

	// Moves the clock forward, firing what falls due on the way.
	void advance (uint64_t ms);
	// A nested step moves the clock to the next timer due within maxWaitMs (else by maxWaitMs)
	// and fires what falls due.
	bool runNestedStep (uint32_t maxWaitMs) override;
	// Runs the posted calls waiting now; answers how many ran.
	size_t runPosted () { return posted.drain (); }
	// Calls the callback of a watched descriptor as if it became readable; false when unwatched.
	bool signalFd (int fd) { return callFd (fd); }
	// The eventfd that posts make readable.
	int getPostFd () const { return posted.getFd (); }

private:
	uint64_t now {0};
};

} // namespace vgui::testing
