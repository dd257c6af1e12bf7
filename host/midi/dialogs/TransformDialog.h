// "Transformations": the velocity curve (drawn in a velocity pane, chosen from fourteen
// predefined curves, loaded from and saved to files), the forced channel, the transposition and
// the notes that toggle.
#pragma once

#include "host/curves/SplinePointArray.h"
#include "host/midi/dialogs/VelocityPane.h"
#include "host/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr UINT IDD_TRANSFORMATIONS = 165;

enum : int
{
    IDC_TRANSFORM_CURVES = 1181,
    IDC_TRANSFORM_CHANNEL = 1016,
    IDC_TRANSFORM_TRANSPOSE = 1185,
    IDC_TRANSFORM_LOAD = 1182,
    IDC_TRANSFORM_SAVE = 1184,
    IDC_TRANSFORM_TOGGLE_ALL = 1186,
    IDC_TRANSFORM_TOGGLE_SET = 1187,
    IDC_TRANSFORM_PANE = 1150,
};

// Curve text: three integers per point (input velocity 1 to 127 in ascending order, output 0 to
// 127, segment kind 1 curved or 0 straight), separated by commas. Anything else (a count that is
// not a multiple of three, letters, numbers out of range or out of order, more points than
// inputs) gives an empty curve and false.
bool ParseCurveText(const std::string& text, CSplinePointArray& points);
std::string FormatCurveText(const CSplinePointArray& points);
// The "Velocity" key of section "Mapping" of a curve file; false (points empty) when the file has
// no readable curve.
bool LoadCurveFile(const std::string& path, CSplinePointArray& points);
bool SaveCurveFile(const std::string& path, const CSplinePointArray& points);
// The line of the transposition list for a value of -48 to 48.
std::string TranspositionText(int semitones);

class CMidiTransformDlg : public CDialog
{
public:
    explicit CMidiTransformDlg(CWnd* parent = nullptr);
    ~CMidiTransformDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    // Set before DoModal, read after OK.
    int channel = -1;  // -1 keeps the incoming channel
    int transposition = 0;
    uint32_t filterFlags = 0;  // only flag 26 (all notes toggle) changes
    uint8_t toggleSet[16] = {};
    CSplinePointArray curvePoints;

    Pane::CVelocityPane& VelocityPane() { return pane_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void showPoints(const CSplinePointArray& points, int mode);
    void loadCurve();
    void saveCurve();
    void editToggleSet();

    int allNotesToggle_ = 0;
    Pane::CVelocityPane pane_;
    std::vector<CSplinePointArray*> predefined_;
};
