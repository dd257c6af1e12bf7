/*
 * Turns JSON text into a tree of UINode objects by answering the events of nlohmann's SAX parser.
 * A stack of frames records which node is open and what its members mean, so each key, string,
 * object or array lands in the innermost open node. A callback that returns false stops the parse,
 * and the stored message becomes the error of the result.
 */
#include "sdk/gui/uidesc/UIDescriptionReader.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace vgui {
namespace {

// Builds the node tree while nlohmann's SAX parser walks the text, so that duplicate keys
// survive (a DOM would merge them).
class TreeBuilder : public nlohmann::json_sax<nlohmann::json>
{
public:
	SharedPointer<UINode> root;
	std::string error;

	bool null () override { return leafError ("null"); }
	bool boolean (bool) override { return leafError ("boolean"); }
	bool number_integer (number_integer_t) override { return leafError ("number"); }
	bool number_unsigned (number_unsigned_t) override { return leafError ("number"); }
	bool number_float (number_float_t, const string_t&) override { return leafError ("number"); }
	bool binary (binary_t&) override { return leafError ("binary value"); }

	bool string (string_t& value) override
	{
		// With no frame open the string is the whole document, so there is no node to hold it.
		if (frames.empty ())
			return fail ("the description is not an object");
		auto& frame = frames.back ();
		// A string placed directly in a node and one inside its "attributes" object both become
		// attributes of that same node.
		if (frame.mode == Mode::Node || frame.mode == Mode::Attributes)
		{
			frame.node->getAttributes ().setAttribute (pendingKey, std::move (value));
			return true;
		}
		return fail ("a string where nodes were expected at " + path () + describeKey ());
	}

	bool start_object (std::size_t) override
	{
		if (frames.empty ())
		{
			root = makeOwned<UINode> ("");
			frames.push_back ({root, Mode::Node});
			return true;
		}
		auto& frame = frames.back ();
		switch (frame.mode)
		{
			case Mode::Attributes:
				return fail ("an object inside the attributes of " + path ());
			case Mode::Node:
				if (pendingKey == "attributes")
				{
					// The same node goes on the stack again, so end_object returns to its ordinary
					// members without closing the node.
					frames.push_back ({frame.node, Mode::Attributes});
					return true;
				}
				if (pendingKey == "children")
				{
					frames.push_back ({frame.node, Mode::Children});
					return true;
				}
				[[fallthrough]];
			case Mode::Children:
			case Mode::Array: {
				// Array elements have no key of their own, and pendingKey would still hold the
				// last one read, so they get an empty name.
				auto child = makeOwned<UINode> (frame.mode == Mode::Array ? std::string () : pendingKey);
				frame.node->addChild (child);
				// frame refers into the stack and may dangle after this push, so it must not be
				// used afterwards.
				frames.push_back ({child, Mode::Node});
				return true;
			}
		}
		return false;
	}

	bool key (string_t& value) override
	{
		pendingKey = std::move (value);
		return true;
	}

	bool end_object () override
	{
		frames.pop_back ();
		return true;
	}

	bool start_array (std::size_t) override
	{
		// Only a node's own member can be an array; one inside another array, "attributes" or
		// "children" is refused.
		if (frames.empty () || frames.back ().mode != Mode::Node)
			return fail ("an array where it cannot stand at " + path () + describeKey ());
		auto child = makeOwned<UINode> (pendingKey);
		frames.back ().node->addChild (child);
		frames.push_back ({child, Mode::Array});
		return true;
	}

	bool end_array () override
	{
		frames.pop_back ();
		return true;
	}

	bool parse_error (std::size_t position, const std::string&, const nlohmann::detail::exception& e) override
	{
		return fail ("malformed JSON at byte " + std::to_string (position) + " (in " + path () + "): " + e.what ());
	}

private:
	enum class Mode
	{
		Node,       // members are attributes or child nodes
		Attributes, // members are the node's attributes
		Children,   // members are child nodes
		Array       // elements are unnamed child nodes
	};
	struct Frame
	{
		SharedPointer<UINode> node;
		Mode mode;
	};

	// Joins the names of the open nodes from the outside in. The root is skipped and a node with
	// two frames in a row counts once: the root, "templates", its "children" object and "main"
	// give "/templates/main". Unnamed array elements show as "[]".
	std::string path () const
	{
		std::string result;
		const UINode* last = nullptr;
		for (const auto& frame : frames)
		{
			if (frame.node.get () == last || frame.node == root)
				continue;
			last = frame.node.get ();
			result += "/" + (last->getName ().empty () ? std::string ("[]") : last->getName ());
		}
		return result.empty () ? "/" : result;
	}
	std::string describeKey () const { return pendingKey.empty () ? std::string () : " \"" + pendingKey + "\""; }
	bool leafError (const char* what)
	{
		return fail (std::string ("a ") + what + " leaf at " + path () + describeKey () +
					 "; every leaf must be a string");
	}
	bool fail (std::string message)
	{
		// The first message is kept, since it describes the place where the parse stopped.
		if (error.empty ())
			error = std::move (message);
		return false;
	}

	std::vector<Frame> frames;
	std::string pendingKey;
};

} // namespace

UIDescriptionReader::Result UIDescriptionReader::read (std::string_view json)
{
	TreeBuilder builder;
	bool ok = false;
	try
	{
		ok = nlohmann::json::sax_parse (json.begin (), json.end (), &builder);
	}
	catch (const std::exception& e)
	{
		// ok is still false here, so the half-built tree is dropped and the exception's text is
		// returned.
		builder.error = e.what ();
	}
	if (!ok || !builder.root)
		return {nullptr, builder.error.empty () ? std::string ("empty description") : builder.error};
	return {builder.root, {}};
}

} // namespace vgui
