/*
 * Holds the wavetable editor's process menus as constant tables and builds the visible menus from
 * them. A menu index selects a table, its rows become entries that carry their tags, and a chosen
 * tag leads back to its row through the find functions, which tell what value and selection go
 * with it. Import rows have a different type and so take a separate path throughout. The tables
 * and the index constants in the header have to agree, as lookups and menu filling both rely on
 * them.
 */
#include "source/GUI/WTEditor/ProcessMenus.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "source/GUI/Views/TextControls.h"

#include <array>

namespace {

using V = ProcessValue;
using S = ProcessSelection;

// A row without a value or selection takes the defaults, Zero and None, so only rows that differ
// spell them out.
constexpr ProcessMenuItem kThisTable[] = {
    {0, "Normalize"},
    {1, "Remove DC Offset"},
    {2, "Flip Vertical (Polarity Invert)"},
    {3, "Flip Horizontal (Reverse)"},
    {4, "Shift Horizontal to Zero-Crossing"},
    {5, "Init (Silence)"},
    {6, "Fade Edges (Grid Size)", V::Grid},
    {7, "X-Fade Edges (Grid Size)", V::Grid},
    {8, "Filter (Grid Size)", V::Grid},
    {9, "Sample Redux at Grid Size", V::Grid},
    {10, "Send to Noise Oscillator"},
};

// Tags 119 to 121 are the rows marked OtherOsc, and isOtherOscAction tests that same range as
// plain numbers; moving or adding such a row means changing both.
constexpr ProcessMenuItem kAllTables[] = {
    {100, "Normalize Each (Gained Separately)"},
    {101, "Normalize Same (Max. From All Frames)"},
    {102, "Remove DC Offset"},
    {103, "Flip Vertical (Polarity Invert)"},
    {104, "Flip Horizontal (Reverse)"},
    {105, "Fade Edges (Grid Size)", V::Grid},
    {106, "X-Fade Edges (Grid Size)", V::Grid},
    {107, "X-Fade Edges (16 Samples)", V::Grid},
    {108, "Filter (Grid Size)", V::Grid},
    {109, "Remove Fundamental (HPF)"},
    {110, "Remove Low Spectra (Grid Size)", V::Grid},
    {111, "Remove Low Phases (Grid Size)", V::Grid},
    {112, "Sample Redux at Grid Size", V::Grid},
    {113, "Resize Tables to be Half (2x Total Number)"},
    {114, "Resize Tables to be Double (1/2 Total Number)"},
    {115, "Create PWM from This Table to All"},
    {116, "Nudge All Phases for Fundamental to 50%"},
    {117, "Set Spectra (This Frame to All)"},
    {118, "Set Phases (This Frame to All)"},
    {119, "Set Spectra from Other Osc", V::OtherOsc},
    {120, "Set Phases from Other Osc", V::OtherOsc},
    {121, "Subtract Spectra from Other Osc", V::OtherOsc},
    {122, "Blur Spectra - Adjacent Bins (Grid Size)", V::Grid},
    {123, "Blur Phases - Adjacent Bins (Grid Size)", V::Grid},
    {124, "Blur Spectra - Adjacent Frames (Grid Size)", V::Grid},
    {125, "Blur Phases - Adjacent Frames (Grid Size)", V::Grid},
    {126, "Shift Horizontal to Zero-Crossing"},
};

// These tags fill the range isMorphAction tests. FormulaMessageTarget also sends 204 as its own
// constant after a multi-table harmonic run, so the number cannot change here alone.
constexpr ProcessMenuItem kMorph[] = {
    {200, "Morph - Crossfade"},
    {201, "Morph - Spectral "},
    {202, "Morph - Spectral (Zero Fund. Phase)"},
    {203, "Morph - Spectral (Zero All Phases)"},
    {204, "Remove Morph Tables"},
};

// Tag 301 is absent because the page sends that action without a menu entry. Rows that set a
// selection name Zero explicitly, as the value field comes before it.
constexpr ProcessMenuItem kRemove[] = {
    {300, "Init All (Default)"},
    {302, "Remove: (Current Index)"},
    {303, "Remove: Multiselection ", V::Zero, S::WhenMarked},
    {304, "Remove: Beginning->Selected "},
    {305, "Remove: Selected->End "},
    {306, "Remove All (Except Selected)", V::Zero, S::Always},
};

constexpr ProcessMenuItem kSort[] = {
    {400, "Sort by Spectrum (Peak Spect)"},
    {401, "Sort by Spectrum (Average Spect)"},
    {402, "Sort by Spectrum (Peak Amount)"},
    {403, "Sort by Spectrum (Num w/ Spect)"},
    {404, "Sort by Spectrum (Highest w/ Spect)"},
    {405, "Sort by Spectrum (Fundamental Amt.)"},
    {406, "Sort Randomize"},
    {407, "Reverse Entire Table Order"},
};

constexpr ProcessMenuItem kExport[] = {
    {600, "Export All as 8-bit (.256)..."},
    {601, "Export All as 16-bit (.wav)..."},
    {602, "Export All as 32-bit (.wav)..."},
    {603, "Export All as Single-Cycle Waves"},
    {604, "Export Selection..."},
};

// Each count times its divisor is 256, as in 16 x 16 or 4 x 64.
constexpr ProcessMenuItem kReduceTo[] = {
    {700, "128 (Keep 1/2)"},  {701, "64  (Keep 1/4)"},  {702, "32  (Keep 1/8)"},
    {703, "16  (Keep 1/16)"}, {704, "8   (Keep 1/32)"}, {705, "4   (Keep 1/64)"},
};

// The four FFT rows share one selector title, so only the tag and code tell them apart. Codes rise
// in step with the tags, from 64 at 500 to 72 at 508.
constexpr ImportMenuItem kImport[] = {
    {500, "Audio (via Dynamic Pitch Zero-Snap)...", "Import Audio (Dynamic Pitch Zero-Snap)", 64},
    {501, "Audio (via Dynamic Pitch Follow)...", "Import Audio (Dynamic Pitch Follow)", 65},
    {502, "Audio (via Fixed Frame Size)...", "Import Audio (Pitch Avg)", 66},
    {503, "Audio (via FFT Resynth 256)...", "Import Audio FFT Resynthesis", 67},
    {504, "Audio (via FFT Resynth 512)...", "Import Audio FFT Resynthesis", 68},
    {505, "Audio (via FFT Resynth 1024)...", "Import Audio FFT Resynthesis", 69},
    {506, "Audio (via FFT Resynth 2048)...", "Import Audio FFT Resynthesis", 70},
    {507, "Audio to Single-Cycle (Replaces Selection)...", "Import Single-Cycle Waveform", 71},
    {508, "Audio Frequency Estimation...", "Import Frequency Estimation", 72},
};

}  // namespace

