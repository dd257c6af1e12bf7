/*
 * Shows a file dialog by running zenity or kdialog as a child process and reading the chosen paths
 * from its standard output. runInternal starts the program and watches the read end of a pipe on
 * the frame's run loop; onReadable collects the output and, at its end, reaps the child and passes
 * the paths to finish. closePipe and reapChild set readFd and child back to -1, so cleaning up
 * twice does nothing.
 */
#include "sdk/gui/x11/ExternalFileSelector.h"

#include "sdk/gui/frame/CFrame.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; the dialog gets the host's environment through it.
extern char** environ;

namespace vgui::X11 {
namespace {

// The folder and the proposed name as one path; a folder alone ends with a slash.
std::string startPath (const std::string& folder, const std::string& name)
{
	if (folder.empty ())
		return name;
	// "/tmp" and "a.wav" give "/tmp/a.wav"; with an empty name the result is "/tmp/", which names
	// the folder itself and not an entry of its parent.
	std::string path = folder;
	if (path.back () != '/')
		path += '/';
	return path + name;
}

// The types with the default first.
std::vector<CFileExtension> orderedExtensions (const CNewFileSelector& selector)
{
	std::vector<CFileExtension> list;
	if (auto* first = selector.getDefaultExtension ())
		list.push_back (*first);
	// Skips entries equal to the first, so the default is not listed twice. Without a default, the
	// first entry takes that place.
	for (const auto& e : selector.getFileExtensions ())
		if (list.empty () || !(e == list.front ()))
			list.push_back (e);
	return list;
}

} // namespace

ExternalFileSelector::ExternalFileSelector (CFrame* frame, Style style) : CNewFileSelector (frame, style) {}

ExternalFileSelector::~ExternalFileSelector ()
{
	// The pipe goes first, because the watch on it holds a callback that captures this object.
	closePipe ();
	if (child > 0)
		reapChild (true);
}

std::string ExternalFileSelector::findOnPath (const std::string& name)
{
	const char* path = std::getenv ("PATH");
	if (!path || name.empty () || name.find ('/') != std::string::npos)
		return {};
	std::stringstream folders (path);
	std::string folder;
	while (std::getline (folders, folder, ':'))
	{
		// An empty PATH entry traditionally means the working directory, which is not searched
		// here.
		if (folder.empty ())
			continue;
		auto candidate = folder + "/" + name;
		struct stat info;
		// Folders can carry execute permission too, so a regular file is asked for as well.
		if (::stat (candidate.c_str (), &info) == 0 && S_ISREG (info.st_mode) &&
			::access (candidate.c_str (), X_OK) == 0)
			return candidate;
	}
	return {};
}

std::vector<std::string> ExternalFileSelector::zenityArguments (const std::string& program) const
{
	std::vector<std::string> args {program, "--file-selection"};
	if (!getTitle ().empty ())
		args.push_back ("--title=" + getTitle ());
	switch (getStyle ())
	{
		case kSelectSaveFile:
			args.push_back ("--save");
			break;
		case kSelectDirectory:
			args.push_back ("--directory");
			break;
		case kSelectFile:
			break;
	}
	const auto start = startPath (getInitialDirectory (), getStyle () == kSelectSaveFile ? getDefaultSaveName () : "");
	if (!start.empty ())
		args.push_back ("--filename=" + start);
	// A type described as "Wave" with the extension "wav" becomes "Wave | *.wav".
	if (getStyle () != kSelectDirectory)
		for (const auto& e : orderedExtensions (*this))
			args.push_back ("--file-filter=" + e.getDescription () + " | *." + e.getExtension ());
	if (getAllowMultiFileSelection () && getStyle () == kSelectFile)
	{
		args.push_back ("--multiple");
		// onReadable splits the answer at line ends, whereas zenity would join the paths with "|"
		// by default.
		args.push_back ("--separator=\n");
	}
	return args;
}

std::vector<std::string> ExternalFileSelector::kdialogArguments (const std::string& program) const
{
	std::vector<std::string> args {program};
	if (!getTitle ().empty ())
	{
		args.push_back ("--title");
		args.push_back (getTitle ());
	}
	std::string filter;
	// kdialog takes the filters as one argument with a line for each type, such as "Wave (*.wav)".
	for (const auto& e : orderedExtensions (*this))
		filter += (filter.empty () ? "" : "\n") + e.getDescription () + " (*." + e.getExtension () + ")";
	switch (getStyle ())
	{
		case kSelectFile:
			args.push_back ("--getopenfilename");
			if (getAllowMultiFileSelection ())
			{
				args.push_back ("--multiple");
				args.push_back ("--separate-output");
			}
			// The start folder is positional and the filter follows it, so "." fills the place
			// when no folder is set.
			args.push_back (getInitialDirectory ().empty () ? "." : getInitialDirectory ());
			args.push_back (filter);
			break;
		case kSelectSaveFile:
			args.push_back ("--getsavefilename");
			args.push_back (
				startPath (getInitialDirectory ().empty () ? "." : getInitialDirectory (), getDefaultSaveName ()));
			args.push_back (filter);
			break;
		case kSelectDirectory:
			args.push_back ("--getexistingdirectory");
			args.push_back (getInitialDirectory ().empty () ? "." : getInitialDirectory ());
			break;
	}
	return args;
}

std::vector<std::string> ExternalFileSelector::commandLine () const
{
	if (auto zenity = findOnPath ("zenity"); !zenity.empty ())
		return zenityArguments (zenity);
	if (auto kdialog = findOnPath ("kdialog"); !kdialog.empty ())
		return kdialogArguments (kdialog);
	return {};
}

bool ExternalFileSelector::runInternal ()
{
	auto* frame = getFrame ();
	runLoop = shared (frame ? frame->getRunLoop () : nullptr);
	const auto args = commandLine ();
	if (!runLoop || args.empty ())
	{
		if (args.empty ())
			std::fprintf (stderr, "editor: no file dialog program (zenity or kdialog) is installed\n");
		return false;
	}
	int fds[2];
	// Close-on-exec keeps the pipe out of other programs the host starts; a stray copy of the
	// write end would delay the end of the answer. The copy made by dup2 for the child's standard
	// output does not carry the flag.
	if (::pipe2 (fds, O_CLOEXEC) != 0)
		return false;
	std::vector<char*> argv;
	for (const auto& a : args)
		argv.push_back (const_cast<char*> (a.c_str ()));
	argv.push_back (nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init (&actions);
	posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
	posix_spawnattr_t attributes;
	posix_spawnattr_init (&attributes);
	// Its own process group, default signal handling and no blocked signals, whatever the host set.
	sigset_t none, all;
	sigemptyset (&none);
	sigfillset (&all);
	posix_spawnattr_setsigmask (&attributes, &none);
	posix_spawnattr_setsigdefault (&attributes, &all);
	// Group 0 makes the child the leader of a new group numbered like its pid, which is what lets
	// reapChild signal -pid.
	posix_spawnattr_setpgroup (&attributes, 0);
	posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
	pid_t pid = -1;
	const int failed = ::posix_spawn (&pid, argv[0], &actions, &attributes, argv.data (), environ);
	posix_spawn_file_actions_destroy (&actions);
	posix_spawnattr_destroy (&attributes);
	::close (fds[1]);
	if (failed != 0)
	{
		::close (fds[0]);
		std::fprintf (stderr, "editor: %s could not be started\n", argv[0]);
		return false;
	}
	child = pid;
	// The descriptor is then made non-blocking, because onReadable reads until nothing is left and
	// would otherwise stall the run loop.
	readFd = fds[0];
	::fcntl (readFd, F_SETFL, ::fcntl (readFd, F_GETFL) | O_NONBLOCK);
	output.clear ();
	if (!runLoop->addFd (readFd, [this] (int) { onReadable (); }))
	{
		::close (readFd);
		readFd = -1;
		reapChild (true);
		return false;
	}
	return true;
}

void ExternalFileSelector::onReadable ()
{
	// Keeps the selector alive to the end of this method, should finish lead to the release of its
	// last reference.
	SharedPointer<ExternalFileSelector> keep = shared (this);
	char buffer[4096];
	for (;;)
	{
		const auto n = ::read (readFd, buffer, sizeof (buffer));
		if (n > 0)
		{
			output.append (buffer, static_cast<size_t> (n));
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		// Nothing more for now: output keeps the partial answer until the run loop calls again.
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			return;
		break;
	}
	// End of the answer: the program is done.
	closePipe ();
	// A non-zero status, as from a cancelled dialog, leaves the paths empty, and finish still
	// runs.
	const int status = reapChild (false);
	std::vector<std::string> paths;
	// A host that reaps children itself hides the status: an answer then counts as given.
	if (status == 0 || (status == -1 && !output.empty ()))
	{
		std::stringstream lines (output);
		std::string line;
		while (std::getline (lines, line))
			if (!line.empty ())
				paths.push_back (line);
	}
	finish (std::move (paths));
}

void ExternalFileSelector::stopInternal ()
{
	closePipe ();
	if (child > 0)
		reapChild (true);
}

void ExternalFileSelector::closePipe ()
{
	if (readFd < 0)
		return;
	// The watch ends before the close, since the system may give the same number to the next
	// descriptor opened.
	if (runLoop)
		runLoop->removeFd (readFd);
	::close (readFd);
	readFd = -1;
}

// Returns the exit code, -2 when a signal ended the child, or -1 when there is no child or its
// status cannot be had.
int ExternalFileSelector::reapChild (bool kill)
{
	const pid_t pid = child;
	child = -1;
	if (pid <= 0)
		return -1;
	if (kill)
		::kill (-pid, SIGTERM);
	int status = 0;
	// Polls in steps of 5 ms, so a child that lingers holds this thread for about kExitWaitMs
	// before SIGKILL goes to its group.
	for (int waited = 0;; waited += 5)
	{
		const pid_t r = ::waitpid (pid, &status, WNOHANG);
		if (r == pid)
			return WIFEXITED (status) ? WEXITSTATUS (status) : -2;
		if (r < 0 && errno != EINTR)
			return -1;
		if (waited >= kExitWaitMs)
		{
			::kill (-pid, SIGKILL);
			::waitpid (pid, &status, 0);
			return -2;
		}
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	}
}

} // namespace vgui::X11
