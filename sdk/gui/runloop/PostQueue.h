#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace vgui {

// Functions handed to the loop thread by any thread. An eventfd becomes readable while calls
// wait, so a loop that polls descriptors wakes up for them.
class PostQueue
{
public:
	PostQueue ();
	~PostQueue ();
	PostQueue (const PostQueue&) = delete;
	PostQueue& operator= (const PostQueue&) = delete;

	void post (std::function<void ()> fn);
	// Runs the waiting calls in the order they came, including calls posted meanwhile; answers
	// how many ran.
	size_t drain ();
	bool empty () const;
	// The descriptor to poll; -1 when the system refused an eventfd (drain still works).
	int getFd () const { return fd; }

private:
	mutable std::mutex mutex;
	std::vector<std::function<void ()>> calls;
	int fd {-1};
};

} // namespace vgui
