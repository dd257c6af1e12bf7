/*
 * Keeps one process-wide text and mirrors it to the platform clipboard when one is set. A copy
 * writes both; a paste asks the platform first and stores its answer, so after a nullopt the last
 * known text is returned instead.
 */
#include "sdk/gui/frame/CClipboard.h"

namespace vgui {
namespace {

std::string& clipboardText ()
{
	static std::string text;
	return text;
}

IPlatformClipboard*& platformClipboard ()
{
	static IPlatformClipboard* platform = nullptr;
	return platform;
}

} // namespace

void CClipboard::setText (std::string text)
{
	if (auto* platform = platformClipboard ())
		platform->setText (text);
	clipboardText () = std::move (text);
}

std::string CClipboard::getText ()
{
	if (auto* platform = platformClipboard ())
		if (auto text = platform->getText ())
			clipboardText () = std::move (*text);
	return clipboardText ();
}

bool CClipboard::hasText ()
{
	return !getText ().empty ();
}

void CClipboard::setPlatformClipboard (IPlatformClipboard* platform)
{
	platformClipboard () = platform;
}

IPlatformClipboard* CClipboard::getPlatformClipboard ()
{
	return platformClipboard ();
}

} // namespace vgui
