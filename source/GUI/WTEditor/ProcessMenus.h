// The wavetable editor's seven process menus: each entry's tag is its edit action (100 x menu +
// index), with the value it sends and whether it carries the thumbnail selection. The import
// entries open a file selector and the export entries a save selector instead.
#pragma once

#include <cstdint>
#include <span>

class IVellControlListener;
namespace vgui {
class COptionMenu;
}

enum class ProcessValue : uint8_t
{
    Zero,
    Grid,     // the plain value of the grid size X
    OtherOsc  // the other wavetable oscillator
};

enum class ProcessSelection : uint8_t
{
    None,
    WhenMarked,  // nothing is sent without a marked thumbnail
    Always
};

struct ProcessMenuItem
{
    int32_t tag;
    const char* title;
    ProcessValue value = ProcessValue::Zero;
    ProcessSelection selection = ProcessSelection::None;
};

// An import entry: the title of its file selector and the selector's code.
struct ImportMenuItem
{
    int32_t tag;
    const char* title;
    const char* selectorTitle;
    int32_t code;
};

inline constexpr int32_t kNumProcessMenus = 7;
inline constexpr int32_t kImportMenu = 5;
inline constexpr int32_t kExportMenu = 6;
// The "Reduce to" submenu of the remove menu.
inline constexpr int32_t kReduceToMenu = 7;
// Actions the page sends without a menu entry.
inline constexpr int32_t kActionSendToNoise = 10;
inline constexpr int32_t kActionInsertTable = 301;
inline constexpr int32_t kActionRemoveCurrent = 302;
inline constexpr int32_t kActionRemoveMarked = 303;
inline constexpr int32_t kActionRemoveAllButMarked = 306;
inline constexpr int32_t kActionAddOrRemove = 1000;
inline constexpr int32_t kActionNudgeAmp = 1001;
inline constexpr int32_t kActionNudgeTime = 1002;
inline constexpr int32_t kActionCopy = 1005;
inline constexpr int32_t kActionPaste = 1007;
inline constexpr int32_t kActionClearSet = 1008;
inline constexpr int32_t kActionAppendTable = 1009;

// The entries of menu 0..6 or of the "Reduce to" submenu (7), in menu order; the import menu's
// entries are in importMenuItems().
std::span<const ProcessMenuItem> processMenuItems(int32_t menu);
std::span<const ImportMenuItem> importMenuItems();
// What the box of menu 0..6 shows: the menu's name, as its entries are commands rather than a value.
const char* processMenuName(int32_t menu);
// The entry of an edit action, or null (imports and the page's own actions).
const ProcessMenuItem* findProcessMenuItem(int32_t tag);
const ImportMenuItem* findImportMenuItem(int32_t tag);
// True for the three entries that need another wavetable oscillator.
inline bool isOtherOscAction(int32_t tag)
{
    return tag >= 119 && tag <= 121;
}
inline bool isMorphAction(int32_t tag)
{
    return tag >= 200 && tag <= 204;
}

// Empties the menu (clearing its check-mark styles), names it (an editor menu shows the name) and
// fills it with menu `menu`'s entries;
// the remove menu (3) ends with the "Reduce to" submenu, a menu of its own with the tag
// reduceTag and the page as its listener.
void fillProcessMenu(vgui::COptionMenu& menu, int32_t index, int32_t reduceTag, IVellControlListener* page);
