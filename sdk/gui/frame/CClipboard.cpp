#include "sdk/gui/frame/CClipboard.h"

namespace vgui {
namespace {

std::string& clipboardText ()
{
	static std::string text;
	return text;
}

} // namespace

void CClipboard::setText (std::string text)
{
	clipboardText () = std::move (text);
}

std::string CClipboard::getText ()
{
	return clipboardText ();
}

bool CClipboard::hasText ()
{
	return !clipboardText ().empty ();
}

} // namespace vgui
