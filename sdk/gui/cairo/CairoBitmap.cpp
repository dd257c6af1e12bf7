/*
 * Keeps images as cairo surfaces, loads them from PNG or JPEG data and writes them back as PNG.
 * Loaded surfaces pass through adopt, which brings them to ARGB32. A PNG can also stay encoded,
 * with its size read from the header, until getSurface decodes it and releases the encoded bytes.
 * Scaled copies are cached in order of use and must be dropped when pixels change, which pixel
 * access does at both its start and its end.
 */
#include "sdk/gui/cairo/CairoBitmap.h"

#include "sdk/gui/cairo/JpegDecoder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <cstring>

namespace vgui {
namespace {

// Scaled renditions go when the access is taken and when it ends: the pixels may change meanwhile.
class CairoPixelAccess : public IPlatformBitmapPixelAccess
{
public:
	// Asking for the surface decodes a PNG still kept encoded. The extra reference keeps the
	// pixels alive for as long as the access exists.
	explicit CairoPixelAccess (CairoBitmap* b) : bitmap (b), surface (cairo_surface_reference (b->getSurface ()))
	{
		bitmap->dropRenditions ();
		// Cairo must finish pending drawing before the pixels are touched directly.
		cairo_surface_flush (surface);
	}
	~CairoPixelAccess () override
	{
		// Tells cairo that the memory changed behind its back, so it discards anything it cached
		// from the old pixels. This has to precede giving up the reference.
		cairo_surface_mark_dirty (surface);
		cairo_surface_destroy (surface);
		bitmap->dropRenditions ();
	}
	uint8_t* getAddress () const override { return cairo_image_surface_get_data (surface); }
	uint32_t getBytesPerRow () const override
	{
		return static_cast<uint32_t> (cairo_image_surface_get_stride (surface));
	}
	PixelFormat getPixelFormat () const override { return kBGRA; }

private:
	SharedPointer<CairoBitmap> bitmap;
	cairo_surface_t* surface;
};

// Cursor over bytes it does not own; position never exceeds size, so the subtraction in
// readFromMemory cannot wrap.
struct MemoryReader
{
	const uint8_t* data;
	size_t size;
	size_t position;
};

// Delivers the full length or fails without copying, so a truncated PNG ends in a cairo error
// status.
cairo_status_t readFromMemory (void* closure, unsigned char* out, unsigned int length)
{
	auto* reader = static_cast<MemoryReader*> (closure);
	if (reader->size - reader->position < length)
		return CAIRO_STATUS_READ_ERROR;
	std::memcpy (out, reader->data + reader->position, length);
	reader->position += length;
	return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeToVector (void* closure, const unsigned char* data, unsigned int length)
{
	auto* out = static_cast<std::vector<uint8_t>*> (closure);
	out->insert (out->end (), data, data + length);
	return CAIRO_STATUS_SUCCESS;
}

} // namespace

// A null surface is allowed and marks a bitmap that is still encoded.
CairoBitmap::CairoBitmap (cairo_surface_t* surface) : surface (surface) {}

CairoBitmap::~CairoBitmap ()
{
	dropRenditions ();
	cairo_surface_destroy (surface);
}

// The bitmap keeps ownership of the surface it returns. A later call with new factors may evict
// it, so a caller that holds on to it needs its own reference.
cairo_surface_t* CairoBitmap::getScaledRendition (double scaleX, double scaleY)
{
	// Written as negations so that NaN is refused along with zero and negative factors.
	if (!(scaleX > 0.) || !(scaleY > 0.))
		return nullptr;
	auto found = std::find_if (renditions.begin (), renditions.end (),
							   [&] (const Rendition& r) { return r.scaleX == scaleX && r.scaleY == scaleY; });
	if (found != renditions.end ())
	{
		// Moves the hit to the back as the most recent: A B C with a hit on A becomes B C A.
		std::rotate (found, found + 1, renditions.end ());
		return renditions.back ().surface;
	}
	const auto size = getSize ();
	// Rounding up keeps a partly covered last pixel: 101 pixels at 0.5 need 51, not 50.
	const int width = static_cast<int> (std::ceil (size.x * scaleX));
	const int height = static_cast<int> (std::ceil (size.y * scaleY));
	auto* scaled = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status (scaled) != CAIRO_STATUS_SUCCESS)
	{
		// Cairo reports failure through an error surface rather than null, and that surface is
		// released like any other.
		cairo_surface_destroy (scaled);
		return nullptr;
	}
	cairo_t* cr = cairo_create (scaled);
	cairo_scale (cr, scaleX, scaleY);
	cairo_set_source_surface (cr, getSurface (), 0., 0.);
	cairo_pattern_set_filter (cairo_get_source (cr), CAIRO_FILTER_GOOD);
	// Without padding, samples beyond the border would blend in transparency and fade the edges.
	cairo_pattern_set_extend (cairo_get_source (cr), CAIRO_EXTEND_PAD);
	cairo_set_operator (cr, CAIRO_OPERATOR_SOURCE);
	cairo_paint (cr);
	cairo_destroy (cr);
	cairo_surface_flush (scaled);
	// The front entry is the least recently used, so it makes room before the new one is added.
	if (renditions.size () >= kMaxRenditions)
	{
		cairo_surface_destroy (renditions.front ().surface);
		renditions.erase (renditions.begin ());
	}
	renditions.push_back ({scaleX, scaleY, scaled});
	return scaled;
}

void CairoBitmap::dropRenditions ()
{
	for (auto& r : renditions)
		cairo_surface_destroy (r.surface);
	renditions.clear ();
}

SharedPointer<CairoBitmap> CairoBitmap::create (int width, int height)
{
	if (width <= 0 || height <= 0)
		return nullptr;
	auto* s = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status (s) != CAIRO_STATUS_SUCCESS)
	{
		cairo_surface_destroy (s);
		return nullptr;
	}
	return owned (new CairoBitmap (s));
}

