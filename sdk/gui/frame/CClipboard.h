#pragma once

#include <string>

namespace vgui {

// The text clipboard the toolkit's editors share inside the process (user-interface thread).
class CClipboard
{
public:
	static void setText (std::string text);
	static std::string getText ();
	static bool hasText ();
};

} // namespace vgui
