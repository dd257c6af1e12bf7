// norva2-render: builds one template of a UI description headless with the product's view classes
// and the default skin's bitmaps (drawn in code), and writes its PNG. Every name the description
// uses must resolve: an unknown class, attribute, colour, font, bitmap or tag fails the render.
//   norva2-render <description.json> <template> <out.png> [zoom]
#include "resources/skin/SkinArt.h"
#include "resources/tools/RenderPageController.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionLint.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace vgui;

namespace {

// A bitmap node's "path" names a piece of the skin art by its file name ("hover_light.png").
SharedPointer<CBitmap> drawSkinBitmap(const UIAttributes& node)
{
    const auto* path = node.getAttributeValue("path");
    if (!path)
        return nullptr;
    for (const auto& piece : skinArtPieces()) {
        if (*path != std::string(piece.name) + ".png")
            continue;
        auto bitmap = renderSkinArt(piece, kSkinScaleFactors[0]);
        for (const int scale : kSkinScaleFactors)
            if (scale != kSkinScaleFactors[0])
                if (auto sharper = renderSkinArt(piece, scale); bitmap && sharper)
                    bitmap->addBitmap(shared(sharper->getPlatformBitmap()));
        return bitmap;
    }
    return nullptr;
}

// The lint's problems that name something the description does not resolve.
std::vector<std::string> unresolvedNames(const UIDescription& description)
{
    std::vector<std::string> problems;
    for (auto& problem : lintUIDescription(description))
        if (problem.rfind("unknown ", 0) == 0)
            problems.push_back(std::move(problem));
    for (auto& problem : lintNorvaViewListeners(description))
        problems.push_back(std::move(problem));
    return problems;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: norva2-render <description.json> <template> <out.png> [zoom]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "norva2-render: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double zoom = argc == 5 ? std::atof(argv[4]) : 1.;
    if (!(zoom > 0.)) {
        std::fprintf(stderr, "norva2-render: the zoom must be a positive number\n");
        return 2;
    }
    registerNorvaViewCreators();
    UIDescription description;
    std::vector<std::string> missingBitmaps;
    description.setBitmapCreator([&](const std::string& name, const UIAttributes& node) {
        auto bitmap = drawSkinBitmap(node);
        if (!bitmap)
            missingBitmaps.push_back(name);
        return bitmap;
    });
    if (!description.parse(text)) {
        std::fprintf(stderr, "norva2-render: %s\n", description.getParseError().c_str());
        return 1;
    }
    const auto problems = unresolvedNames(description);
    for (const auto& problem : problems)
        std::fprintf(stderr, "norva2-render: %s\n", problem.c_str());
    if (!problems.empty())
        return 1;

    RenderPageController controller(description);
    auto* view = description.createView(argv[2], &controller);
    if (!view) {
        std::fprintf(stderr, "norva2-render: %s\n", description.getCreateError().c_str());
        return 1;
    }
    for (const auto& name : missingBitmaps)
        std::fprintf(stderr, "norva2-render: bitmap \"%s\" is not in the skin\n", name.c_str());
    const auto size = view->getViewSize().getSize();
    if (!missingBitmaps.empty() || size.x <= 0. || size.y <= 0.) {
        if (missingBitmaps.empty())
            std::fprintf(stderr, "norva2-render: template \"%s\" has no size\n", argv[2]);
        view->forget();
        return 1;
    }
    vgui::testing::FrameHarness harness(size, zoom);
    harness.add(view);
    if (!harness.savePng(argv[3])) {
        std::fprintf(stderr, "norva2-render: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
