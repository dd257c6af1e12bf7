/*
 * Repeats a callback or an object notification at an interval by registering with a run-loop
 * service. The service pointer is used only while the weak lifetime link has not expired, which
 * getRunLoop checks for the other methods. A valid timerID together with a live service means
 * running. Call::later uses the service directly for a single delayed call.
 */
#include "sdk/gui/runloop/CVSTGUITimer.h"

#include <memory>

namespace vgui {

IdStringPtr kMsgTimer = "timer fired";

CVSTGUITimer::CVSTGUITimer (IRunLoopService* runLoop, CallbackFunc callback, uint32_t fireTimeMs, bool doStart)
	: callback (std::move (callback)), fireTime (fireTimeMs)
{
	setRunLoop (runLoop);
	if (doStart)
		start ();
}

CVSTGUITimer::CVSTGUITimer (IRunLoopService* runLoop, CBaseObject* timerObject, uint32_t fireTimeMs, bool doStart)
	: timerObject (timerObject), fireTime (fireTimeMs)
{
	setRunLoop (runLoop);
	if (doStart)
		start ();
}

CVSTGUITimer::~CVSTGUITimer ()
{
	// The service's callback holds a plain pointer to this timer, so it must be removed first.
	stop ();
}

IRunLoopService* CVSTGUITimer::getRunLoop () const
{
	return serviceLifetime.expired () ? nullptr : service;
}

void CVSTGUITimer::setRunLoop (IRunLoopService* runLoop)
{
	if (runLoop == getRunLoop ())
		return;
	// Done while service still points to the old loop, because the ID belongs to that loop.
	stop ();
	service = runLoop;
	serviceLifetime = runLoop ? runLoop->lifetime () : IRunLoopService::Lifetime ();
}

bool CVSTGUITimer::isRunning () const
{
	return timerID != IRunLoopService::kInvalidTimer && getRunLoop ();
}

bool CVSTGUITimer::start ()
{
	if (isRunning ())
		return true;
	auto* runLoop = getRunLoop ();
	if (!runLoop)
		return false;
	timerID = runLoop->addTimer (fireTime, [this] { fire (); });
	return isRunning ();
}

bool CVSTGUITimer::stop ()
{
	if (!isRunning ())
	{
		// Forgets an ID left from a service that is gone, without touching the service.
		timerID = IRunLoopService::kInvalidTimer;
		return false;
	}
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

bool later (IRunLoopService* runLoop, std::function<void ()> fn, uint32_t delayMs)
{
	if (!fn || !runLoop)
		return false;
	// The service owns the call: it goes with the service if that goes first.
	auto id = std::make_shared<IRunLoopService::TimerID> (IRunLoopService::kInvalidTimer);
	*id = runLoop->addTimer (delayMs, [runLoop, id, fn = std::move (fn)] {
		// The service's timers repeat, so removal makes this a single call. The ID sits in a
		// shared cell because the lambda is built before addTimer returns it.
		runLoop->removeTimer (*id);
		fn ();
	});
	return *id != IRunLoopService::kInvalidTimer;
}

} // namespace Call

} // namespace vgui
