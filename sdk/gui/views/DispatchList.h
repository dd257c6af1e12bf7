#pragma once

#include <algorithm>
#include <vector>

namespace vgui {

// A list of listeners that may be added and removed while it is being walked: removed entries
// are skipped at once and compacted after the outermost walk.
template <typename T>
class DispatchList
{
public:
	void add (T* item)
	{
		if (item && std::find (items.begin (), items.end (), item) == items.end ())
			items.push_back (item);
	}

	void remove (T* item)
	{
		auto it = std::find (items.begin (), items.end (), item);
		if (it == items.end ())
			return;
		if (depth > 0)
		{
			*it = nullptr;
			needsCompaction = true;
		}
		else
			items.erase (it);
	}

	bool empty () const
	{
		return std::none_of (items.begin (), items.end (), [] (T* t) { return t != nullptr; });
	}

	// Calls fn for each listener in the order they were added; entries added during the walk are
	// not visited by it.
	template <typename Fn>
	void forEach (Fn&& fn)
	{
		++depth;
		auto count = items.size ();
		for (size_t i = 0; i < count && i < items.size (); ++i)
			if (auto* item = items[i])
				fn (item);
		endWalk ();
	}

	// Like forEach, stopping when fn answers true; answers whether one did.
	template <typename Fn>
	bool anyOf (Fn&& fn)
	{
		++depth;
		bool result = false;
		auto count = items.size ();
		for (size_t i = 0; i < count && i < items.size () && !result; ++i)
			if (auto* item = items[i])
				result = fn (item);
		endWalk ();
		return result;
	}

private:
	void endWalk ()
	{
		if (--depth == 0 && needsCompaction)
		{
			items.erase (std::remove (items.begin (), items.end (), nullptr), items.end ());
			needsCompaction = false;
		}
	}

	std::vector<T*> items;
	int depth {0};
	bool needsCompaction {false};
};

} // namespace vgui
