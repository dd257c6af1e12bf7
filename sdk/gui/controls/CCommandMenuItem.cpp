/*
 * Passes validation and execution of a menu entry to its stored function when one is set,
 * otherwise to its target. With neither, validating does nothing and executing answers false.
 */
#include "sdk/gui/controls/CCommandMenuItem.h"

namespace vgui {

CCommandMenuItem::CCommandMenuItem (Desc desc)
	: CMenuItem (std::move (desc.title), desc.tag), commandCategory (std::move (desc.commandCategory)),
	  commandName (std::move (desc.commandName)), target (desc.target)
{}

CCommandMenuItem::~CCommandMenuItem () = default;

void CCommandMenuItem::setActions (Action selected, Action validateFn)
{
	selectedAction = std::move (selected);
	validateAction = std::move (validateFn);
}

void CCommandMenuItem::validate ()
{
	if (validateAction)
		validateAction (this);
	else if (target)
		target->validateCommandMenuItem (this);
}

bool CCommandMenuItem::execute ()
{
	// Holds the entry while the callback runs, as that may drop the last other reference to it.
	SharedPointer<CCommandMenuItem> keep = shared (this);
	if (selectedAction)
	{
		selectedAction (this);
		return true;
	}
	return target && target->onCommandMenuItemSelected (this);
}

} // namespace vgui
