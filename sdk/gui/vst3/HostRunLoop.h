#pragma once

#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/runloop/PostQueue.h"
#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/irunloop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace vgui {

// The toolkit's run loop on the host's Linux run loop: one host timer handler per timer, one
// event handler per watched descriptor and one for the calls posted from other threads.
//
// Hosts crash when handlers come and go while they call one, so a registration or removal asked
// for inside a callback reaches the host after the callback returns; a removed timer or
// descriptor is never called again all the same. shutdown() (or destruction) gives every
// handler back to the host.
class HostRunLoop : public IRunLoopService
{
public:
	// Keeps a reference to the host's run loop.
	explicit HostRunLoop (vst3::Linux::IRunLoop* host);
	~HostRunLoop () override;

	TimerID addTimer (uint32_t intervalMs, std::function<void ()> callback) override;
	void removeTimer (TimerID id) override;
	bool addFd (int fd, std::function<void (int fd)> callback) override;
	void removeFd (int fd) override;
	// Once the host took the descriptor's handler (a watch asked for inside a callback reaches
	// the host when the callback returns).
	bool deliversFd (int fd) const override;
	void post (std::function<void ()> fn) override;
	bool isLoopThread () const override;
	uint64_t nowMs () const override;

	// Unregisters every handler from the host; timers and descriptors added later are refused.
	void shutdown ();
	// Handlers registered with the host now (posted calls included).
	size_t numHostRegistrations () const { return hostTimers.size () + hostFds.size (); }
	vst3::Linux::IRunLoop* getHost () const { return host.get (); }

private:
	class TimerHandler;
	class FdHandler;
	struct Timer
	{
		vst3::IPtr<TimerHandler> handler;
		std::shared_ptr<std::function<void ()>> callback;
	};
	struct Fd
	{
		vst3::IPtr<FdHandler> handler;
		std::shared_ptr<std::function<void (int)>> callback;
	};

	void fireTimer (TimerID id);
	void fireFd (int fd);
	// Runs a callback with host (un)registrations held back until the outermost one returns.
	template <typename Fn>
	void inCallback (Fn&& fn);
	void hostRegister (std::function<void ()> call);
	void flushHostCalls ();

	vst3::IPtr<vst3::Linux::IRunLoop> host;
	std::map<TimerID, Timer> timers;
	std::map<int, Fd> fds;
	// What the host holds, by handler, so shutdown can give everything back.
	std::map<TimerHandler*, vst3::IPtr<TimerHandler>> hostTimers;
	std::map<FdHandler*, vst3::IPtr<FdHandler>> hostFds;
	std::vector<std::function<void ()>> heldHostCalls;
	PostQueue posted;
	TimerID nextTimer {1};
	int callbackDepth {0};
	bool closed {false};
	std::thread::id loopThread;
};

} // namespace vgui
