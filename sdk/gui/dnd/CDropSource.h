#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"

#include <string>
#include <vector>

namespace vgui {

// A data package the program fills: each item is copied when added.
class CDropSource : public IDataPackage
{
public:
	CDropSource () = default;
	CDropSource (const void* buffer, uint32_t size, Type type) { add (buffer, size, type); }

	// False for kError or a missing buffer with a size.
	bool add (const void* buffer, uint32_t size, Type type);
	bool addText (const std::string& text) { return add (text.data (), static_cast<uint32_t> (text.size ()), kText); }
	bool addFilePath (const std::string& path)
	{
		return add (path.data (), static_cast<uint32_t> (path.size ()), kFilePath);
	}

	uint32_t getCount () const override { return static_cast<uint32_t> (items.size ()); }
	uint32_t getDataSize (uint32_t index) const override;
	Type getDataType (uint32_t index) const override;
	uint32_t getData (uint32_t index, const void*& buffer, Type& type) const override;

private:
	struct Item
	{
		std::vector<uint8_t> bytes;
		Type type;
	};
	std::vector<Item> items;
};

} // namespace vgui
