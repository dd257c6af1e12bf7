/*
 * Recognises JPEG and PNG data by its leading bytes and decodes JPEG into a cairo surface, one
 * scanline at a time through an RGB row buffer. A fatal libjpeg error jumps back into decodeJPEG,
 * which frees what it had built and returns null.
 */
#include "sdk/gui/cairo/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace vgui {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back out of the
// decoder. Only plain C objects live between setjmp and the jump.
struct ErrorManager
{
	// Must stay the first member: libjpeg hands back a pointer to this base, and onFatalError
	// casts it to the whole struct.
	jpeg_error_mgr base;
	std::jmp_buf jump;
};

void onFatalError (j_common_ptr info)
{
	std::longjmp (reinterpret_cast<ErrorManager*> (info->err)->jump, 1);
}

// Swallows the warnings and traces that libjpeg would otherwise print to stderr.
void onMessage (j_common_ptr, int) {}

} // namespace

bool looksLikeJPEG (const uint8_t* data, size_t size)
{
	return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool looksLikePNG (const uint8_t* data, size_t size)
{
	static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	return size >= 8 && std::memcmp (data, signature, 8) == 0;
}

cairo_surface_t* decodeJPEG (const uint8_t* data, size_t size)
{
	if (!data || !looksLikeJPEG (data, size))
		return nullptr;

	jpeg_decompress_struct info;
	ErrorManager errors;
	info.err = jpeg_std_error (&errors.base);
	errors.base.error_exit = onFatalError;
	errors.base.emit_message = onMessage;
	// Both change after setjmp; without volatile their values would be indeterminate after the
	// jump and the cleanup could not rely on them.
	cairo_surface_t* volatile surface = nullptr;
	JSAMPLE* volatile row = nullptr;

	if (setjmp (errors.jump))
	{
		jpeg_destroy_decompress (&info);
		delete[] row;
		if (surface)
			cairo_surface_destroy (surface);
		return nullptr;
	}

	jpeg_create_decompress (&info);
	jpeg_mem_src (&info, data, static_cast<unsigned long> (size));
	jpeg_read_header (&info, TRUE);
	// Set after the header, which fills in the defaults, and before the start, which applies them.
	// The row buffer and the loop below count on three bytes per pixel.
	info.out_color_space = JCS_RGB;
	jpeg_start_decompress (&info);

	const int width = static_cast<int> (info.output_width);
	const int height = static_cast<int> (info.output_height);
	surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
	// A surface that could not be created takes the same cleanup path as a decoder error.
	if (cairo_surface_status (surface) != CAIRO_STATUS_SUCCESS)
		longjmp (errors.jump, 1);
	row = new JSAMPLE[static_cast<size_t> (width) * 3];
	unsigned char* pixels = cairo_image_surface_get_data (surface);
	const int stride = cairo_image_surface_get_stride (surface);
	while (info.output_scanline < info.output_height)
	{
		JSAMPROW rows[1] = {row};
		const int y = static_cast<int> (info.output_scanline);
		jpeg_read_scanlines (&info, rows, 1);
		auto* out = reinterpret_cast<uint32_t*> (pixels + y * stride);
		// Packs each pixel as a native-endian word: red 0x12, green 0x34, blue 0x56 becomes
		// 0xFF123456. With full alpha, cairo's premultiplied form equals the plain colour.
		for (int x = 0; x < width; ++x)
			out[x] = 0xFF000000u | (uint32_t (row[x * 3]) << 16) | (uint32_t (row[x * 3 + 1]) << 8) | row[x * 3 + 2];
	}
	jpeg_finish_decompress (&info);
	jpeg_destroy_decompress (&info);
	delete[] row;
	// The pixels were written behind cairo's back, so it must be told before it uses the surface.
	// The caller owns the returned reference.
	cairo_surface_mark_dirty (surface);
	return surface;
}

} // namespace vgui
