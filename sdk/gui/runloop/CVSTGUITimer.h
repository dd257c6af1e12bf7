#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/runloop/IRunLoopService.h"

#include <cstdint>
#include <functional>

namespace vgui {

// The message a timer sends to the object it notifies.
extern IdStringPtr kMsgTimer;

// A periodic timer on the run-loop service. Stopping it, even from inside its own callback,
// means it never fires again until started anew; the timer stays alive while its callback runs.
class CVSTGUITimer : public CBaseObject
{
public:
	using CallbackFunc = std::function<void (CVSTGUITimer*)>;

	CVSTGUITimer (CallbackFunc callback, uint32_t fireTimeMs = 100, bool doStart = true);
	// Notifies the object with kMsgTimer, as the classic calls expect.
	CVSTGUITimer (CBaseObject* timerObject, uint32_t fireTimeMs = 100, bool doStart = false);
	~CVSTGUITimer () override;

	// False when no run-loop service is installed.
	bool start ();
	bool stop ();
	bool isRunning () const { return timerID != IRunLoopService::kInvalidTimer; }

	// Takes effect at once when running: the next call comes one new interval from now.
	bool setFireTime (uint32_t fireTimeMs);
	uint32_t getFireTime () const { return fireTime; }

private:
	void fire ();

	CallbackFunc callback;
	CBaseObject* timerObject {nullptr};
	uint32_t fireTime;
	IRunLoopService* service {nullptr};
	IRunLoopService::TimerID timerID {IRunLoopService::kInvalidTimer};
};

namespace Call {

// Runs the function once on the user-interface thread after delayMs milliseconds. False when no
// run-loop service is installed (the function is then dropped).
bool later (std::function<void ()> fn, uint32_t delayMs = 0);

} // namespace Call

} // namespace vgui
