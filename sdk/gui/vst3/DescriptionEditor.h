#pragma once

#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/vst3/VSTGUIEditor.h"

#include <optional>
#include <string>

namespace vgui {

// A VST3 view whose frame shows one template of a UI description at the editor's zoom. Before it
// opens, it reports the template's "size" to the host.
class DescriptionEditor : public VSTGUIEditor
{
public:
	DescriptionEditor (void* controller, SharedPointer<UIDescription> description, std::string templateName);

	const std::string& getTemplateName () const { return templateName; }
	// The template the next open shows.
	void setTemplateName (std::string name) { templateName = std::move (name); }
	UIDescription* getDescription () const { return description; }

	// "width, height" as whole numbers read like strtol does; nullopt for a text without a comma.
	static std::optional<CPoint> parseSizeString (const std::string& text);

protected:
	bool open (void* parent, PlatformType type, IPlatformFrameConfig* config) override;
	void close () override {}
	// The controller of the template's views (null: the views are built without one).
	virtual IController* getViewController () { return nullptr; }

private:
	SharedPointer<UIDescription> description;
	std::string templateName;
};

} // namespace vgui
