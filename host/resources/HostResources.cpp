/*
 * Supplies the host's user interface data from code: strings, toolbar layouts, the main menu, the
 * keyboard accelerators and texts read from disk. registerHostResources hands over the strings,
 * toolbars and image folder once, while the menu and the accelerator table are built anew for each
 * caller. Command ids tie the parts together: the same number in a toolbar, a menu and an
 * accelerator stands for one command and must be changed in all of them. Images and texts are
 * looked for beside the program first and in the build's resource folder otherwise.
 */
#include "host/resources/HostResources.h"

#include "host/ui/KeyCodes.h"
#include "host/ui/Resources.h"
#include "platform/ProcessInfo.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace {

// Indexed by MIDI controller number, so the position is the meaning: inserting or removing a line
// would shift the names after it. Null marks a controller that gets no string;
// registerHostResources skips it.
const char* const controllerNames[128] = {
    "Bank Select",
    "Modulation",
    "Breath",
    nullptr,
    "Foot Controller",
    "Portamento Time",
    nullptr,
    "Volume",
    "Balance",
    nullptr,
    "Pan",
    "Expression",
    "Effect 1",
    "Effect 2",
    nullptr,
    nullptr,
    "General Purpose 1",
    "General Purpose 2",
    "General Purpose 3",
    "General Purpose 4",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Pedal (Sustain)",
    "Portamento",
    "Pedal (Sostenuto)",
    "Pedal (Soft)",
    "Pedal (Legato)",
    "Hold 2",
    "Sound Ctrl 1",
    "Sound Ctrl 2",
    "Sound Ctrl 3",
    "Sound Ctrl 4",
    "Sound Ctrl 5",
    "Sound Ctrl 6",
    "Sound Ctrl 7",
    "Sound Ctrl 8",
    "Sound Ctrl 9",
    "Sound Ctrl 10",
    "General Purpose 5",
    "General Purpose 6",
    "General Purpose 7",
    "General Purpose 8",
    "Portamento Control",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "External Effects Depth",
    "Tremolo Depth",
    "Chorus Depth",
    "Celeste (Detune) Depth",
    "Phaser Depth",
    "RPN Increment",
    "RPN Decrement",
    "NRPN LSB",
    "NRPN MSB",
    "RPN LSB",
    "RPN MSB",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "All Sound Off",
    "Reset All Controllers",
    "Local Control",
    "All Notes Off",
    "Omni Off",
    "Omni On",
    "Mono",
    "Poly",
};

struct StringEntry
{
    UINT id;
    const char* text;
};

