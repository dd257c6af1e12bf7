#include "sdk/gui/runloop/CVSTGUITimer.h"

#include "sdk/gui/runloop/RunLoop.h"

namespace vgui {

IdStringPtr kMsgTimer = "timer fired";

CVSTGUITimer::CVSTGUITimer (CallbackFunc callback, uint32_t fireTimeMs, bool doStart)
	: callback (std::move (callback)), fireTime (fireTimeMs)
{
	if (doStart)
		start ();
}

CVSTGUITimer::CVSTGUITimer (CBaseObject* timerObject, uint32_t fireTimeMs, bool doStart)
	: timerObject (timerObject), fireTime (fireTimeMs)
{
	if (doStart)
		start ();
}

CVSTGUITimer::~CVSTGUITimer ()
{
	stop ();
}

bool CVSTGUITimer::start ()
{
	if (isRunning ())
		return true;
	service = RunLoop::get ();
	if (!service)
		return false;
	timerID = service->addTimer (fireTime, [this] { fire (); });
	return isRunning ();
}

bool CVSTGUITimer::stop ()
{
	if (!isRunning ())
		return false;
	service->removeTimer (timerID);
	timerID = IRunLoopService::kInvalidTimer;
	return true;
}

bool CVSTGUITimer::setFireTime (uint32_t fireTimeMs)
{
	fireTime = fireTimeMs;
	if (isRunning ())
	{
		stop ();
		return start ();
	}
	return true;
}

void CVSTGUITimer::fire ()
{
	SharedPointer<CVSTGUITimer> keep (this);
	if (callback)
		callback (this);
	else if (timerObject)
		timerObject->notify (this, kMsgTimer);
}

namespace Call {

bool later (std::function<void ()> fn, uint32_t delayMs)
{
	if (!fn || !RunLoop::get ())
		return false;
	// The timer holds itself until it has fired once.
	auto* timer = new CVSTGUITimer (
		[fn = std::move (fn)] (CVSTGUITimer* t) {
			t->stop ();
			fn ();
			t->forget ();
		},
		delayMs, true);
	if (!timer->isRunning ())
	{
		timer->forget ();
		return false;
	}
	return true;
}

} // namespace Call

} // namespace vgui
