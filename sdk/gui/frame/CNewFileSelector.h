#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/views/IViewListener.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vgui {

class CFrame;

// One file type a selector offers: "PNG" for "png", say. The extension has no dot.
class CFileExtension
{
public:
	CFileExtension (std::string description, std::string extension, std::string mimeType = {})
		: description (std::move (description)), extension (std::move (extension)), mimeType (std::move (mimeType))
	{}

	const std::string& getDescription () const { return description; }
	const std::string& getExtension () const { return extension; }
	const std::string& getMimeType () const { return mimeType; }
	bool operator== (const CFileExtension& other) const = default;

private:
	std::string description;
	std::string extension;
	std::string mimeType;
};

// A dialog that asks for a file to open, a file to save or a folder, shown by the platform while
// the editor keeps running. It ends exactly once, with the chosen paths or none (cancelled): the
// callback of run(callback) is called, or the delegate of run(delegate) is notified with
// kSelectEndMessage. A selector whose frame closes first ends without telling anybody.
class CNewFileSelector : public CBaseObject, private ViewListenerAdapter
{
public:
	enum Style : int32_t
	{
		kSelectFile,
		kSelectSaveFile,
		kSelectDirectory
	};
	using CallbackFunc = std::function<void (CNewFileSelector* selector)>;

	// The message a delegate is notified with when the selector ended; compare the pointer.
	static IdStringPtr kSelectEndMessage;

	// A selector of the platform of the frame's window, or null (the frame is not open, or its
	// platform shows none). The caller owns the creation reference.
	static CNewFileSelector* create (CFrame* frame, Style style = kSelectFile);
	~CNewFileSelector () override;

	void setTitle (std::string text) { title = std::move (text); }
	const std::string& getTitle () const { return title; }
	void setInitialDirectory (std::string path) { initialDirectory = std::move (path); }
	const std::string& getInitialDirectory () const { return initialDirectory; }
	// The file name a save dialog proposes.
	void setDefaultSaveName (std::string name) { defaultSaveName = std::move (name); }
	const std::string& getDefaultSaveName () const { return defaultSaveName; }
	// The type shown first; it joins the list when it is not in it yet.
	void setDefaultExtension (const CFileExtension& extension);
	const CFileExtension* getDefaultExtension () const;
	void addFileExtension (const CFileExtension& extension);
	const std::vector<CFileExtension>& getFileExtensions () const { return extensions; }
	void setAllowMultiFileSelection (bool state) { multiple = state; }
	bool getAllowMultiFileSelection () const { return multiple; }
	Style getStyle () const { return style; }

	// Shows the dialog and answers at once. False when one of this selector runs already, or
	// when the platform could not show it: then the end comes at once, with no file.
	bool run (CallbackFunc callback);
	bool run (CBaseObject* delegate);
	// Closes a running dialog; it ends with no file.
	void cancel ();
	bool isRunning () const { return running; }
	// Whether this platform has a way to show the dialog at all (a selector that lacks the
	// program it shows itself through answers false, and its runs end at once with no file).
	virtual bool canShow () const { return true; }

	// The result of the last end.
	uint32_t getNumSelectedFiles () const { return static_cast<uint32_t> (selected.size ()); }
	// Null past the end.
	const char* getSelectedFile (uint32_t index) const;

protected:
	CNewFileSelector (CFrame* frame, Style style);

	// Starts the platform's dialog, which ends through finish (later, or from inside this call);
	// false when it could not start.
	virtual bool runInternal () = 0;
	// Stops the platform's dialog; no finish follows.
	virtual void stopInternal () = 0;
	// Ends the running dialog with the paths chosen (none: cancelled), telling the caller.
	void finish (std::vector<std::string> paths);

	CFrame* getFrame () const { return frame; }

private:
	bool start ();
	void detachFromFrame ();
	// IViewListener: the frame went away.
	void viewRemoved (CView* view) override;
	void viewWillDelete (CView* view) override;

	CFrame* frame;
	Style style;
	std::string title;
	std::string initialDirectory;
	std::string defaultSaveName;
	std::vector<CFileExtension> extensions;
	int32_t defaultExtension {-1};
	bool multiple {false};
	bool running {false};
	CallbackFunc callback;
	SharedPointer<CBaseObject> delegate;
	std::vector<std::string> selected;
};

} // namespace vgui