// File dialog filters are pairs of label and pattern separated by bars, as in MFC. Texts with %s
// or %d are printf-style formats, so the placeholders must match the arguments passed with that
// id. The program's title stands under both 128 and 57344, so a rename has to reach both. Ids 300
// to 427 are left to the controller names.
const StringEntry strings[] = {
    {66, "1.43"},
    {68, "PlugIn Files (*.vst3)|*.vst3|All Files (*.*)|*.*||"},
    {85, "MIDI/Parameter Mapping Files (.vstmap)|*.vstmap|Profile Files (.ini)|*.ini|All Files (*.*)|*.*||"},
    {86, "Octave"},
    {87, "Octaves"},
    {88, "Semitone"},
    {89, "Semitones"},
    {90, "Effect Program Files (.fxp)|*.fxp|All Files|*.*||"},
    {91, "Effect Bank Files (.fxb)|*.fxb|All Files|*.*||"},
    {92, "VST3 Preset Files (.vstpreset)|*.vstpreset|"},
    {93, "samples"},
    {94, "fixed"},
    {95, "b/s"},
    {96, "nonstandard"},
    {97,
     "Attention: the file does not have the format expected by the PlugIn!\nIn some cases, this might work "
     "(if, for example, the file format has changed between two versions but the PlugIn can handle the "
     "differences); in others, it might not, or even produce disastrous results.\nDo you want to load the "
     "bank anyway?"},
    {98, "Do you want to unload the current file?"},
    {99, "Engine Configuration"},
    {100, "Stopping VST Host..."},
    {101, "Assign Engine Input Channels"},
    {102, "Assign Engine Output Channels"},
    {103, "Engine Input"},
    {104, "Engine Output"},
    {105, "Wave Device"},
    {106, "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*||"},
    {107, "The specified file already exists!\nDo you really want to overwrite it with a new recording?"},
    {108, "Do you want to save the recording?"},
    {109,
     "Error moving\n  %s\nto\n  %s\nIf you want to keep the recording, you can try to rename the temporary "
     "recording by hand.\nStarting recording again will overwrite it."},
    {110, "[LumoHost, a standalone host for VST instruments](https://tarn.example/lumohost) V1.43 x64\nMade "
          "by Tarn"},
    {111, "Sending MIDI Reset on Channel #%d..."},
    {112,
     "Audio Files (*.wav; *.mp3)|*.wav; *.mp3|Wave Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3|All Files "
     "(*.*)|*.*||"},
    {128, "LumoHost"},
    {132,
     "Error loading %s\n\nPlease make sure that you started LumoHost through a link named after the PlugIn "
     "bundle you're trying to use as a standalone program/VSTi, placed beside that bundle!\nIf, for example, "
     "you want to play Attack.vst3, make a link named Attack to LumoHost in the folder of Attack.vst3."},
    {135, "All Types (%s)|%s|"},
    {136, "All Files (*.*)|*.*||"},
    {137, "* All *"},
    {138, "Oct"},
    {152, "Keyboard Bar Configuration"},
    {200, "* No MIDI *"},
    {201, "* No Wave *"},
    {202, "* No Channel Selection *"},
    {600, "* None *"},
    {601, "Bank"},
    {602, "Program"},
    {603, "CC"},
    {604, "RPN"},
    {605, "NRPN"},
    {606, "Pitch"},
    {607, "Note On Velocity"},
    {608, "Note Off Velocity"},
    {609, "Polyphonic Aftertouch"},
    {610, "Channel Pressure"},
    {611, "CC Relative 2C"},
    {612, "CC Relative Bin"},
    {613, "CC Relative SB"},
    {614, "Note On Key"},
    {615, "Note Off Key"},
    {616, "Poly Aftertouch Key"},
    {617, "Clock"},
    {618, "Start"},
    {619, "Stop"},
    {620, "Continue"},
    {621, "Note On/Off Velocity"},
    {622, "Note On/Off Key"},
    {623, "Timer"},
    {624, "HUI Fader"},
    {625, "HUI Encoder/LEDs"},
    {626, "HUI Switch/LED"},
    {630, "Type"},
    {631, "#"},
    {632, "From"},
    {633, "To"},
    {634, "Parameter"},
    {635, "->"},
    {636, "Chn"},
    {637, "* Learn *"},
    {638, "Bits"},
    {639, "Kill"},
    {641, "Mode"},
    {650, "Set"},
    {651, "Toggle"},
    {652, "Relative"},
    {653, "From"},
    {654, "To"},
    {655, "Catch"},
    {656, "Filter"},
    {657, "Proportional"},
    {1178, "Filter Notes"},
    {32787, "Selects the current program number\nSelect Program"},
    {32803, "100.00%"},
    {32805, "Current Speed in BPM\nBPM"},
    {32811, "-999.9dB"},
    {57344, "LumoHost"},
    {57345, "Ready"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},
};

