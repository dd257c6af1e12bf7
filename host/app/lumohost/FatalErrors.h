// The reports of fatal errors: a processor fault that no guard took, a pure virtual call and an
// exception that nothing caught. A fault is reported on stderr and in a file beside the settings,
// with the function it happened in (its caller for a call through a null pointer) and the thread's
// backtrace, without allocating, before the process ends by the signal; the others stop the
// devices first and, on the user-interface thread, show the report in a box.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// What the handlers do before they show a report: stop the devices (set once the application has
// them).
void SetFatalErrorShutdown(std::function<void()> shutdown);

// Installs the fault handler (before any guard, so that the guards hand it the faults outside
// them) and the handler of std::terminate; `reportPath` is the file the fault report goes to.
void InstallFatalErrorHandlers(const std::string& reportPath);
// Whether a pure virtual call shows its report ("pv"); else it ends as any terminate does.
void SetPureCallHandlerEnabled(bool enabled);

// The fault report: "Unhandled exception" with the signal's number and name, the faulting
// address and the program counter, into `buffer`; answers its length. Async-signal-safe.
std::size_t FormatFaultReport(char* buffer, std::size_t size, int signal, const void* address,
                              const void* programCounter);
