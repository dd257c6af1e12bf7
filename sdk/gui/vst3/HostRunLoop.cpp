/*
 * Carries timers, watched descriptors and posted calls over to the host's Linux run loop. Each
 * timer or descriptor has its own handler object, which the host calls and which leads through
 * fireTimer or fireFd to the stored callback. The maps timers and fds hold what the toolkit asked
 * for, hostTimers and hostFds what the host accepted. Changes pass from one pair to the other
 * through hostRegister, which queues them while a callback runs.
 */
#include "sdk/gui/vst3/HostRunLoop.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace vgui {

// The owner is a plain pointer that removeTimer and shutdown clear, so a late onTimer does
// nothing.
class HostRunLoop::TimerHandler : public vst3::ImplementsInterfaces<vst3::Linux::ITimerHandler>
{
public:
	TimerHandler (HostRunLoop* owner, TimerID id) : owner (owner), id (id) {}
	void onTimer () override
	{
		if (owner)
			owner->fireTimer (id);
	}
	// The handler stays with the host a little longer than its timer lives.
	void detach () { owner = nullptr; }

private:
	HostRunLoop* owner;
	TimerID id;
};

class HostRunLoop::FdHandler : public vst3::ImplementsInterfaces<vst3::Linux::IEventHandler>
{
public:
	explicit FdHandler (HostRunLoop* owner) : owner (owner) {}
	void onFDIsSet (vst3::Linux::FileDescriptor fd) override
	{
		if (owner)
			owner->fireFd (fd);
	}
	void detach () { owner = nullptr; }

private:
	HostRunLoop* owner;
};

HostRunLoop::HostRunLoop (vst3::Linux::IRunLoop* hostLoop)
	: host (vst3::IPtr<vst3::Linux::IRunLoop>::share (hostLoop)), loopThread (std::this_thread::get_id ())
{
	// The queue's own descriptor is watched like any other, so a post from another thread wakes
	// the host's loop and is drained there.
	if (posted.getFd () >= 0)
		addFd (posted.getFd (), [this] (int) { posted.drain (); });
}

HostRunLoop::~HostRunLoop ()
{
	shutdown ();
}

template <typename Fn>
void HostRunLoop::inCallback (Fn&& fn)
{
	// A callback may drop the last reference to this loop.
	SharedPointer<HostRunLoop> keep (this);
	++callbackDepth;
	fn ();
	// Only the outermost callback flushes: a nested one takes the depth from 2 to 1, and the host
	// is still inside the outer call.
	if (--callbackDepth == 0)
		flushHostCalls ();
}

void HostRunLoop::hostRegister (std::function<void ()> call)
{
	if (callbackDepth > 0)
		heldHostCalls.push_back (std::move (call));
	else
		call ();
}

void HostRunLoop::flushHostCalls ()
{
	while (!heldHostCalls.empty ())
	{
		// Moving the batch out keeps this iteration valid if a call leads to new held ones.
		auto calls = std::move (heldHostCalls);
		heldHostCalls.clear ();
		for (auto& call : calls)
			call ();
	}
}

IRunLoopService::TimerID HostRunLoop::addTimer (uint32_t intervalMs, std::function<void ()> callback)
{
	if (closed || !host || !callback)
		return kInvalidTimer;
	auto id = nextTimer++;
	auto handler = vst3::IPtr<TimerHandler>::adopt (new TimerHandler (this, id));
	timers[id] = {handler, std::make_shared<std::function<void ()>> (std::move (callback))};
	hostRegister ([this, handler, intervalMs] {
		if (closed)
			return;
		if (host->registerTimer (handler.get (), intervalMs == 0 ? 1 : intervalMs) == vst3::kResultOk)
			hostTimers[handler.get ()] = handler;
		else
			std::fprintf (stderr, "editor: the host refused a timer\n");
	});
	// The id is handed out even if the host has not seen the handler yet or refuses it later.
	return id;
}

void HostRunLoop::removeTimer (TimerID id)
{
	auto it = timers.find (id);
	if (it == timers.end ())
		return;
	auto handler = it->second.handler;
	handler->detach ();
	timers.erase (it);
	hostRegister ([this, handler] {
		// A timer added and removed inside one callback reaches the host as both calls, in that
		// order. The erase finds nothing for a handler the host refused, so only accepted ones are
		// unregistered.
		if (hostTimers.erase (handler.get ()))
			host->unregisterTimer (handler.get ());
	});
}

bool HostRunLoop::addFd (int fd, std::function<void (int)> callback)
{
	if (closed || !host || fd < 0 || !callback || fds.count (fd))
		return false;
	auto handler = vst3::IPtr<FdHandler>::adopt (new FdHandler (this));
	fds[fd] = {handler, std::make_shared<std::function<void (int)>> (std::move (callback))};
	hostRegister ([this, handler, fd] {
		if (closed)
			return;
		if (host->registerEventHandler (handler.get (), fd) == vst3::kResultOk)
			hostFds[handler.get ()] = handler;
		else
			std::fprintf (stderr, "editor: the host refused to watch descriptor %d\n", fd);
	});
	return true;
}

void HostRunLoop::removeFd (int fd)
{
	auto it = fds.find (fd);
	if (it == fds.end ())
		return;
	auto handler = it->second.handler;
	handler->detach ();
	fds.erase (it);
	hostRegister ([this, handler] {
		if (hostFds.erase (handler.get ()))
			host->unregisterEventHandler (handler.get ());
	});
}

bool HostRunLoop::deliversFd (int fd) const
{
	auto it = fds.find (fd);
	return it != fds.end () && hostFds.contains (it->second.handler.get ());
}

void HostRunLoop::post (std::function<void ()> fn)
{
	posted.post (std::move (fn));
}

bool HostRunLoop::isLoopThread () const
{
	return std::this_thread::get_id () == loopThread;
}

uint64_t HostRunLoop::nowMs () const
{
	using namespace std::chrono;
	return static_cast<uint64_t> (duration_cast<milliseconds> (steady_clock::now ().time_since_epoch ()).count ());
}

void HostRunLoop::fireTimer (TimerID id)
{
	auto it = timers.find (id);
	if (it == timers.end ())
		return;
	// The copied shared pointer keeps the function alive when the callback removes its own timer,
	// which erases the map entry.
	auto callback = it->second.callback;
	inCallback ([&] {
		(*callback) ();
		// Hosts that never signal a descriptor still deliver the posted calls (an empty queue
		// costs no read of its descriptor).
		if (!posted.empty ())
			posted.drain ();
	});
}

void HostRunLoop::fireFd (int fd)
{
	auto it = fds.find (fd);
	if (it == fds.end ())
		return;
	auto callback = it->second.callback;
	inCallback ([&] { (*callback) (fd); });
}

void HostRunLoop::shutdown ()
{
	if (closed)
		return;
	for (auto& entry : timers)
		entry.second.handler->detach ();
	for (auto& entry : fds)
		entry.second.handler->detach ();
	// Handlers the host took survive these clears, because hostTimers and hostFds still own them
	// until they are unregistered below.
	timers.clear ();
	fds.clear ();
	heldHostCalls.clear ();
	// Set before the host is called, so that an add made during those calls is refused.
	closed = true;
	if (host)
	{
		for (auto& entry : hostTimers)
			host->unregisterTimer (entry.first);
		for (auto& entry : hostFds)
			host->unregisterEventHandler (entry.first);
	}
	hostTimers.clear ();
	hostFds.clear ();
}

} // namespace vgui
