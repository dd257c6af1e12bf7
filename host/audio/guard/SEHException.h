#pragma once

#include "host/audio/guard/FaultRecords.h"

#include <exception>
#include <string>

// A processor fault inside a guarded call, thrown by the CSEHandler scope: the code, the fault
// record (its nested link always cleared) and the registers at the fault.
class CSEHException : public std::exception
{
public:
    CSEHException() = default;
    CSEHException(const SFaultRecord& record, const SRegisterRecord& context);
    CSEHException(const CSEHException& other);
    CSEHException& operator=(const CSEHException& other);

    // The short description ("Exception 0x... at ...").
    const char* what() const noexcept override;

    // The report of a fault: empty for code 0; "%s 0x%08X at %p", and when detailed the accessed
    // address of an access violation, a line feed and the register groups the record holds.
    // Answers the process-wide description text, which every call overwrites.
    static const char* FormatDescription(const char* name, const SFaultRecord& record,
                                         const SRegisterRecord& context, bool detailed);

    uint32_t code = 0;
    SFaultRecord record;
    SRegisterRecord context;
    std::string stackText;
};

// The last fault the engine worker reported; overwritten by every report.
CSEHException& SavedException();

// Puts a text on the clipboard through the window layer; false for a null text or while the
// host has no clipboard.
bool CopyTextToClipboard(const char* text);
