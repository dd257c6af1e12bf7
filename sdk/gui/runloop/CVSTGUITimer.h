#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/runloop/IRunLoopService.h"

#include <cstdint>
#include <functional>

namespace vgui {

// The message a timer sends to the object it notifies.
extern IdStringPtr kMsgTimer;

// A periodic timer on a run-loop service. Stopping it, even from inside its own callback, means
// it never fires again until started anew; the timer stays alive while its callback runs. The
// timer does not keep its service alive: when the service goes away the timer stops for good.
class CVSTGUITimer : public CBaseObject
{
public:
	using CallbackFunc = std::function<void (CVSTGUITimer*)>;

	CVSTGUITimer (IRunLoopService* runLoop, CallbackFunc callback, uint32_t fireTimeMs = 100, bool doStart = true);
	// Notifies the object with kMsgTimer, as the classic calls expect.
	CVSTGUITimer (IRunLoopService* runLoop, CBaseObject* timerObject, uint32_t fireTimeMs = 100, bool doStart = false);
	~CVSTGUITimer () override;

	// False when the timer has no run-loop service or it is gone.
	bool start ();
	bool stop ();
	bool isRunning () const;

	// Takes effect at once when running: the next call comes one new interval from now.
	bool setFireTime (uint32_t fireTimeMs);
	uint32_t getFireTime () const { return fireTime; }

	// The service the timer runs on, null when it has none or it is gone. Changing it stops the
	// timer.
	IRunLoopService* getRunLoop () const;
	void setRunLoop (IRunLoopService* runLoop);

private:
	void fire ();

	CallbackFunc callback;
	CBaseObject* timerObject {nullptr};
	uint32_t fireTime;
	IRunLoopService* service {nullptr};
	IRunLoopService::Lifetime serviceLifetime;
	IRunLoopService::TimerID timerID {IRunLoopService::kInvalidTimer};
};

namespace Call {

// Runs the function once on the service's thread after delayMs milliseconds. False when there is
// no service (the function is then dropped); a service that goes away first drops it too.
bool later (IRunLoopService* runLoop, std::function<void ()> fn, uint32_t delayMs = 0);

} // namespace Call

} // namespace vgui
