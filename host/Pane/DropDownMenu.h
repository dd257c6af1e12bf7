// Controls that choose a value: the option menu shows the current choice's text and opens a
// pop-up of choices made from item strings ("(N)" own ids, ":" checked, "|" greyed, "-"
// separators, "-H" hidden numbered entries, ">" and "<" around submenus filled when first
// opened); the up/down field steps its value with arrows, auto-repeating at a speed that follows
// the pointer; the value box adds a bar that shows the value within its range.
#pragma once

#include "host/Pane/Text.h"

#include <memory>
#include <string>
#include <vector>

class CMenu;

namespace Pane {

using StringList = std::vector<std::string>;

class DropDownMenu : public Text
{
public:
    DropDownMenu(const std::string& text, Wnd* window, const CRect& rect, int id);
    ~DropDownMenu() override;

    virtual int TrackMenu(CPoint point);
    virtual void DrawDropArea(CDC* dc, CDC* memDC);
    virtual void SetMenu(CMenu* menu);
    virtual void SetItems(const StringList& items);
    virtual void UseItems(const StringList* items);
    virtual CMenu* GetMenu() const { return menu_; }
    virtual void SetDropRect(const CRect& rect, bool draw, int redraw);
    virtual void SetDropDraw(bool draw, int redraw);
    virtual void SetDropColor(int color, int redraw);
    virtual bool LoadDropBitmap(int resourceId);
    virtual void SetDropBitmap(Bitmap* bitmap);
    Bitmap* GetDropBitmap() const { return dropBitmap_; }
    virtual int GetDropColor() const { return dropColor_; }
    virtual void SetMenuFont(CFont* font) { menuFont_ = font; }
    void SetValueBitmap(Bitmap* bitmap);

    const CRect& GetDropRect() const { return dropRect_; }
    bool DrawsDropArea() const { return drawDrop_; }
    int GetItemCount() const { return itemCount_; }
    const StringList* GetItems() const { return items_; }

    // Fills a pop-up from the item at `firstIndex` on, the entries numbered from `firstId`; the
    // submenus get a placeholder that OnInitMenuPopup replaces. False without items.
    bool BuildMenu(CMenu& menu, size_t firstIndex, UINT firstId) const;

    double GetMin() const override;
    double GetMax() const override;
    bool SetValue(double value, int redraw) override;
    std::string GetText() const override;
    bool SetAttribute(const char* name, const char* value, int redraw) override;
    bool SetAttributes(const char* name, const std::vector<std::string>& values, int redraw) override;
    void SetRect(const CRect& rect, int redraw) override;
    int OnButtonDown(int button, UINT flags, CPoint point) override;
    void Draw(CDC* dc, CDC* memDC, const CRect& clip) override;
    int OnInitMenuPopup(CMenu* menu, UINT index, bool systemMenu) override;
    void SetTransparentColor(int color, int redraw) override;
    void SetAlphaLevel(int alpha, int redraw) override;
    const char* GetTypeName() const override { return "DropDown"; }
    std::string GetTypeDescription() const override { return "Pane DropDown"; }

    static constexpr int kMenuItemCount = 0xFFFE;

protected:
    // The drop rectangle, its edges on a bordered control's edge pulled in by a pixel.
    CRect dropFillRect() const;
    // Removes the drop area ("no-dropdown", "no-updown").
    void removeDropArea(int redraw);

    CRect dropRect_;
    const StringList* items_;
    StringList ownItems_;
    CMenu* menu_ = nullptr;
    int dropColor_ = -1;
    Bitmap* dropBitmap_ = nullptr;
    Bitmap* valueBitmap_ = nullptr;
    CSize valueFrameSize_;
    int itemCount_ = -1;
    bool drawDrop_ = true;
    CFont* menuFont_ = nullptr;
};

class UpDown : public DropDownMenu
{
public:
    UpDown(const std::string& text, Wnd* window, const CRect& rect, int id);

    // Adds delta to the accumulator and moves the value by whole steps of it.
    virtual void Step(double delta);
    virtual double GetValueScale() const { return 1.0; }
    double GetStepSize() const { return 1.0; }
    double Accumulator() const { return accumulator_; }
    double Speed() const { return speed_; }
    bool IsTracking() const { return tracking_; }
    // The speed a pointer at y gives: (y − centre) × 0.1 within ±10, upwards positive.
    double SpeedFromPointer(int y) const;

    bool SetValue(double value, int redraw) override;
    bool SetAttribute(const char* name, const char* value, int redraw) override;
    int OnButtonDown(int button, UINT flags, CPoint point) override;
    int OnButtonDblClk(int button, UINT flags, CPoint point) override;
    int OnButtonUp(int button, UINT flags, CPoint point) override;
    int OnMouseMove(int buttons, UINT flags, CPoint point) override;
    void OnTimer(int elapsedMs) override;
    int OnMouseWheel(UINT flags, double notches, CPoint point) override;
    void DrawDropArea(CDC* dc, CDC* memDC) override;
    const char* GetTypeName() const override { return "UpDown"; }
    std::string GetTypeDescription() const override { return "Pane Up/Down"; }

    static constexpr int kRepeatDelayMs = 500;

private:
    double accumulator_ = 0;
    double speed_ = 0;
    int delayLeft_ = 0;
    double valueAtPress_ = 0;
    bool reverse_ = false;
    bool tracking_ = false;
};

class ValueBox : public UpDown
{
public:
    ValueBox(const std::string& text, Wnd* window, const CRect& rect, int id);

    // The bar along the bottom of the text rectangle; false when it does not fit.
    virtual bool SetBarHeight(int height, int redraw);
    const CRect& GetBarRect() const { return barRect_; }
    // Where the knob's left edge sits in the bar.
    int KnobPosition() const;

    bool SetAttribute(const char* name, const char* value, int redraw) override;
    void SetRect(const CRect& rect, int redraw) override;
    void Draw(CDC* dc, CDC* memDC, const CRect& clip) override;
    const char* GetTypeName() const override { return "ValueBox"; }
    std::string GetTypeDescription() const override { return "Pane ValueBox"; }

private:
    CRect barRect_;
    COLORREF barBackground_ = 0x404040;
    COLORREF barFill_ = 0xC0C0C0;
    COLORREF barKnob_ = 0xFFFFFF;
};

class DropDownMenuTypeReg : public ControlTypeReg
{
public:
    DropDownMenuTypeReg() { Register("optmenu", this); }
    Control* Create(Wnd* window, const CRect& rect, int id) const override;
};

class UpDownTypeReg : public ControlTypeReg
{
public:
    UpDownTypeReg() { Register("updown", this); }
    Control* Create(Wnd* window, const CRect& rect, int id) const override;
};

class ValueBoxTypeReg : public ControlTypeReg
{
public:
    ValueBoxTypeReg() { Register("valuebox", this); }
    Control* Create(Wnd* window, const CRect& rect, int id) const override;
};

}  // namespace Pane