// Takes over the reference to loaded on every path: it is kept in the new bitmap or destroyed.
SharedPointer<CairoBitmap> CairoBitmap::adopt (cairo_surface_t* loaded)
{
	if (cairo_surface_status (loaded) != CAIRO_STATUS_SUCCESS)
	{
		cairo_surface_destroy (loaded);
		return nullptr;
	}
	if (cairo_image_surface_get_format (loaded) == CAIRO_FORMAT_ARGB32)
		return owned (new CairoBitmap (loaded));
	// Opaque or grey PNGs come in other formats: copy them into ARGB32 so every bitmap has
	// the same pixel layout.
	auto result = create (cairo_image_surface_get_width (loaded), cairo_image_surface_get_height (loaded));
	// If the copy could not be created, result stays null, and loaded is still released below.
	if (result)
	{
		cairo_t* cr = cairo_create (result->surface);
		cairo_set_source_surface (cr, loaded, 0, 0);
		cairo_set_operator (cr, CAIRO_OPERATOR_SOURCE);
		cairo_paint (cr);
		cairo_destroy (cr);
		cairo_surface_flush (result->surface);
	}
	cairo_surface_destroy (loaded);
	return result;
}

SharedPointer<CairoBitmap> CairoBitmap::createFromFile (const std::string& path)
{
	std::ifstream in (path, std::ios::binary);
	if (!in)
		return nullptr;
	// The extra parentheses stop this from being parsed as a function declaration. An empty file
	// yields size 0, which createFromMemory refuses.
	const std::vector<uint8_t> data ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	return createFromMemory (data.data (), data.size ());
}

SharedPointer<CairoBitmap> CairoBitmap::createFromMemory (const void* data, size_t size)
{
	const auto* bytes = static_cast<const uint8_t*> (data);
	if (!bytes || size == 0)
		return nullptr;
	if (looksLikePNG (bytes, size))
	{
		// The reader can live on the stack because cairo reads the stream before the call returns.
		MemoryReader reader {bytes, size, 0};
		return adopt (cairo_image_surface_create_from_png_stream (readFromMemory, &reader));
	}
	if (looksLikeJPEG (bytes, size))
	{
		cairo_surface_t* surface = decodeJPEG (bytes, size);
		return surface ? adopt (surface) : nullptr;
	}
	return nullptr;
}

