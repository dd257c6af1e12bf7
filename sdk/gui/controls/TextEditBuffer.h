#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace vgui {

// The text of a single-line editor with its caret and selection, edited by whole code points:
// every position is a byte offset at the start of a UTF-8 sequence. The selection runs between
// the anchor and the caret.
class TextEditBuffer
{
public:
	// Sets the text (invalid bytes become U+FFFD, line breaks blanks) and puts the caret at its end.
	void setText (std::string_view text);
	const std::string& getText () const { return text; }

	size_t getCaret () const { return caret; }
	size_t getSelectionStart () const { return std::min (caret, anchor); }
	size_t getSelectionEnd () const { return std::max (caret, anchor); }
	bool hasSelection () const { return caret != anchor; }
	std::string getSelectedText () const;

	// Moves the caret to a byte offset, snapped back to the start of its code point; with extend
	// the anchor stays, so the selection grows or shrinks.
	void setCaret (size_t offset, bool extend = false);
	void selectAll ();
	// One code point to the left or right; without extend, a selection collapses to its edge.
	void moveLeft (bool extend = false);
	void moveRight (bool extend = false);
	void moveHome (bool extend = false);
	void moveEnd (bool extend = false);

	// Replaces the selection with the text (made single-line and valid).
	void insert (std::string_view inserted);
	// Removes the selection, else the code point before (backspace) or after (forward) the caret.
	// False when there was nothing to remove.
	bool backspace ();
	bool deleteForward ();

	// The byte offset of every caret position, from 0 to the text's size.
	template <typename Fn>
	void forEachBoundary (Fn&& fn) const
	{
		for (size_t offset = 0;; offset = next (offset))
		{
			fn (offset);
			if (offset >= text.size ())
				break;
		}
	}

private:
	size_t next (size_t offset) const;
	size_t previous (size_t offset) const;
	void removeSelection ();

	std::string text;
	size_t caret {0};
	size_t anchor {0};
};

} // namespace vgui
