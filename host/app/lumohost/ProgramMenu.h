// The plug-in's programs in the "&PlugIn" menu: one submenu per 16 programs, items "n. name"
// with the command 33000 + n, the current program checked.
#pragma once

class CMenu;
class CPlugIF;

constexpr unsigned kFirstProgramCommand = 33000;
constexpr int kProgramsPerSubmenu = 16;

// Rebuilds the program entries of `menu` (from the third item on) for the plug-in, which may be
// null. Names come from the plug-in by index; a plug-in that cannot name them so has each program
// selected in turn (and the current one selected again), and an empty name reads "Program n".
void BuildProgramMenu(CMenu& menu, CPlugIF* plugIF, int programNumberBase = 0);
