// The host's windows that show a plug-in, as its interface reaches them: the editor's size
// requests, display updates and parameter changes the plug-in reports.
#pragma once

class CVstContextMenu;

class IPlugInWindows
{
public:
    virtual ~IPlugInWindows() = default;
    // The plug-in asked for a new editor size (its interface stored it first).
    virtual void ResizeToEditor(int width, int height) = 0;
    // The plug-in's display changed; any number of calls before the next message loop pass give
    // one repaint.
    virtual void PostUpdateDisplay() = 0;
    // A parameter changed (index), or all of them (CSpecPlugIF::kRefreshAllParameters).
    virtual void ParameterChanged(int index) = 0;
    // Shows a context menu of the plug-in at a point of its editor window and carries out the
    // chosen item; false when it cannot be shown.
    virtual bool PopupMenu(CVstContextMenu* menu, int x, int y) { return false; }
};
