// The filter dialogs: "Filter Settings" (which channels, kinds of message and system messages the
// plug-in's MIDI filter drops) and the 128-line list that edits a note or controller set.
#pragma once

#include "host/midi/filters/MidiFilter.h"
#include "host/ui/Dialog.h"

#include <cstdint>
#include <string>

constexpr UINT IDD_FILTER_SETTINGS = 154;
constexpr UINT IDD_FILTER_CONTROLLERS = 155;

// Controls of the settings dialog.
enum : int
{
    IDC_FILTER_NOTE_OFF = 1126,
    IDC_FILTER_NOTE_ON = 1125,
    IDC_FILTER_AFTERTOUCH = 1030,
    IDC_FILTER_CONTROL_CHANGE = 1127,
    IDC_FILTER_PROGRAM_CHANGE = 1129,
    IDC_FILTER_CHANNEL_PRESSURE = 1093,
    IDC_FILTER_PITCH_BEND = 1130,
    IDC_FILTER_CHANNEL_1 = 1131,  // to 1146 for channel 16
    IDC_FILTER_SYSEX = 1116,
    IDC_FILTER_MTC = 1115,
    IDC_FILTER_SONG_POSITION = 1120,
    IDC_FILTER_SONG_SELECT = 1119,
    IDC_FILTER_TUNE_REQUEST = 1117,
    IDC_FILTER_CLOCK = 1121,
    IDC_FILTER_START = 1122,
    IDC_FILTER_CONTINUE = 1123,
    IDC_FILTER_STOP = 1124,
    IDC_FILTER_ACTIVE_SENSING = 1114,
    IDC_FILTER_SYSTEM_RESET = 1118,
    IDC_FILTER_EDIT_NOTES = 1178,
    IDC_FILTER_EDIT_CONTROLLERS = 1147,
    IDC_FILTER_ALL = 1149,
    IDC_FILTER_NONE = 1029,
    IDC_FILTER_LINES = 1148,
};

// The rule of a three-state box that stands for "drop all" over a set that may drop some: with an
// empty set an indeterminate box is unchecked, with a non-empty one an unchecked box is checked.
int SkipThreeStateAfterClick(int check, bool setEmpty);
// After the set was edited: unchecked with a non-empty set shows indeterminate, indeterminate
// with an empty set unchecked.
int AdjustThreeStateToSet(int check, bool setEmpty);
bool IsSetEmpty(const uint8_t* set);

// Dialog 155: a multiple-selection list of 128 lines "%03d%c %s" (note names or controller
// names) over a 16-byte set; OK writes the selection back into the set.
class CFilterCtrlDlg : public CDialog
{
public:
    // set: the 16 bytes edited in place on OK; an empty caption keeps the template's.
    CFilterCtrlDlg(uint8_t* set, std::string caption, bool noteNames, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    // The text of line i.
    static std::string LineText(int index, bool noteNames);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    uint8_t* set_;
    std::string caption_;
    bool noteNames_;
};

// Dialog 154 over a working copy of the filter.
class CFilterDlg : public CDialog
{
public:
    explicit CFilterDlg(CWnd* parent = nullptr);

    // The working copy: the caller fills it before DoModal and reads it after OK.
    CMidiFilterTrans& Filter() { return filter_; }
    // Fills the working copy from a filter (flags, system mask, note and controller sets, and the
    // toggle set of a transforming filter, which keeps flag 27 true to it).
    void TakeFrom(const CMidiFilter& source);
    // Gives the result to a filter in the order that keeps its flags in step with its sets.
    void ApplyTo(CMidiFilter& target) const;

    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void editSetOf(int boxId, bool notes);
    void onThreeStateClicked(int boxId);
    CButton* box(int id) const { return control<CButton>(id); }

    CMidiFilterTrans filter_;
};
