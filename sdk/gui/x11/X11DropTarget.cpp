#include "sdk/gui/x11/X11DropTarget.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/x11/X11Clipboard.h"
#include "sdk/gui/x11/X11Connection.h"
#include "sdk/gui/x11/X11Input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace vgui::X11 {
namespace {

// %XX sequences decoded; nothing for a broken sequence or an encoded NUL.
std::optional<std::string> percentDecoded (const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size (); ++i)
	{
		if (text[i] != '%')
		{
			out += text[i];
			continue;
		}
		if (i + 2 >= text.size ())
			return std::nullopt;
		const int high = utf8::hexDigitValue (text[i + 1]);
		const int low = utf8::hexDigitValue (text[i + 2]);
		if (high < 0 || low < 0 || (high == 0 && low == 0))
			return std::nullopt;
		out += static_cast<char> (high * 16 + low);
		i += 2;
	}
	return out;
}

bool isLocalHost (const std::string& host)
{
	if (host.empty () || host == "localhost")
		return true;
	char name[256] = {};
	return ::gethostname (name, sizeof (name) - 1) == 0 && host == name;
}

bool isFileOrFolder (const std::string& path)
{
	struct stat info;
	return ::stat (path.c_str (), &info) == 0 && (S_ISREG (info.st_mode) || S_ISDIR (info.st_mode));
}

} // namespace

X11DropTarget::X11DropTarget (X11Connection& connection, X11Clipboard& clipboard, xcb_window_t window, CFrame* frame)
	: connection (connection), clipboard (clipboard), window (window), tracker (frame)
{}

X11DropTarget::~X11DropTarget ()
{
	reset ();
}

std::vector<std::string> X11DropTarget::pathsFromUriList (const std::string& list)
{
	std::vector<std::string> paths;
	std::stringstream lines (list);
	std::string line;
	while (std::getline (lines, line))
	{
		if (!line.empty () && line.back () == '\r')
			line.pop_back ();
		constexpr std::string_view scheme = "file://";
		if (line.empty () || line[0] == '#' || line.compare (0, scheme.size (), scheme) != 0)
			continue;
		auto rest = line.substr (scheme.size ());
		const auto slash = rest.find ('/');
		if (slash == std::string::npos || !isLocalHost (rest.substr (0, slash)))
			continue;
		if (auto path = percentDecoded (rest.substr (slash)))
			paths.push_back (*path);
	}
	return paths;
}

bool X11DropTarget::handleClientMessage (const xcb_client_message_event_t& message)
{
	if (message.format != 32)
		return false;
	if (message.type == connection.atom ("XdndEnter"))
		enter (message);
	else if (message.type == connection.atom ("XdndPosition"))
		position (message);
	else if (message.type == connection.atom ("XdndLeave"))
	{
		if (message.data.data32[0] == source)
			leave ();
	}
	else if (message.type == connection.atom ("XdndDrop"))
		drop (message);
	else
		return false;
	return true;
}

void X11DropTarget::reset ()
{
	tracker.reset ();
	source = XCB_NONE;
	version = 0;
	chosenType = XCB_NONE;
	fetched = false;
	data = nullptr;
	lastOperation = DragOperation::None;
}

void X11DropTarget::enter (const xcb_client_message_event_t& message)
{
	// A new drag replaces one that never said goodbye.
	if (source != XCB_NONE)
		leave ();
	const uint32_t sourceVersion = message.data.data32[1] >> 24;
	if (sourceVersion < kMinVersion)
		return;
	source = message.data.data32[0];
	version = std::min (sourceVersion, kVersion);
	std::vector<xcb_atom_t> types;
	if (message.data.data32[1] & 1)
	{
		auto* conn = connection.get ();
		auto cookie = xcb_get_property (conn, 0, source, connection.atom ("XdndTypeList"), XCB_ATOM_ATOM, 0, 1024);
		if (auto* reply = xcb_get_property_reply (conn, cookie, nullptr))
		{
			if (reply->format == 32)
			{
				auto* atoms = static_cast<const xcb_atom_t*> (xcb_get_property_value (reply));
				types.assign (atoms, atoms + xcb_get_property_value_length (reply) / 4);
			}
			std::free (reply);
		}
	}
	else
		for (int i = 2; i < 5; ++i)
			if (message.data.data32[i] != XCB_NONE)
				types.push_back (message.data.data32[i]);
	for (const char* name : {"text/uri-list", "text/plain;charset=utf-8", "UTF8_STRING", "text/plain"})
	{
		const auto atom = connection.atom (name);
		if (std::find (types.begin (), types.end (), atom) != types.end ())
		{
			chosenType = atom;
			break;
		}
	}
	data = makeOwned<CDropSource> ();
}

