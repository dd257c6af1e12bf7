#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/runloop/IRunLoopService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vgui {

class CView;
class CVSTGUITimer;

namespace Animation {

// What an animation moves. Positions run from 0 to 1 for finite timing functions.
class IAnimationTarget : public ReferenceCounted
{
public:
	virtual void animationStart (CView* view, IdStringPtr name) = 0;
	virtual void animationTick (CView* view, IdStringPtr name, float pos) = 0;
	virtual void animationFinished (CView* view, IdStringPtr name, bool wasCanceled) = 0;
};

// Maps the time since an animation started to its position.
class ITimingFunction : public ReferenceCounted
{
public:
	virtual float getPosition (uint32_t milliseconds) = 0;
	virtual bool isDone (uint32_t milliseconds) = 0;
};

class TimingFunctionBase : public ITimingFunction
{
public:
	explicit TimingFunctionBase (uint32_t length) : length (length) {}
	uint32_t getLength () const { return length; }
	bool isDone (uint32_t milliseconds) override { return milliseconds >= length; }

protected:
	uint32_t length;
};

// Moves evenly from 0 to 1 over its length.
class LinearTimingFunction : public TimingFunctionBase
{
public:
	using TimingFunctionBase::TimingFunctionBase;
	float getPosition (uint32_t milliseconds) override;
};

// Runs animations of views on one 60 Hz timer of a run-loop service. An animation is known by
// its view and name; adding one under a name in use cancels the old one. A target hears
// animationTick only when the position changed since the previous tick.
class Animator : public CBaseObject
{
public:
	using DoneFunction = std::function<void (CView*, IdStringPtr name, IAnimationTarget*)>;

	static constexpr uint32_t kTickIntervalMs = 16;

	explicit Animator (IRunLoopService* runLoop);
	~Animator () override;

	// Takes over the creation references of target and timing function. A null view is allowed.
	void addAnimation (CView* view, IdStringPtr name, IAnimationTarget* target, ITimingFunction* timingFunction,
					   DoneFunction notification = {});
	// Cancels: the target hears animationFinished with wasCanceled.
	void removeAnimation (CView* view, IdStringPtr name);
	void removeAnimations (CView* view);

	bool hasAnimation (CView* view, IdStringPtr name) const;
	size_t numAnimations () const;
	// The timer's interval (kTickIntervalMs at first); a running timer ticks at it from now on.
	void setTickInterval (uint32_t intervalMs);
	uint32_t getTickInterval () const;

private:
	struct Entry;

	void onTimer ();
	void finish (std::shared_ptr<Entry> entry, bool canceled);
	void updateTimer ();
	uint64_t now () const;

	std::vector<std::shared_ptr<Entry>> animations;
	SharedPointer<CVSTGUITimer> timer;
};

} // namespace Animation
} // namespace vgui
