/*
 * Runs real modal dialogs and checks that values travel between member variables and controls.
 * OnInitDialog fills the lists, then the base class copies the members into the controls through
 * DoDataExchange; closing with OK runs the same function the other way, and Cancel leaves it out.
 * Some tests send input with xdotool from a worker thread while the dialog's loop handles it,
 * others act from a timer or from OnInitDialog. Template, ids and exchange have to agree, since
 * controls are found by id.
 */
#include "host/ui/App.h"
#include "host/ui/Dialog.h"

#include "support/CommandOutput.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

enum : int
{
    idName = 1001,
    idLoop = 1002,
    idModeFirst = 1003,
    idModeSecond = 1004,
    idModeThird = 1005,
    idRate = 1006,
    idPorts = 1007,
    idCount = 1008,
};

// WS_GROUP on the first radio button opens the group and the one on the combo box ends it. A
// control added between them would join the radio group.
DialogTemplate testTemplate()
{
    return {"Test Settings",
            {186, 110},
            {
                {ControlKind::Text, -1, "&Name:", {7, 9, 40, 17}},
                {ControlKind::Edit, idName, "", {45, 7, 179, 21}, WS_TABSTOP | ES_AUTOHSCROLL},
                {ControlKind::ThreeState, idLoop, "&Loop", {7, 26, 80, 36}, WS_TABSTOP},
                {ControlKind::RadioButton, idModeFirst, "&First", {7, 40, 60, 50}, WS_GROUP | WS_TABSTOP},
                {ControlKind::RadioButton, idModeSecond, "&Second", {65, 40, 120, 50}},
                {ControlKind::RadioButton, idModeThird, "&Third", {125, 40, 179, 50}},
                {ControlKind::ComboBox, idRate, "", {7, 55, 90, 120}, WS_GROUP | WS_TABSTOP},
                {ControlKind::ListBox, idPorts, "", {95, 55, 179, 85}, WS_TABSTOP | LBS_NOTIFY},
                {ControlKind::Edit, idCount, "", {7, 72, 50, 84}, WS_TABSTOP},
                {ControlKind::DefPushButton, IDOK, "OK", {75, 90, 125, 104}, WS_GROUP | WS_TABSTOP},
                {ControlKind::PushButton, IDCANCEL, "Cancel", {129, 90, 179, 104}, WS_TABSTOP},
            }};
}

// The test dialog with its lists filled and every kind of exchange.
class ExchangeDialog : public CDialog
{
public:
    ExchangeDialog() : CDialog(testTemplate()) {}

    BOOL OnInitDialog() override
    {
        // The lists are filled before the base class call, which copies the members into the
        // controls. The other way round, the rate 48000 would find no item to select.
        CComboBox* rates = control<CComboBox>(idRate);
        AddComboItem(rates, "44100", 44100);
        AddComboItem(rates, "48000", 48000);
        AddComboItem(rates, "96000", 96000);
        CListBox* ports = control<CListBox>(idPorts);
        ports->AddString("Port A");
        ports->AddString("Port B");
        return CDialog::OnInitDialog();
    }

    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, idName, name);
        DDX_Check(dx, idLoop, loop);
        DDX_Radio(dx, idModeFirst, mode);
        // Exchanges the number stored with the item, not its position: choosing the second line
        // gives 48000, not 1.
        DDX_CBItemData(dx, idRate, rate);
        DDX_LBIndex(dx, idPorts, port);
        DDX_Text(dx, idCount, count);
        // Counts both directions, so a dialog closed with OK ends at 2 and a cancelled one at 1.
        ++exchanges;
    }

    std::string name = "start";
    int loop = 0;
    int mode = 0;
    int rate = 48000;
    // Minus one stands for no selected line.
    int port = -1;
    int count = 3;
    int exchanges = 0;
};

// A dialog that drives itself with xdotool once it is on screen: the script gets the window id
// and the window-relative centres of the controls it names.
class DrivenDialog : public ExchangeDialog
{
public:
    // The script returns shell text in which each command ends with "&& ", because startScript
    // appends a closing "true".
    explicit DrivenDialog(std::function<std::string(DrivenDialog&)> script) : script_(std::move(script)) {}

