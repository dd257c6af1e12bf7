#pragma once

#include "sdk/gui/frame/CNewFileSelector.h"
#include "sdk/gui/runloop/IRunLoopService.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace vgui::X11 {

// A file selector shown by a desktop dialog program: zenity, or kdialog when zenity is missing.
// The program is started directly with an argument vector (never through a shell), its answer
// read through the frame's run loop, one path per line; an exit status other than 0 is a
// cancel. Stopping it ends the program's whole process group.
class ExternalFileSelector : public CNewFileSelector
{
public:
	ExternalFileSelector (CFrame* frame, Style style);
	~ExternalFileSelector () override;

	// The program found on PATH and its arguments for the selector's settings; an empty vector
	// when neither program is installed.
	std::vector<std::string> commandLine () const;
	// False when neither program is installed.
	bool canShow () const override { return !commandLine ().empty (); }
	// The path of an executable of that name in a folder of PATH, or empty.
	static std::string findOnPath (const std::string& name);
	// How long a program that closed its output may take to exit before it is killed.
	static constexpr int kExitWaitMs = 500;

protected:
	bool runInternal () override;
	void stopInternal () override;

private:
	std::vector<std::string> zenityArguments (const std::string& program) const;
	std::vector<std::string> kdialogArguments (const std::string& program) const;
	void onReadable ();
	// Waits for the child (killing its group first when asked; one that does not exit in time is
	// killed) and answers its exit status: -1 when unknown (reaped elsewhere), -2 for a signal.
	int reapChild (bool kill);
	void closePipe ();

	SharedPointer<IRunLoopService> runLoop;
	pid_t child {-1};
	int readFd {-1};
	std::string output;
};

} // namespace vgui::X11
