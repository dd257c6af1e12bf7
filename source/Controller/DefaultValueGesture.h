#pragma once

// The gesture that returns a control to its default value, one choice for the whole process:
// Control-click while double clicks open the typed value entry, else a double click. The edit
// controller sets it from the preference "DoubleClick for Text Entry"; the editor's controls read
// it on every press.
namespace default_value_gesture {

void setControlClickResets(bool controlClick);
bool controlClickResets();

}  // namespace default_value_gesture
