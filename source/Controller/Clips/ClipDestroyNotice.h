// What a clip or a selection tells its dependents as it is destroyed.
#pragma once

#include "sdk/vst3/fobject.h"

// Announces "will destroy" (3) from a destructor, before any member is freed. The reference taken
// here keeps the announcement's own hold on the object from freeing it a second time.
inline void announceWillDestroy(vst3::FObject& object)
{
    object.addRef();
    object.changed(vst3::IDependent::kWillDestroy);
}
