/*
 * Runs view animations from one shared timer. addAnimation stores an entry stamped with the
 * current time, and onTimer turns the time elapsed since then into a position that goes to the
 * entry's target. While the animator lives, completed and cancelled entries both leave through
 * finish, which marks them done and drops them from the list before calling out. Those callbacks
 * may add or remove animations, so the loops walk a copy of the list and test done on each entry.
 */
#include "sdk/gui/animation/Animator.h"

#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/views/CView.h"

#include <algorithm>
#include <memory>

namespace vgui::Animation {

float LinearTimingFunction::getPosition (uint32_t milliseconds)
{
	// A zero length counts as complete at once, which also keeps the division below from dividing
	// by zero; 250 ms of 1000 gives 0.25.
	if (length == 0 || milliseconds >= length)
		return 1.f;
	return static_cast<float> (milliseconds) / static_cast<float> (length);
}

struct Animator::Entry
{
	SharedPointer<CView> view;
	std::string name;
	// Lookups compare the copied text in name, while callbacks receive this pointer as the caller
	// passed it, so the caller's string has to stay valid until the entry finishes.
	IdStringPtr nameArg;
	SharedPointer<IAnimationTarget> target;
	SharedPointer<ITimingFunction> timing;
	DoneFunction notification;
	uint64_t startTime {0};
	bool started {false};
	bool done {false};
	// Lies outside 0 to 1, so a first position of 0 still differs from it and is delivered.
	float lastPos {-1.f};
};

Animator::Animator (IRunLoopService* runLoop)
	: timer (makeOwned<CVSTGUITimer> (
		  runLoop, [this] (CVSTGUITimer*) { onTimer (); }, kTickIntervalMs, false))
{}

uint64_t Animator::now () const
{
	auto* service = timer->getRunLoop ();
	return service ? service->nowMs () : 0;
}

Animator::~Animator ()
{
	timer->stop ();
	// Emptying the member first means a callback that queries the animator finds no animations.
	// Targets hear a cancellation here, but the notification functions are not called.
	auto remaining = std::move (animations);
	for (auto& entry : remaining)
		if (!entry->done)
		{
			entry->done = true;
			entry->target->animationFinished (entry->view, entry->nameArg, true);
		}
}

void Animator::addAnimation (CView* view, IdStringPtr name, IAnimationTarget* target, ITimingFunction* timingFunction,
							 DoneFunction notification)
{
	// Adopted before the argument check, so a refused call still releases both objects.
	auto ownedTarget = owned (target);
	auto ownedTiming = owned (timingFunction);
	if (!target || !timingFunction || !name)
		return;
	// The replaced animation's callbacks run inside this call, before the new entry exists.
	removeAnimation (view, name);
	auto entry = std::make_shared<Entry> ();
	entry->view = shared (view);
	entry->name = name;
	entry->nameArg = name;
	entry->target = std::move (ownedTarget);
	entry->timing = std::move (ownedTiming);
	entry->notification = std::move (notification);
	entry->startTime = now ();
	animations.push_back (entry);
	updateTimer ();
}

void Animator::removeAnimation (CView* view, IdStringPtr name)
{
	auto found = std::find_if (animations.begin (), animations.end (),
							   [&] (const auto& e) { return e->view.get () == view && e->name == name && !e->done; });
	if (found != animations.end ())
		finish (*found, true);
}

void Animator::removeAnimations (CView* view)
{
	auto copy = animations;
	for (auto& entry : copy)
		if (entry->view.get () == view && !entry->done)
			finish (entry, true);
}

bool Animator::hasAnimation (CView* view, IdStringPtr name) const
{
	return std::any_of (animations.begin (), animations.end (),
						[&] (const auto& e) { return e->view.get () == view && e->name == name && !e->done; });
}

size_t Animator::numAnimations () const
{
	return static_cast<size_t> (
		std::count_if (animations.begin (), animations.end (), [] (const auto& e) { return !e->done; }));
}

void Animator::finish (std::shared_ptr<Entry> entry, bool canceled)
{
	// Set before any callback, so a nested removal skips this entry instead of finishing it twice.
	// The by-value parameter keeps the entry alive after the erase.
	entry->done = true;
	animations.erase (std::remove (animations.begin (), animations.end (), entry), animations.end ());
	// A callback may drop the last outside reference to the animator, and updateTimer still needs
	// it afterwards.
	SharedPointer<Animator> keep (this);
	entry->target->animationFinished (entry->view, entry->nameArg, canceled);
	if (entry->notification)
		entry->notification (entry->view, entry->nameArg, entry->target);
	updateTimer ();
}

void Animator::onTimer ()
{
	SharedPointer<Animator> keep (this);
	auto time = now ();
	auto copy = animations;
	for (auto& entry : copy)
	{
		if (entry->done)
			continue;
		if (!entry->started)
		{
			entry->started = true;
			entry->target->animationStart (entry->view, entry->nameArg);
			if (entry->done)
				continue;
		}
		// Saturates instead of wrapping, so a very long run cannot fall back to a small elapsed
		// time.
		auto elapsed = static_cast<uint32_t> (std::min<uint64_t> (time - entry->startTime, UINT32_MAX));
		auto pos = entry->timing->getPosition (elapsed);
		if (pos != entry->lastPos)
		{
			entry->lastPos = pos;
			entry->target->animationTick (entry->view, entry->nameArg, pos);
		}
		// The tick may have cancelled the entry, hence the second look at done. The closing
		// position is delivered before finish.
		if (!entry->done && entry->timing->isDone (elapsed))
			finish (entry, false);
	}
}

void Animator::setTickInterval (uint32_t intervalMs)
{
	if (intervalMs != 0 && intervalMs != timer->getFireTime ())
		timer->setFireTime (intervalMs);
}

uint32_t Animator::getTickInterval () const
{
	return timer->getFireTime ();
}

void Animator::updateTimer ()
{
	if (animations.empty ())
		timer->stop ();
	else if (!timer->isRunning ())
		timer->start ();
}

} // namespace vgui::Animation
