#pragma once

#include <cstdint>

// Fault codes in the form the reports print.
constexpr uint32_t kFaultAccessViolation = 0xC0000005;
constexpr uint32_t kFaultInPageError = 0xC0000006;
constexpr uint32_t kFaultDatatypeMisalignment = 0x80000002;
constexpr uint32_t kFaultIllegalInstruction = 0xC000001D;
constexpr uint32_t kFaultPrivilegedInstruction = 0xC0000096;
constexpr uint32_t kFaultIntegerDivideByZero = 0xC0000094;
constexpr uint32_t kFaultIntegerOverflow = 0xC0000095;
constexpr uint32_t kFaultFloatDenormalOperand = 0xC000008D;
constexpr uint32_t kFaultFloatDivideByZero = 0xC000008E;
constexpr uint32_t kFaultFloatInexactResult = 0xC000008F;
constexpr uint32_t kFaultFloatInvalidOperation = 0xC0000090;
constexpr uint32_t kFaultFloatOverflow = 0xC0000091;
constexpr uint32_t kFaultFloatUnderflow = 0xC0000093;
constexpr uint32_t kFaultFloatStackCheck = 0xC0000092;

// What happened: the code, where, and for an access violation whether it wrote (information 0
// non-zero) and which address it touched (information 1).
struct SFaultRecord
{
    uint32_t code = 0;
    uint32_t flags = 0;
    const SFaultRecord* nested = nullptr;
    uint64_t address = 0;
    uint32_t parameterCount = 0;
    uint64_t information[15] = {};
};

// Which groups of the register record are filled.
constexpr uint32_t kContextControl = 0x100001;
constexpr uint32_t kContextInteger = 0x100002;
constexpr uint32_t kContextSegments = 0x100004;

// The processor's registers at the fault.
struct SRegisterRecord
{
    uint32_t contextFlags = 0;
    uint32_t mxcsr = 0;
    uint16_t cs = 0, ds = 0, es = 0, fs = 0, gs = 0, ss = 0;
    uint32_t eflags = 0;
    uint64_t rax = 0, rcx = 0, rdx = 0, rbx = 0, rsp = 0, rbp = 0, rsi = 0, rdi = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    uint64_t rip = 0;
};
