/*
 * Edits a single line of UTF-8 text by moving a caret and an anchor over code point boundaries.
 * setText() and insert() pass their input through singleLine(), so next() can step by sequence
 * lengths, and the left, right, home and end moves finish in setCaret(), which snaps. Insertions
 * and deletions go through removeSelection(), which brings caret and anchor together.
 */
#include "sdk/gui/controls/TextEditBuffer.h"

#include "sdk/gui/base/UTF8.h"

#include <algorithm>

namespace vgui {
namespace {

std::string singleLine (std::string_view text)
{
	auto valid = utf8::makeValid (text);
	// Each match becomes one blank of one byte, so a CR LF pair leaves two.
	std::replace_if (
		valid.begin (), valid.end (), [] (char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
	return valid;
}

} // namespace

void TextEditBuffer::setText (std::string_view newText)
{
	text = singleLine (newText);
	caret = anchor = text.size ();
}

std::string TextEditBuffer::getSelectedText () const
{
	return text.substr (getSelectionStart (), getSelectionEnd () - getSelectionStart ());
}

size_t TextEditBuffer::next (size_t offset) const
{
	if (offset >= text.size ())
		return text.size ();
	return std::min (text.size (), offset + utf8::sequenceLength (static_cast<unsigned char> (text[offset])));
}

// Walks from the start, as next() only goes forwards; in "aéb" offset 3 gives 1. The cost grows
// with the offset.
size_t TextEditBuffer::previous (size_t offset) const
{
	size_t result = 0;
	for (size_t o = 0; o < offset && o < text.size (); o = next (o))
		result = o;
	return result;
}

void TextEditBuffer::setCaret (size_t offset, bool extend)
{
	offset = std::min (offset, text.size ());
	// Snap to the start of the code point the offset falls in.
	size_t snapped = 0;
	for (size_t o = 0; o <= offset; o = next (o))
	{
		snapped = o;
		// next() stays put at the end, so without this exit an offset equal to the size would loop
		// forever.
		if (o >= text.size ())
			break;
	}
	caret = snapped;
	if (!extend)
		anchor = caret;
}

void TextEditBuffer::selectAll ()
{
	anchor = 0;
	caret = text.size ();
}

void TextEditBuffer::moveLeft (bool extend)
{
	if (hasSelection () && !extend)
		setCaret (getSelectionStart ());
	else
		setCaret (previous (caret), extend);
}

void TextEditBuffer::moveRight (bool extend)
{
	if (hasSelection () && !extend)
		setCaret (getSelectionEnd ());
	else
		setCaret (next (caret), extend);
}

void TextEditBuffer::moveHome (bool extend)
{
	setCaret (0, extend);
}

void TextEditBuffer::moveEnd (bool extend)
{
	setCaret (text.size (), extend);
}

void TextEditBuffer::removeSelection ()
{
	const auto start = getSelectionStart ();
	text.erase (start, getSelectionEnd () - start);
	caret = anchor = start;
}

void TextEditBuffer::insert (std::string_view inserted)
{
	removeSelection ();
	const auto clean = singleLine (inserted);
	text.insert (caret, clean);
	caret = anchor = caret + clean.size ();
}

bool TextEditBuffer::backspace ()
{
	if (hasSelection ())
	{
		removeSelection ();
		return true;
	}
	if (caret == 0)
		return false;
	// Selects the code point before the caret, so that removeSelection() can delete it like a real
	// selection.
	anchor = previous (caret);
	removeSelection ();
	return true;
}

bool TextEditBuffer::deleteForward ()
{
	if (hasSelection ())
	{
		removeSelection ();
		return true;
	}
	if (caret >= text.size ())
		return false;
	anchor = next (caret);
	removeSelection ();
	return true;
}

} // namespace vgui
