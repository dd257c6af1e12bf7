#pragma once

#include "sdk/gui/base/CBaseObject.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vgui {

// The loop of the user-interface thread: every timer, file-descriptor wait and cross-thread call
// of the toolkit goes through one. Each frame holds a counted reference to its own; timers hold
// only a weak link, so a service going away cancels the timers made on it.
class IRunLoopService : public ReferenceCounted
{
public:
	using TimerID = uint64_t;
	static constexpr TimerID kInvalidTimer = 0;
	using Lifetime = std::weak_ptr<const void>;

	~IRunLoopService () override = default;

	// A periodic timer; answers kInvalidTimer when it cannot be made. Removing a timer inside any
	// callback, its own included, stops it before it could fire again.
	virtual TimerID addTimer (uint32_t intervalMs, std::function<void ()> callback) = 0;
	virtual void removeTimer (TimerID id) = 0;
	// Calls back on the loop thread while the descriptor is readable. False when the descriptor is
	// invalid or already watched.
	virtual bool addFd (int fd, std::function<void (int fd)> callback) = 0;
	virtual void removeFd (int fd) = 0;
	// True when the descriptor is watched and its readiness alone calls its callback. False for a
	// descriptor not watched, and where the host's loop did not take the watch: who watches it
	// then has to poll it on a timer.
	virtual bool deliversFd (int fd) const = 0;
	// Runs the function on the loop thread soon after. The only call that any thread may make.
	virtual void post (std::function<void ()> fn) = 0;

	// Runs one step of a loop nested in a modal call (a modal menu): what is due on this
	// service's own timers and descriptors, waiting at most maxWaitMs. False when the service
	// cannot nest (it belongs to a host whose loop it must not re-enter).
	virtual bool runNestedStep (uint32_t maxWaitMs) { return false; }
	// True on the thread that runs the loop.
	virtual bool isLoopThread () const = 0;
	// Milliseconds on the loop's own monotonic clock.
	virtual uint64_t nowMs () const = 0;

	// Expires when the service is destroyed.
	Lifetime lifetime () const { return alive; }

private:
	std::shared_ptr<const int> alive {std::make_shared<const int> (0)};
};

} // namespace vgui