    BOOL OnInitDialog() override
    {
        ExchangeDialog::OnInitDialog();
        // Give up after a while so a broken input path fails instead of hanging.
        giveUp_ = g_timeout_add(
            15000,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<DrivenDialog*>(data);
                // Returning G_SOURCE_REMOVE ends the timer, so its id is cleared first; otherwise
                // the destructor would try to remove a source that is gone.
                self->giveUp_ = 0;
                // Neither IDOK nor IDCANCEL, so the test's check of the DoModal result fails.
                self->EndDialog(-2);
                return G_SOURCE_REMOVE;
            },
            this);
        // The script starts once the dialog is on screen and laid out.
        start_ = g_timeout_add(
            100,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<DrivenDialog*>(data);
                GtkWidget* ok = self->GetDlgItem(IDOK)->widget();
                // A button not yet laid out is at most one pixel wide and its centre would be
                // useless for a click. Until then the timer stays and tries again every 100 ms.
                if (!gtk_widget_get_mapped(self->widget()) || gtk_widget_get_allocated_width(ok) <= 1)
                    return G_SOURCE_CONTINUE;
                self->start_ = 0;
                self->startScript();
                return G_SOURCE_REMOVE;
            },
            this);
        return TRUE;
    }

    std::string windowId() const { return std::to_string(x11WindowId()); }

    // "x y" of a control's centre in the dialog window.
    std::string centreOf(int id) const
    {
        // Takes half the control's size in its own coordinates and moves that point into the
        // dialog's. A control of 100 by 30 at 200, 150 gives "250 165".
        GtkWidget* child = GetDlgItem(id)->widget();
        gint x = 0, y = 0;
        gtk_widget_translate_coordinates(child, widget(), gtk_widget_get_allocated_width(child) / 2,
                                         gtk_widget_get_allocated_height(child) / 2, &x, &y);
        return std::to_string(x) + " " + std::to_string(y);
    }

    std::string clickOn(int id) const
    {
        // The pause lets the dialog handle the click before the next command, and the trailing
        // "&&" stops the chain at the first command that fails.
        return "xdotool mousemove --window " + windowId() + " " + centreOf(id) + " click 1 && sleep 0.1 && ";
    }

private:
    void startScript()
    {
        // The text is built here, on the thread that runs the widgets, so the worker gets a
        // finished string and touches no widget. Waiting for the focus keeps typed keys from going
        // to another window.
        std::string commands = "xdotool windowfocus --sync " + windowId() + " && " + script_(*this) + "true";
        // std::system blocks until the script ends. On the dialog's own thread it would stop the
        // loop that has to handle the clicks and keys.
        worker_ = std::thread([commands] { EXPECT_EQ(std::system(commands.c_str()), 0) << commands; });
    }

public:
    ~DrivenDialog() override
    {
        // Both timers hold a pointer to this object, so any still pending has to go before the
        // object does.
        for (guint source : {giveUp_, start_})
            if (source != 0)
                g_source_remove(source);
        // A std::thread destroyed while joinable ends the program; joining also lets the worker's
        // check finish within the test.
        if (worker_.joinable())
            worker_.join();
    }

private:
    std::function<std::string(DrivenDialog&)> script_;
    std::thread worker_;
    guint giveUp_ = 0;
    guint start_ = 0;
};

class DialogTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no dialog is opened without a
    // display.
    void SetUp() override { ASSERT_TRUE(initializeUi()) << "no display"; }
};

// A dialog that gives its list the keyboard when it opens.
class ListFocusDialog : public DrivenDialog
{
public:
    using DrivenDialog::DrivenDialog;
    BOOL OnInitDialog() override
    {
        DrivenDialog::OnInitDialog();
        control<CListBox>(idPorts)->SetFocus();
        // By the MFC convention, FALSE says the focus has been set here; TRUE would let the dialog
        // give it to its first control.
        return FALSE;
    }
};

TEST_F(DialogTest, AListGivenTheFocusTakesTheArrowKeys)
{
    // No click comes before the End key, so it reaches the list only if the focus set at opening
    // held.
    ListFocusDialog dialog(
        [](DrivenDialog& d) { return std::string("xdotool key End && sleep 0.1 && ") + d.clickOn(IDOK); });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.port, 1) << "End chose the last line";
}

