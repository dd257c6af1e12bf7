/*
 * Carries functions from posting threads to the draining one through a mutex-guarded vector, with
 * an eventfd as the wake-up signal. post queues a call before signalling, so a woken poller finds
 * it.
 */
#include "sdk/gui/runloop/PostQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vgui {

PostQueue::PostQueue () : fd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PostQueue::~PostQueue ()
{
	if (fd >= 0)
		close (fd);
}

void PostQueue::post (std::function<void ()> fn)
{
	if (!fn)
		return;
	{
		std::lock_guard<std::mutex> lock (mutex);
		calls.push_back (std::move (fn));
	}
	if (fd >= 0)
	{
		uint64_t one = 1;
		[[maybe_unused]] auto written = write (fd, &one, sizeof (one));
	}
}

size_t PostQueue::drain ()
{
	if (fd >= 0)
	{
		uint64_t count;
		// Resetting the counter before taking the calls lets a later post signal again.
		[[maybe_unused]] auto got = read (fd, &count, sizeof (count));
	}
	size_t ran = 0;
	for (;;)
	{
		std::vector<std::function<void ()>> batch;
		{
			std::lock_guard<std::mutex> lock (mutex);
			// Swapping the batch out frees the lock while calls run, so they may post themselves.
			batch.swap (calls);
		}
		if (batch.empty ())
			return ran;
		for (auto& fn : batch)
		{
			fn ();
			++ran;
		}
	}
}

bool PostQueue::empty () const
{
	std::lock_guard<std::mutex> lock (mutex);
	return calls.empty ();
}

} // namespace vgui
