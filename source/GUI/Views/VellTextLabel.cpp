/*
 * Builds the label from its rectangle alone, with a null listener.
 */
#include "source/GUI/Views/VellTextLabel.h"

VellTextLabel::VellTextLabel(const vgui::CRect& size) : CTextLabel(size), VellControlBase(this, nullptr) {}
