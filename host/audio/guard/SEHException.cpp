/*
 * Turns a fault record and a register snapshot into an exception object and into the text of a
 * report. FormatDescription builds its text in one process-wide buffer and answers a pointer to
 * it, and what() goes through the same path. A caller that wants to keep a text therefore copies
 * it before the next description is made, on whatever thread that happens.
 */
#include "host/audio/guard/SEHException.h"

#include "host/audio/HostAppLink.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

char description[2048];

// Appends to the description; the text is cut at the buffer's end.
class DescriptionWriter
{
public:
    DescriptionWriter() { description[0] = '\0'; }

    template <class... Args>
    void add(const char* format, Args... args)
    {
        // used_ stops at 2047 at most, so the last byte stays free for the terminating zero; once
        // there, later pieces are dropped.
        if (used_ >= sizeof description - 1)
            return;
        const int written = std::snprintf(description + used_, sizeof description - used_, format, args...);
        // snprintf answers the length the whole text would have had, not what fitted. With 2000
        // characters used and 100 more wanted, the sum of 2100 is cut to 2047.
        if (written > 0)
            used_ = std::min(sizeof description - 1, used_ + static_cast<size_t>(written));
    }

private:
    size_t used_ = 0;
};

unsigned long long u64(uint64_t v)
{
    return static_cast<unsigned long long>(v);
}

}  // namespace

CSEHException::CSEHException(const SFaultRecord& faultRecord, const SRegisterRecord& registers)
    : code(faultRecord.code), record(faultRecord), context(registers)
{
    // The link points to a record this object does not own and which may be gone when the
    // exception is read, so the copy drops it.
    record.nested = nullptr;
}

CSEHException::CSEHException(const CSEHException& other)
    : std::exception(other), code(other.code), record(other.record), context(other.context)
{
    record.nested = nullptr;
}

CSEHException& CSEHException::operator=(const CSEHException& other)
{
    code = other.code;
    record = other.record;
    record.nested = nullptr;
    context = other.context;
    // A stack text does not travel with a copy: assignment clears it here, and the copy
    // constructor starts with an empty one.
    stackText.clear();
    return *this;
}

const char* CSEHException::what() const noexcept
{
    return FormatDescription("Exception", record, context, false);
}

const char* CSEHException::FormatDescription(const char* name, const SFaultRecord& record,
                                             const SRegisterRecord& context, bool detailed)
{
    DescriptionWriter out;
    // Code 0 stands for no fault. The writer has just emptied the buffer, so the answer is an
    // empty text, not the previous report.
    if (record.code == 0)
        return description;
    // Pointers print as 16 upper-case hexadecimal digits.
    out.add("%s 0x%08" PRIX32 " at %016llX", name != nullptr ? name : "", record.code, u64(record.address));
    if (!detailed)
        return description;
    if (record.code == kFaultAccessViolation)
        out.add(" %s %016llX", record.information[0] != 0 ? "writing to" : "reading from",
                u64(record.information[1]));
    out.add("\n");
    const uint32_t flags = context.contextFlags;
    if ((flags & kContextControl) != 0)
        out.add("\nCS:RIP=%X:%016llX SS:RSP=%X:%016llX RBP=%016llX\nFlags=%016llX MXCSR=%016llX", context.cs,
                u64(context.rip), context.ss, u64(context.rsp), u64(context.rbp), u64(context.eflags),
                u64(context.mxcsr));
    if ((flags & kContextSegments) != 0)
        out.add("\nDS =%016llX ES =%016llX FS =%016llX GS =%016llX", u64(context.ds), u64(context.es),
                u64(context.fs), u64(context.gs));
    if ((flags & kContextInteger) != 0) {
        out.add("\nRAX=%016llX RBX=%016llX RCX=%016llX RDX=%016llX\nRSI=%016llX RDI=%016llX",
                u64(context.rax), u64(context.rbx), u64(context.rcx), u64(context.rdx), u64(context.rsi),
                u64(context.rdi));
        out.add("\nR8 =%016llX R9 =%016llX R10=%016llX R11=%016llX\nR12=%016llX R13=%016llX R14=%016llX "
                "R15=%016llX",
                u64(context.r8), u64(context.r9), u64(context.r10), u64(context.r11), u64(context.r12),
                u64(context.r13), u64(context.r14), u64(context.r15));
    }
    return description;
}

CSEHException& SavedException()
{
    static CSEHException saved;
    return saved;
}

bool CopyTextToClipboard(const char* text)
{
    if (text == nullptr)
        return false;
    IHostAppLink* link = HostAppLink();
    return link != nullptr && link->SetClipboardText(text);
}
