/*
 * Runs a file dialog without blocking and hands its result to a callback or a delegate. Both run
 * overloads store their receiver and go through start, which asks the platform's runInternal to
 * show the dialog. The end arrives in finish, be it from the platform, from cancel or from a
 * failed start. The running flag gates these paths, so a second end is dropped. The selector
 * listens to its frame, whose removal ends a run silently.
 */
#include "sdk/gui/frame/CNewFileSelector.h"

#include "sdk/gui/frame/CFrame.h"

#include <algorithm>

namespace vgui {

IdStringPtr CNewFileSelector::kSelectEndMessage = "CNewFileSelector Select End Message";

CNewFileSelector* CNewFileSelector::create (CFrame* frame, Style style)
{
	if (!frame || !frame->getPlatformFrame ())
		return nullptr;
	return frame->getPlatformFrame ()->createFileSelector (frame, static_cast<int32_t> (style));
}

CNewFileSelector::CNewFileSelector (CFrame* frame, Style style) : frame (frame), style (style)
{
	// Watched from the start, so that a frame closed before or during a run is never touched.
	if (frame)
		frame->registerViewListener (this);
}

CNewFileSelector::~CNewFileSelector ()
{
	detachFromFrame ();
}

void CNewFileSelector::setDefaultExtension (const CFileExtension& extension)
{
	// Equality covers description, extension and MIME type, so "png" under another description is
	// a separate entry.
	auto it = std::find (extensions.begin (), extensions.end (), extension);
	if (it == extensions.end ())
	{
		extensions.push_back (extension);
		it = extensions.end () - 1;
	}
	// Kept as an index because growing the vector can move its entries.
	defaultExtension = static_cast<int32_t> (it - extensions.begin ());
}

const CFileExtension* CNewFileSelector::getDefaultExtension () const
{
	return defaultExtension >= 0 ? &extensions[static_cast<size_t> (defaultExtension)] : nullptr;
}

void CNewFileSelector::addFileExtension (const CFileExtension& extension)
{
	if (std::find (extensions.begin (), extensions.end (), extension) == extensions.end ())
		extensions.push_back (extension);
}

const char* CNewFileSelector::getSelectedFile (uint32_t index) const
{
	return index < selected.size () ? selected[index].c_str () : nullptr;
}

bool CNewFileSelector::run (CallbackFunc newCallback)
{
	if (running)
		return false;
	callback = std::move (newCallback);
	delegate = nullptr;
	return start ();
}

bool CNewFileSelector::run (CBaseObject* newDelegate)
{
	if (running)
		return false;
	callback = nullptr;
	delegate = shared (newDelegate);
	return start ();
}

bool CNewFileSelector::start ()
{
	// The end may drop the last outside reference while running is still to be read below.
	SharedPointer<CNewFileSelector> keep = shared (this);
	selected.clear ();
	running = true;
	if (frame && runInternal ())
		return true;
	// Not shown (or already ended inside runInternal): the end comes at once.
	if (running)
		finish ({});
	return false;
}

void CNewFileSelector::cancel ()
{
	if (!running)
		return;
	stopInternal ();
	finish ({});
}

void CNewFileSelector::finish (std::vector<std::string> paths)
{
	if (!running)
		return;
	SharedPointer<CNewFileSelector> keep = shared (this);
	running = false;
	selected = std::move (paths);
	// The receivers move to locals and the state is reset before the call, so the callback can
	// start a new run on this selector.
	auto endCallback = std::move (callback);
	auto endDelegate = std::move (delegate);
	callback = nullptr;
	delegate = nullptr;
	if (endCallback)
		endCallback (this);
	else if (endDelegate)
		endDelegate->notify (this, kSelectEndMessage);
}

void CNewFileSelector::detachFromFrame ()
{
	if (frame)
		frame->unregisterViewListener (this);
	frame = nullptr;
}

void CNewFileSelector::viewRemoved (CView* view)
{
	viewWillDelete (view);
}

void CNewFileSelector::viewWillDelete (CView*)
{
	// The frame closes: the dialog goes and nobody is called back into released views.
	SharedPointer<CNewFileSelector> keep = shared (this);
	detachFromFrame ();
	if (!running)
		return;
	// Cleared before stopInternal, so that a finish made from inside it returns at once.
	running = false;
	callback = nullptr;
	delegate = nullptr;
	stopInternal ();
}

} // namespace vgui
