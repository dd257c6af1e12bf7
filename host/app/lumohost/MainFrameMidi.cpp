// The main window's MIDI commands: the plug-in's filter, its transformations and the two mapping
// tables, each edited in its dialog and taken by the plug-in's interface under its lock.
#include "host/app/lumohost/CommandIds.h"
#include "host/app/lumohost/MainFrame.h"
#include "host/app/lumohost/MidiTransformation.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/midi/dialogs/FilterDialogs.h"
#include "host/midi/dialogs/MidiParameterDialog.h"
#include "host/midi/dialogs/TransformDialog.h"
#include "host/midi/mapping/MidiParameterArray.h"

#include <cstring>

// Each handler captures this and looks at plugIF_ only when its command runs, so commands
// registered before SetPlugIn still work on the interface set later.
void CMainFrame::registerMidiCommands()
{
    onCommand(kFiltersCommand, [this] { editMidiFilter(); });
    onCommand(kTransformationsCommand, [this] { editTransformations(); });
    onCommand(kMidiToParameterCommand, [this] { editMappings(0); });
    onCommand(kParameterToMidiCommand, [this] { editMappings(1); });
}

void CMainFrame::editMidiFilter()
{
    if (plugIF_ == nullptr)
        return;
    CFilterDlg dialog(this);
    dialog.TakeFrom(plugIF_->MidiFilter());
    // The dialog runs without the lock, which is held only while the accepted values are written;
    // Cancel leaves the filter as it was.
    if (dialog.DoModal() != IDOK)
        return;
    plugIF_->Lock();
    dialog.ApplyTo(plugIF_->MidiFilter());
    plugIF_->Unlock();
}

void CMainFrame::editTransformations()
{
    if (plugIF_ == nullptr)
        return;
    CSpecMidiFilter& filter = plugIF_->MidiFilter();
    CMidiTransformDlg dialog(this);
    // The dialog marks "keep the channel" with -1, so a filter holding kKeepChannel opens as -1,
    // while channel 3 opens as 3.
    dialog.channel = filter.Channel() == CMidiFilterTrans::kKeepChannel ? -1 : filter.Channel();
    dialog.transposition = filter.Transpose();
    dialog.filterFlags = filter.GetFlags();
    std::memcpy(dialog.toggleSet, filter.ToggleSet(), sizeof dialog.toggleSet);
    dialog.curvePoints = filter.VelocityCurve();
    if (dialog.DoModal() != IDOK)
        return;
    // The edited values are gathered before locking, leaving only ApplyTransformation inside the
    // lock. The curve points travel separately, as they are not set in the result.
    MidiTransformation result;
    result.channel = dialog.channel;
    result.transposition = dialog.transposition;
    result.flags = dialog.filterFlags;
    std::memcpy(result.toggleSet, dialog.toggleSet, sizeof result.toggleSet);
    plugIF_->Lock();
    ApplyTransformation(filter, result, dialog.curvePoints);
    plugIF_->Unlock();
}

void CMainFrame::editMappings(int direction)
{
    // With no parameters there is nothing to map, so a count of 0 opens no dialog.
    if (plugIF_ == nullptr || plugIF_->GetNumParams() < 1)
        return;
    std::vector<std::string> names = plugIF_->BuildParameterNames();
    CMidiParameterDlg dialog(this);
    // This is a reference to the plug-in's own table, and the dialog gets its address, so the
    // answer of DoModal is not needed to copy anything back.
    CMidiParameterArray& list = direction == 0
                                    ? static_cast<CMidiParameterArray&>(plugIF_->MidiToParameters())
                                    : static_cast<CMidiParameterArray&>(plugIF_->ParametersToMidi());
    dialog.SetData(&list, direction, 0, direction == 0 ? "MIDI->Parameter" : "Parameter->MIDI",
                   std::move(names), GetPlugInName(plugIF_));
    // Incoming MIDI reaches the table while it is open, so its rows can learn it.
    plugIF_->AddMidiLearner(&dialog.Pane());
    dialog.DoModal();
    // The pane belongs to the local dialog, so it must be unregistered before this method returns,
    // or the plug-in would keep a dangling pointer.
    plugIF_->RemoveMidiLearner(&dialog.Pane());
}
