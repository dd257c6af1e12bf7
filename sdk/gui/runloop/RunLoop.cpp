/*
 * Keeps the installed service in one atomic pointer that set swaps in a single step. The service
 * is not owned, so its installer must keep it alive.
 */
#include "sdk/gui/runloop/RunLoop.h"

#include <atomic>

namespace vgui {
namespace {

std::atomic<IRunLoopService*> current {nullptr};

} // namespace

IRunLoopService* RunLoop::get ()
{
	return current.load (std::memory_order_acquire);
}

IRunLoopService* RunLoop::set (IRunLoopService* service)
{
	return current.exchange (service, std::memory_order_acq_rel);
}

bool RunLoop::isUIThread ()
{
	auto* service = get ();
	return !service || service->isLoopThread ();
}

} // namespace vgui
