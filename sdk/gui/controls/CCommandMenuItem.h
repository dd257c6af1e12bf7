#pragma once

#include "sdk/gui/controls/COptionMenu.h"

#include <functional>
#include <string>

namespace vgui {

class CCommandMenuItem;

// The object a command entry of a menu is for: asked to validate the entry each time its menu
// opens (it may enable, disable, check or rename it), and told when the entry was chosen. Both
// answer whether the target dealt with the entry.
class ICommandMenuItemTarget
{
public:
	virtual ~ICommandMenuItemTarget () = default;
	virtual bool validateCommandMenuItem (CCommandMenuItem* item) = 0;
	virtual bool onCommandMenuItemSelected (CCommandMenuItem* item) = 0;
};

// A command target that deals with nothing, for subclasses to override what they need.
class CommandMenuItemTargetAdapter : public ICommandMenuItemTarget
{
public:
	bool validateCommandMenuItem (CCommandMenuItem*) override { return false; }
	bool onCommandMenuItemSelected (CCommandMenuItem*) override { return false; }
};

// A menu entry that stands for a command, named by a category and a command name (the category
// "Zoom" with the tag indexing the allowed zoom factors, for example). Its menu validates it
// before every opening and executes it when it is chosen; functions set with setActions come
// before the target.
class CCommandMenuItem : public CMenuItem
{
public:
	using Action = std::function<void (CCommandMenuItem* item)>;

	struct Desc
	{
		std::string title;
		int32_t tag {-1};
		// Not owned: it must outlive the menus that hold the entry, or be taken away first.
		ICommandMenuItemTarget* target {nullptr};
		std::string commandCategory;
		std::string commandName;
	};

	explicit CCommandMenuItem (Desc desc);
	~CCommandMenuItem () override;

	void setCommandCategory (std::string category) { commandCategory = std::move (category); }
	const std::string& getCommandCategory () const { return commandCategory; }
	bool isCommandCategory (const std::string& category) const { return commandCategory == category; }
	void setCommandName (std::string name) { commandName = std::move (name); }
	const std::string& getCommandName () const { return commandName; }
	bool isCommandName (const std::string& name) const { return commandName == name; }

	void setItemTarget (ICommandMenuItemTarget* newTarget) { target = newTarget; }
	ICommandMenuItemTarget* getItemTarget () const { return target; }

	// selected runs instead of the target's onCommandMenuItemSelected, validate instead of its
	// validateCommandMenuItem; either may be empty.
	void setActions (Action selected, Action validate = {});

	// Asks the validate function, else the target, to bring the entry up to date.
	void validate ();
	// Runs the selected function, else tells the target; false when nobody took the command.
	bool execute ();

private:
	std::string commandCategory;
	std::string commandName;
	ICommandMenuItemTarget* target;
	Action selectedAction;
	Action validateAction;
};

} // namespace vgui
