#pragma once

// The texts of a plug-in's file-selector record: the filter its file types give, and the answer
// the host writes back (texts the host allocates are freed again by FreeFileSelectorAnswer).

#include "host/binding/PlugInTypes.h"

#include <string>
#include <vector>

// "Name (*.ext)|*.ext|" per type, "All Types (...)" with several, "All Files (*.*)" last; empty
// without types.
std::string FileSelectorFilter(const FileSelectRecord& record);

// Writes the chosen paths into the record as its command asks; false when they do not fit it (a
// second list, a return buffer without size, an unknown command).
bool StoreFileSelectorAnswer(FileSelectRecord& record, const std::vector<std::string>& paths);

// Frees what StoreFileSelectorAnswer allocated (reserved 1) and clears the mark.
void FreeFileSelectorAnswer(FileSelectRecord& record);