// The spans view constants with static storage, so they and pointers to their rows stay valid for
// the whole run. The import menu falls to the default and yields an empty span.
std::span<const ProcessMenuItem> processMenuItems(int32_t menu)
{
    switch (menu) {
    case 0:
        return kThisTable;
    case 1:
        return kAllTables;
    case 2:
        return kMorph;
    case 3:
        return kRemove;
    case 4:
        return kSort;
    case kExportMenu:
        return kExport;
    case kReduceToMenu:
        return kReduceTo;
    default:
        return {};
    }
}

const char* processMenuName(int32_t menu)
{
    // The order has to match the menu indices, with IMPORT at kImportMenu (5) and EXPORT at
    // kExportMenu (6). The submenu index 7 lies outside the array and gets an empty name.
    static constexpr const char* kNames[kNumProcessMenus] = {"THIS TABLE", "ALL TABLES", "MORPH", "REMOVE",
                                                             "SORT",       "IMPORT",     "EXPORT"};
    return menu >= 0 && menu < kNumProcessMenus ? kNames[menu] : "";
}

std::span<const ImportMenuItem> importMenuItems()
{
    return kImport;
}

const ProcessMenuItem* findProcessMenuItem(int32_t tag)
{
    // The loop includes index 7 so that "Reduce to" tags such as 702 are found; index 5
    // contributes no rows, so tag 500 gives null here and needs findImportMenuItem. Iterating by
    // reference makes the returned pointer refer to the table itself.
    for (int32_t menu = 0; menu <= kReduceToMenu; ++menu)
        for (const auto& item : processMenuItems(menu))
            if (item.tag == tag)
                return &item;
    return nullptr;
}

const ImportMenuItem* findImportMenuItem(int32_t tag)
{
    for (const auto& item : kImport)
        if (item.tag == tag)
            return &item;
    return nullptr;
}

void fillProcessMenu(vgui::COptionMenu& menu, int32_t index, int32_t reduceTag, IVellControlListener* page)
{
    menu.setStyle(menu.getStyle() & ~(vgui::kCheckStyle | vgui::kMultipleCheckStyle));
    menu.removeAllEntry();
    // Any other kind of menu is filled just the same but gets no name.
    if (auto* shown = dynamic_cast<VellAdvancedOptionMenu*>(&menu))
        shown->setDisplayText(processMenuName(index));
    if (index == kImportMenu) {
        for (const auto& item : kImport)
            menu.addEntry(new vgui::CMenuItem(item.title, item.tag));
        return;
    }
    for (const auto& item : processMenuItems(index))
        menu.addEntry(new vgui::CMenuItem(item.title, item.tag));
    // Index 3 is the remove menu, the only one that continues past its own rows.
    if (index != 3)
        return;
    // The submenu lives in its menu, not in the view tree, so nothing would unbind it from the
    // page's parameters when the menu goes: it leaves them now, and its choice still reaches the page.
    auto* reduce = new VellOptionMenu(vgui::CRect(), page, reduceTag);
    // This runs while the submenu still has its tag and listener, and a null page simply skips it.
    if (vgui::IControlListener* listener = reduce->getListener())
        listener->controlTagWillChange(reduce);
    for (const auto& item : kReduceTo)
        reduce->addEntry(new vgui::CMenuItem(item.title, item.tag));
    menu.addEntry(reduce, "Reduce to");
    // Gives up the reference that new created, leaving the submenu to the menu that now holds it;
    // reduce must not be used after this.
    reduce->forget();
}
