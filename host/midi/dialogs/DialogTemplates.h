// The MIDI dialogs' templates: each made once and registered under its number, so a dialog can
// also be made by number.
#pragma once

#include "host/ui/Dialog.h"

const DialogTemplate& registeredTemplate(UINT id, DialogTemplate (*make)());