// A missing path, a failed stat and a plain file all give false; a symbolic link to a folder
// counts as one because stat follows links.
bool isFolder(const std::string& path)
{
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder beside the program, else the build tree's.
std::string resourceFolder(const char* leaf)
{
    if (std::optional<std::string> program = platform::executablePath()) {
        // Keeps the path up to and including the last slash: /opt/host/bin/app gives
        // /opt/host/bin/. Without a slash rfind returns npos, adding 1 wraps to 0 and the result
        // is a path relative to the working directory.
        std::string beside = program->substr(0, program->rfind('/') + 1) + "lumohost-resources/" + leaf;
        // Tested for each leaf separately, so images may come from beside the program while texts
        // come from the build's folder.
        if (isFolder(beside))
            return beside;
    }
    // Returned without a test for existence, so callers have to cope with a folder that isn't
    // there.
    return std::string(NORVA_HOST_RESOURCE_DIR) + "/" + leaf;
}

struct MenuItem
{
    UINT id;  // 0: separator
    const char* text;
};

// Builds one flat menu level; nested menus are appended by the caller, who owns the result and
// passes it to the parent.
std::unique_ptr<CMenu> popup(std::initializer_list<MenuItem> items)
{
    auto menu = std::make_unique<CMenu>();
    menu->CreatePopupMenu();
    // Separators carry a null text, which becomes an empty string before it reaches AppendMenu.
    for (const MenuItem& item : items)
        menu->AppendMenu(item.id == 0 ? MF_SEPARATOR : MF_STRING, item.id, item.text ? item.text : "");
    return menu;
}

}  // namespace

// May be called repeatedly and from several threads: call_once runs the body a single time and
// makes concurrent callers wait for it. If the body throws, a later call starts it again.
void registerHostResources()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const StringEntry& entry : strings)
            registerString(entry.id, entry.text);
        // Controller n gets string id 300 + n, so Volume, controller 7, is 307. Code that looks up
        // a name has to allow for the gaps left by null entries.
        for (UINT n = 0; n < 128; ++n)
            if (controllerNames[n] != nullptr)
                registerString(300 + n, controllerNames[n]);
        // The non-zero numbers are command ids from buildMainMenu, apart from 32787 and 32805,
        // which have their own texts in the string table. Zeros stand between the groups.
        registerToolbar(128, {16,
                              15,
                              {32789, 0, 32797, 32796, 32787, 0, 32782, 32783, 0, 32805, 32804, 0, 32832, 0,
                               59397, 32801, 0, 57664},
                              "TOOLBAR128"});
        // The first nine ids keep the order of the Recorder submenu in buildMainMenu, from Full
        // Rewind to Full Forward.
        registerToolbar(159, {16,
                              15,
                              {32816, 32817, 32818, 32823, 32822, 32819, 32824, 32820, 32821, 0, 32828, 0,
                               32827, 0, 32825, 32826},
                              "TOOLBAR159"});
        addResourceFolder(hostImageFolder());
    });
}

std::string hostImageFolder()
{
    return resourceFolder("images");
}