void X11DropTarget::position (const xcb_client_message_event_t& message)
{
	if (source == XCB_NONE || message.data.data32[0] != source)
		return;
	auto* conn = connection.get ();
	const auto rootX = static_cast<int16_t> (message.data.data32[2] >> 16);
	const auto rootY = static_cast<int16_t> (message.data.data32[2] & 0xffff);
	auto* screen = connection.getScreen ();
	if (auto* reply = xcb_translate_coordinates_reply (
			conn, xcb_translate_coordinates (conn, screen->root, window, rootX, rootY), nullptr))
	{
		lastWhere = CPoint (reply->dst_x, reply->dst_y);
		std::free (reply);
	}
	if (!fetched)
		fetchData (message.data.data32[3]);
	lastOperation =
		data && data->getCount () > 0 ? tracker.move (data, lastWhere, currentModifiers ()) : DragOperation::None;
	sendStatus (lastOperation);
}

void X11DropTarget::leave ()
{
	if (data)
		tracker.leave (data, lastWhere, currentModifiers ());
	reset ();
}

void X11DropTarget::drop (const xcb_client_message_event_t& message)
{
	if (source == XCB_NONE || message.data.data32[0] != source)
		return;
	if (!fetched)
		fetchData (message.data.data32[2]);
	auto operation = DragOperation::None;
	if (data && data->getCount () > 0)
		operation = tracker.drop (data, lastWhere, currentModifiers ());
	else
		tracker.leave (data, lastWhere, currentModifiers ());
	sendFinished (operation);
	reset ();
}

void X11DropTarget::fetchData (xcb_timestamp_t time)
{
	fetched = true;
	data = makeOwned<CDropSource> ();
	if (chosenType == XCB_NONE)
		return;
	auto answer = clipboard.requestSelection (connection.atom ("XdndSelection"), chosenType, time);
	if (!answer)
		return;
	if (chosenType == connection.atom ("text/uri-list"))
	{
		// Only what exists as a file or a folder reaches the views; nothing is read here.
		for (const auto& path : pathsFromUriList (*answer))
			if (isFileOrFolder (path))
				data->addFilePath (path);
	}
	else if (!answer->empty ())
		data->addText (*answer);
}

xcb_atom_t X11DropTarget::actionAtom (DragOperation operation)
{
	switch (operation)
	{
		case DragOperation::Copy:
			return connection.atom ("XdndActionCopy");
		case DragOperation::Move:
			return connection.atom ("XdndActionMove");
		default:
			return XCB_NONE;
	}
}

void X11DropTarget::sendStatus (DragOperation operation)
{
	const bool accepted = operation != DragOperation::None;
	// Positions are wanted everywhere: the views under the pointer decide.
	const uint32_t data32[5] = {window, (accepted ? 1u : 0u) | 2u, 0, 0, actionAtom (operation)};
	send (connection.atom ("XdndStatus"), data32);
}

void X11DropTarget::sendFinished (DragOperation operation)
{
	const bool accepted = operation != DragOperation::None;
	const uint32_t data32[5] = {window, version >= 5 && accepted ? 1u : 0u, version >= 5 ? actionAtom (operation) : 0,
								0, 0};
	send (connection.atom ("XdndFinished"), data32);
}

void X11DropTarget::send (xcb_atom_t type, const uint32_t (&data32)[5])
{
	if (source == XCB_NONE)
		return;
	xcb_client_message_event_t event {};
	event.response_type = XCB_CLIENT_MESSAGE;
	event.format = 32;
	event.window = source;
	event.type = type;
	for (int i = 0; i < 5; ++i)
		event.data.data32[i] = data32[i];
	xcb_send_event (connection.get (), 0, source, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&event));
	xcb_flush (connection.get ());
}

Modifiers X11DropTarget::currentModifiers () const
{
	auto* conn = connection.get ();
	auto* reply = xcb_query_pointer_reply (conn, xcb_query_pointer (conn, window), nullptr);
	if (!reply)
		return {};
	auto modifiers = modifiersFromState (reply->mask);
	std::free (reply);
	return modifiers;
}

} // namespace vgui::X11
