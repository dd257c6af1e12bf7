/*
 * Unpacks a zstd frame into one process-wide string and hands out views of it. The first
 * successful call fills the string under the mutex; while it is filled, later calls return it
 * without looking at their arguments.
 */
#include "sdk/gui/uidesc/CompressedDescription.h"

#include <zstd.h>

#include <mutex>
#include <string>

namespace vgui {
namespace {

struct SharedText
{
	std::mutex mutex;
	std::string text;
	size_t decompressions {0};
};

SharedText& shared ()
{
	static SharedText instance;
	return instance;
}

} // namespace

std::string_view CompressedDescription::text (const void* frame, size_t frameSize)
{
	auto& s = shared ();
	std::lock_guard<std::mutex> lock (s.mutex);
	if (!s.text.empty () || !frame || frameSize == 0)
		return s.text;
	const auto content = ZSTD_getFrameContentSize (frame, frameSize);
	// An unknown size may pass, because the buffer of kMaxSize bytes makes ZSTD_decompress fail on
	// anything larger.
	if (content == ZSTD_CONTENTSIZE_ERROR || (content != ZSTD_CONTENTSIZE_UNKNOWN && content > kMaxSize))
		return s.text;
	std::string buffer (kMaxSize, '\0');
	const size_t produced = ZSTD_decompress (buffer.data (), buffer.size (), frame, frameSize);
	if (ZSTD_isError (produced))
		return s.text;
	buffer.resize (produced);
	buffer.shrink_to_fit ();
	s.text = std::move (buffer);
	++s.decompressions;
	return s.text;
}

size_t CompressedDescription::decompressions ()
{
	std::lock_guard<std::mutex> lock (shared ().mutex);
	return shared ().decompressions;
}

// Views handed out earlier point into this string and must not be used after it is cleared.
void CompressedDescription::resetForTesting ()
{
	std::lock_guard<std::mutex> lock (shared ().mutex);
	shared ().text.clear ();
}

} // namespace vgui
