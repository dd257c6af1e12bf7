/*
 * Stores each drag item as its own byte copy with its type, answers an index past the end with 0
 * and kError, and turns held modifiers into copy or move.
 */
#include "sdk/gui/dnd/CDropSource.h"

namespace vgui {

DragOperation dragOperationForModifiers (Modifiers modifiers)
{
	return modifiers.has (ModifierKey::Control) || modifiers.has (ModifierKey::Alt) ? DragOperation::Copy
																					: DragOperation::Move;
}

bool CDropSource::add (const void* buffer, uint32_t size, Type type)
{
	// A null buffer passes only with size 0; the resulting empty item still counts and keeps its
	// type.
	if (type == kError || (size > 0 && !buffer))
		return false;
	const auto* bytes = static_cast<const uint8_t*> (buffer);
	items.push_back ({std::vector<uint8_t> (bytes, bytes + size), type});
	return true;
}

uint32_t CDropSource::getDataSize (uint32_t index) const
{
	return index < items.size () ? static_cast<uint32_t> (items[index].bytes.size ()) : 0;
}

IDataPackage::Type CDropSource::getDataType (uint32_t index) const
{
	return index < items.size () ? items[index].type : kError;
}

uint32_t CDropSource::getData (uint32_t index, const void*& buffer, Type& type) const
{
	if (index >= items.size ())
	{
		buffer = nullptr;
		type = kError;
		return 0;
	}
	// A later add may move the items, but each keeps its heap block.
	buffer = items[index].bytes.data ();
	type = items[index].type;
	return static_cast<uint32_t> (items[index].bytes.size ());
}

} // namespace vgui
