/*
 * Keeps one process-wide table from class names to view creators and builds views through it.
 * Creating a view takes the creator of the "class" attribute, then follows the base names so that
 * each class in turn applies its attributes. The table is locked only while it is searched or
 * changed, so creators run without the lock and can call the factory themselves.
 */
#include "sdk/gui/uidesc/UIViewFactory.h"

#include "sdk/gui/uidesc/StandardViewCreators.h"
#include "sdk/gui/views/CView.h"

#include <map>
#include <mutex>

namespace vgui {
namespace {

struct Registry
{
	std::mutex mutex;
	// The transparent std::less<> lets find take a string_view without building a string.
	std::map<std::string, const IViewCreator*, std::less<>> creators;
};

Registry& registry ()
{
	// Built once on first use and never deleted, so it remains usable while other static objects
	// are being destroyed.
	static Registry* instance = [] {
		auto* r = new Registry;
		for (const auto* creator : standardViewCreators ())
			r->creators[creator->getViewName ()] = creator;
		return r;
	}();
	return *instance;
}

} // namespace

void UIViewFactory::registerViewCreator (const IViewCreator& creator)
{
	auto& r = registry ();
	std::lock_guard<std::mutex> lock (r.mutex);
	// A second creator of the same name replaces the first, including one of the toolkit's own.
	r.creators[creator.getViewName ()] = &creator;
}

void UIViewFactory::unregisterViewCreator (const IViewCreator& creator)
{
	auto& r = registry ();
	std::lock_guard<std::mutex> lock (r.mutex);
	auto it = r.creators.find (creator.getViewName ());
	// The entry goes only if it still points to this creator; one registered later under the same
	// name stays.
	if (it != r.creators.end () && it->second == &creator)
		r.creators.erase (it);
}

const IViewCreator* UIViewFactory::getViewCreator (std::string_view className)
{
	auto& r = registry ();
	std::lock_guard<std::mutex> lock (r.mutex);
	auto it = r.creators.find (className);
	return it == r.creators.end () ? nullptr : it->second;
}

CView* UIViewFactory::createView (const UIAttributes& attributes, const UIDescription* description)
{
	const auto* className = attributes.getAttributeValue ("class");
	const auto* creator = className ? getViewCreator (*className) : nullptr;
	if (!creator)
		return nullptr;
	auto* view = creator->create (attributes, description);
	if (view && !applyAttributeValues (view, *className, attributes, description))
	{
		// A refused attribute gives up the new view, so the caller gets a view with its attributes
		// applied or null.
		view->forget ();
		return nullptr;
	}
	return view;
}

bool UIViewFactory::applyAttributeValues (CView* view, std::string_view className, const UIAttributes& attributes,
										  const UIDescription* description)
{
	// Each class applies its own attributes, then its base class does, down to an unknown base.
	for (const auto* creator = getViewCreator (className); creator;)
	{
		if (!creator->apply (view, attributes, description))
			return false;
		const char* base = creator->getBaseViewName ();
		creator = base ? getViewCreator (base) : nullptr;
	}
	return true;
}

// The most derived class is asked first, and its answer hides that of its bases.
bool UIViewFactory::getAttributeValue (CView* view, std::string_view className, const std::string& name,
									   std::string& value, const UIDescription* description)
{
	for (const auto* creator = getViewCreator (className); creator;)
	{
		if (creator->getAttributeValue (view, name, value, description))
			return true;
		const char* base = creator->getBaseViewName ();
		creator = base ? getViewCreator (base) : nullptr;
	}
	return false;
}

} // namespace vgui
