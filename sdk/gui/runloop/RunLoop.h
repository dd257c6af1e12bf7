#pragma once

#include "sdk/gui/runloop/IRunLoopService.h"

namespace vgui {

// The process-wide run-loop service that timers, deferred calls and the frame use.
class RunLoop
{
public:
	// Null when no service is installed.
	static IRunLoopService* get ();
	// Installs a service (or none) and answers the previous one. Call on the user-interface
	// thread while no timer runs.
	static IRunLoopService* set (IRunLoopService* service);
	// True on the loop thread, and on any thread while no service is installed.
	static bool isUIThread ();

	// Installs a service for its lifetime and restores the previous one afterwards.
	class Scope
	{
	public:
		explicit Scope (IRunLoopService* service) : previous (set (service)) {}
		~Scope () { set (previous); }
		Scope (const Scope&) = delete;
		Scope& operator= (const Scope&) = delete;

	private:
		IRunLoopService* previous;
	};
};

} // namespace vgui