// Items appear in the order of the calls. An ampersand marks the mnemonic letter and a tab sets
// off the shortcut, which is only shown: the key itself comes from hostAccelerators, so Alt+N,
// Alt+P and F11 must agree in both places.
std::unique_ptr<CMenu> buildMainMenu()
{
    auto bar = std::make_unique<CMenu>();
    bar->CreateMenu();
    bar->AppendMenu(MF_POPUP, popup({{32836, "Autosave PlugIn Ban&k"}, {0, nullptr}, {57665, "E&xit"}}),
                    "&File");
    auto plugIn = popup({{32782, "&Load Bank..."},
                         {32783, "&Save Bank"},
                         {32784, "Save Bank &As..."},
                         {0, nullptr},
                         {32810, "&Filters..."},
                         {32840, "&Transformations..."},
                         {32843, "MIDI -> Parameter..."},
                         {32844, "Parameter -> MIDI..."},
                         {0, nullptr},
                         {32772, "&Name Program..."},
                         {32806, "Loa&d Program..."},
                         {32807, "Sav&e Program..."},
                         {0, nullptr},
                         {32796, "Ne&xt Program\tAlt+N"},
                         {32797, "Pre&vious Program\tAlt+P"}});
    // Appended while plugIn still points to the menu; the move in the next statement hands it to
    // the bar and leaves the pointer null.
    plugIn->AppendMenu(MF_POPUP, popup({{33000, "&Programs"}}), "&Programs");
    bar->AppendMenu(MF_POPUP, std::move(plugIn), "&PlugIn");
    auto engine = popup({{32789, "&Run"},
                         {32792, "R&estart"},
                         {0, nullptr},
                         {32804, "&BPM..."},
                         {32833, "&Configure..."},
                         {32842, "Soft Clipping"},
                         {0, nullptr}});
    engine->AppendMenu(MF_POPUP,
                       popup({{32816, "Full Rewind"},
                              {32817, "Rewind"},
                              {32818, "Play Backwards"},
                              {32823, "Stop"},
                              {32822, "Record"},
                              {32819, "Play"},
                              {32824, "Pause"},
                              {32820, "Fast Forward"},
                              {32821, "Full Forward"},
                              {0, nullptr},
                              {32829, "Add to I&nput"},
                              {32828, "&Autorepeat"},
                              {32830, "Autorepeat &Winding"},
                              {32835, "Player S&ync"},
                              {0, nullptr},
                              {32825, "Recorder F&ile..."}}),
                       "Rec&order");
    engine->AppendMenu(MF_STRING, 32826, "Confi&gure Recorder");
    engine->AppendMenu(MF_SEPARATOR);
    engine->AppendMenu(MF_STRING, 32832, "Midi P&anic");
    bar->AppendMenu(MF_POPUP, std::move(engine), "E&ngine");
    bar->AppendMenu(MF_POPUP,
                    popup({{32777, "&MIDI..."},
                           {32778, "&Wave..."},
                           {0, nullptr},
                           {32793, "&Asio Control Panel..."},
                           {32802, "Asio &Channel Selection..."}}),
                    "&Devices");
    bar->AppendMenu(MF_POPUP,
                    popup({{32839, "Li&near Knobs"},
                           {0, nullptr},
                           {59399, "M&enu Bar"},
                           {59392, "&Toolbar"},
                           {59393, "&Status Bar"},
                           {59398, "&Recorder Bar"},
                           {59397, "&Keyboard Bar"},
                           {0, nullptr},
                           {32801, "&Configure Keyboard Bar..."},
                           {32831, "Capture Keyboard\tF11"},
                           {0, nullptr},
                           {32813, "Status Bar &Level Meter"},
                           {32838, "Minimize to S&ystem Tray"},
                           {32775, "Resi&ze"},
                           {32812, "Check &Max Size"}}),
                    "&View");
    bar->AppendMenu(MF_POPUP, popup({{57664, "&About..."}, {32841, "&Donate"}}), "&Help");
    return bar;
}

// Copy, paste, cut and undo each have two key combinations, such as Ctrl+C and Ctrl+Insert for
// copy, and both must name the same id to behave alike.
CAcceleratorTable hostAccelerators()
{
    constexpr UINT ID_EDIT_COPY = 57634, ID_FILE_NEW = 57600, ID_EDIT_PASTE = 57637, ID_EDIT_UNDO = 57643,
                   ID_EDIT_CUT = 57635, ID_NEXT_PANE = 57680, ID_PREV_PANE = 57681;
    // FVIRTKEY makes the second field a virtual-key code, which for letters is the upper-case
    // character; a lower-case 'n' would be 0x6E, the code of the numeric keypad's decimal key.
    // Modifiers are part of the match, so Alt+N and Ctrl+N are separate commands.
    return CAcceleratorTable({
        {FVIRTKEY | FALT, 'N', 32796},
        {FVIRTKEY | FALT, 'P', 32797},
        {FVIRTKEY, VK_F11, 32831},
        {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
        {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
        {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
        {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
        {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
        {FVIRTKEY, VK_F6, ID_NEXT_PANE},
        {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
        {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
        {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
        {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
        {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
    });
}

// Answers nullopt for a file that can't be opened and for a type other than exactly "TXT" or
// "HTML"; the comparison is case-sensitive.
std::optional<std::string> loadTextResource(int id, const std::string& type)
{
    const char* extension = type == "TXT" ? "txt" : type == "HTML" ? "html" : nullptr;
    if (extension == nullptr)
        return std::nullopt;
    // Id 130 with type HTML reads 130.html in the text folder. Binary mode hands the bytes over
    // unchanged, line ends included.
    std::ifstream in(resourceFolder("text") + "/" + std::to_string(id) + "." + extension, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    // An empty file sets the string stream's fail bit here, but str() still gives an empty string,
    // so the caller can tell it from a missing file.
    text << in.rdbuf();
    return text.str();
}
