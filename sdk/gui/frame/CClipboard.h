#pragma once

#include <optional>
#include <string>

namespace vgui {

// The system's text clipboard behind the toolkit's (the CLIPBOARD selection on X11).
class IPlatformClipboard
{
public:
	virtual ~IPlatformClipboard () = default;
	virtual void setText (const std::string& text) = 0;
	// The system clipboard's text; nullopt when it holds none or cannot be read.
	virtual std::optional<std::string> getText () = 0;
};

// The text clipboard the toolkit's editors share (user-interface thread). Inside the process it
// works on its own; with a platform clipboard set, copies go to the system too and pastes come
// from it.
class CClipboard
{
public:
	static void setText (std::string text);
	static std::string getText ();
	static bool hasText ();

	// The platform clipboard in use, or null (not owned).
	static void setPlatformClipboard (IPlatformClipboard* platform);
	static IPlatformClipboard* getPlatformClipboard ();
};

} // namespace vgui