TEST_F(DialogTest, TypedTextAndClickedControlsComeBackThroughTheExchange)
{
    DrivenDialog dialog([](DrivenDialog& d) {
        // Ctrl+A selects the stored text so that typing replaces it. Without it the count, which
        // starts at 3, would not come back as plain 12.
        return d.clickOn(idName) + "xdotool key ctrl+a && xdotool type --delay 30 'Norva keys' && " +
               d.clickOn(idLoop) + d.clickOn(idLoop) +  // unchecked, checked, indeterminate
               d.clickOn(idModeThird) + d.clickOn(idCount) + "xdotool key ctrl+a && xdotool type 12 && " +
               d.clickOn(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.name, "Norva keys");
    EXPECT_EQ(dialog.loop, BST_INDETERMINATE);
    // The radio value counts from the group's first button, so the third is 2.
    EXPECT_EQ(dialog.mode, 2);
    EXPECT_EQ(dialog.rate, 48000);  // the combo kept the item of the stored data
    EXPECT_EQ(dialog.port, -1);
    EXPECT_EQ(dialog.count, 12);
    EXPECT_EQ(dialog.exchanges, 2);  // to the controls, then back
}

TEST_F(DialogTest, CancelGivesNothingBack)
{
    DrivenDialog dialog([](DrivenDialog& d) {
        // Both fields are changed before Escape, so start and 0 below show that the edits stayed
        // in the controls.
        return d.clickOn(idName) + "xdotool type --delay 30 'lost' && " + d.clickOn(idLoop) +
               "xdotool key Escape && ";
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.name, "start");
    EXPECT_EQ(dialog.loop, 0);
    EXPECT_EQ(dialog.exchanges, 1);  // only the one that filled the controls
}

TEST_F(DialogTest, ExchangeOfAllKindsWithoutTheUser)
{
    // Values go to the controls and come back unchanged.
    class Plain : public ExchangeDialog
    {
    public:
        Plain()
        {
            // Each value differs from the default in ExchangeDialog, and the negative count checks
            // that the sign survives.
            name = "Bass";
            loop = BST_CHECKED, mode = 1, rate = 96000, port = 1, count = -7;
        }
        BOOL OnInitDialog() override
        {
            // This call copies the members into the controls. Only then are the members
            // overwritten, so the right values can come back only by UpdateData reading the
            // controls.
            ExchangeDialog::OnInitDialog();
            name = "x";
            loop = mode = rate = port = count = 0;
            saved = UpdateData(TRUE);
            // Ends the dialog while it is still opening; DoModal must return this result all the
            // same.
            EndDialog(IDOK);
            return TRUE;
        }
        bool saved = false;
    } dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.saved);
    EXPECT_EQ(dialog.name, "Bass");
    EXPECT_EQ(dialog.loop, BST_CHECKED);
    EXPECT_EQ(dialog.mode, 1);
    EXPECT_EQ(dialog.rate, 96000);
    EXPECT_EQ(dialog.port, 1);
    EXPECT_EQ(dialog.count, -7);
}

TEST_F(DialogTest, PropertySheetExchangesEveryPageOnOk)
{
    class Page : public CPropertyPage
    {
    public:
        // Both pages use the same control id, so each page has to look up its own edit and not one
        // shared across the sheet.
        Page(const char* title, std::string start)
            : CPropertyPage(
                  DialogTemplate{title, {120, 40}, {{ControlKind::Edit, 1005, "", {7, 7, 113, 21}}}}),
              value(std::move(start))
        {}
        void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 1005, value); }
        std::string value;
    };
    // The sheet is given pointers to these pages, which are declared before it and so outlive it.
    Page keyboard("Keyboard", "61"), wheels("Wheels", "3");
    CPropertySheet sheet("Keyboard Bar Configuration");
    sheet.AddPage(&keyboard);
    sheet.AddPage(&wheels);
    // Once open, the pages' edits change and the sheet is closed with OK.
    std::pair<CPropertySheet*, Page*> pages(&sheet, &keyboard);
    // The timer fires inside DoModal's loop, when the page controls exist. It gets the address of
    // a local pair, which is still alive because DoModal has not returned.
    g_timeout_add(
        200,
        [](gpointer data) -> gboolean {
            auto* pages = static_cast<std::pair<CPropertySheet*, Page*>*>(data);
            pages->second->GetDlgItem(1005)->SetWindowText("76");
            pages->first->OnOK();
            return G_SOURCE_REMOVE;
        },
        &pages);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // The timer changed only the edit, so the new value shows that OK ran this page's exchange.
    // The other page must come through with its own value.
    EXPECT_EQ(keyboard.value, "76");
    EXPECT_EQ(wheels.value, "3");
    EXPECT_EQ(sheet.GetPageCount(), 2);
}

}  // namespace
