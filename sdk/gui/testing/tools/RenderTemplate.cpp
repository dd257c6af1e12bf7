// render-template: builds one template of a UI description headless and writes its PNG.
//   render-template <description.json> <template> <out.png> [zoom]
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace vgui;

// Exits with 2 for a usage error, 1 when reading, parsing, building or writing fails, and 0 once
// the PNG is written.
int main (int argc, char** argv)
{
	if (argc < 4 || argc > 5)
	{
		std::fprintf (stderr, "usage: render-template <description.json> <template> <out.png> [zoom]\n");
		return 2;
	}
	std::ifstream in (argv[1], std::ios::binary);
	if (!in)
	{
		std::fprintf (stderr, "render-template: cannot read %s\n", argv[1]);
		return 1;
	}
	// The extra parentheses around the first iterator keep this line from being parsed as a
	// function declaration.
	const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	const double zoom = argc == 5 ? std::atof (argv[4]) : 1.;
	// atof gives 0 for text that is no number, and the negated test also turns away NaN, which
	// compares false with everything.
	if (!(zoom > 0.))
	{
		std::fprintf (stderr, "render-template: the zoom must be a positive number\n");
		return 2;
	}
	UIDescription description;
	if (!description.parse (text))
	{
		std::fprintf (stderr, "render-template: %s\n", description.getParseError ().c_str ());
		return 1;
	}
	auto* view = description.createView (argv[2], nullptr);
	if (!view)
	{
		std::fprintf (stderr, "render-template: %s\n", description.getCreateError ().c_str ());
		return 1;
	}
	const auto size = view->getViewSize ().getSize ();
	if (size.x <= 0. || size.y <= 0.)
	{
		// The view has not been handed to the harness yet, so this path must give up the reference
		// itself.
		view->forget ();
		std::fprintf (stderr, "render-template: template \"%s\" has no size\n", argv[2]);
		return 1;
	}
	vgui::testing::FrameHarness harness (size, zoom);
	harness.add (view);
	if (!harness.savePng (argv[3]))
	{
		std::fprintf (stderr, "render-template: cannot write %s\n", argv[3]);
		return 1;
	}
	return 0;
}