SharedPointer<CairoBitmap> CairoBitmap::createFromPNGWhenUsed (std::vector<uint8_t> png)
{
	// 24 bytes cover the 8-byte signature, the length and type of the first chunk, and the width
	// and height at offsets 16 and 20.
	if (png.size () < 24 || !looksLikePNG (png.data (), png.size ()) || std::memcmp (png.data () + 12, "IHDR", 4) != 0)
		return nullptr;
	const auto bigEndian = [&] (size_t at) {
		// PNG stores numbers with the highest byte first: 00 00 01 2C reads as 300.
		return (uint32_t {png[at]} << 24) | (uint32_t {png[at + 1]} << 16) | (uint32_t {png[at + 2]} << 8) |
			   uint32_t {png[at + 3]};
	};
	// The chunks (length, type, data, check) must fill the file and end with IEND: a cut file is
	// refused here, as a decode would refuse it.
	size_t at = 8;
	bool ended = false;
	// Since at never passes the end, the subtraction cannot wrap. 12 is the size of a chunk
	// without data: length, type and check.
	while (!ended && png.size () - at >= 12)
	{
		const uint64_t length = bigEndian (at);
		ended = std::memcmp (png.data () + at + 4, "IEND", 4) == 0;
		// Compares with what remains instead of adding to at first, so a huge length cannot carry
		// at past the end.
		if (length > png.size () - at - 12)
			return nullptr;
		at += 12 + length;
	}
	// Bytes after IEND are refused as well as a missing IEND.
	if (!ended || at != png.size ())
		return nullptr;
	const uint32_t width = bigEndian (16);
	const uint32_t height = bigEndian (20);
	// Cairo's image surfaces hold at most 32767 pixels a side.
	if (width == 0 || height == 0 || width > 32767 || height > 32767)
		return nullptr;
	auto bitmap = owned (new CairoBitmap (nullptr));
	bitmap->encoded = std::move (png);
	bitmap->encodedSize = CPoint (width, height);
	return bitmap;
}

// Const for callers, though the first call on an encoded bitmap fills the mutable surface.
cairo_surface_t* CairoBitmap::getSurface () const
{
	if (surface)
		return surface;
	const int width = static_cast<int> (encodedSize.x);
	const int height = static_cast<int> (encodedSize.y);
	// The decoded size must match the header, because getSize has already reported that size to
	// callers. The swap takes the surface and leaves null in the temporary bitmap, whose
	// destructor then has nothing of ours to release.
	if (auto decoded = createFromMemory (encoded.data (), encoded.size ());
		decoded && cairo_image_surface_get_width (decoded->surface) == width &&
		cairo_image_surface_get_height (decoded->surface) == height)
		std::swap (surface, decoded->surface);
	else
		surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, std::max (width, 1), std::max (height, 1));
	// Swapping with an empty vector frees the memory, whereas clear would keep the capacity.
	std::vector<uint8_t> ().swap (encoded);
	return surface;
}

// True means this call did the decoding; a bitmap that already has its surface answers false.
bool CairoBitmap::decodeNow ()
{
	if (surface)
		return false;
	getSurface ();
	return true;
}

// Answers from the header while encoded, so asking for the size does not trigger a decode.
CPoint CairoBitmap::getSize () const
{
	if (!surface)
		return encodedSize;
	return {static_cast<double> (cairo_image_surface_get_width (surface)),
			static_cast<double> (cairo_image_surface_get_height (surface))};
}

SharedPointer<IPlatformBitmapPixelAccess> CairoBitmap::lockPixels ()
{
	return owned<IPlatformBitmapPixelAccess> (new CairoPixelAccess (this));
}

std::vector<uint8_t> CairoBitmap::toPNG () const
{
	std::vector<uint8_t> out;
	cairo_surface_t* pixels = getSurface ();
	cairo_surface_flush (pixels);
	// A failed write may have delivered some bytes already; they are discarded so that failure
	// reads as an empty result.
	if (cairo_surface_write_to_png_stream (pixels, writeToVector, &out) != CAIRO_STATUS_SUCCESS)
		out.clear ();
	return out;
}

} // namespace vgui
