/*
 * Turns processor-fault signals on a guarded thread into C++ exceptions. Constructing a guard
 * installs the process-wide handlers once and gives the thread an alternate signal stack. Invoke
 * links a frame from its own stack into a per-thread chain and marks a return point; when a signal
 * arrives, onFault fills the innermost frame and jumps back there, and Invoke throws from ordinary
 * code. A fault on a thread with an empty chain is passed to the handler that was installed
 * earlier.
 */
#include "host/audio/guard/SEHandler.h"

#include <array>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <ucontext.h>

namespace {

// One armed guard on the thread's stack; the innermost is the thread's top.
struct GuardFrame
{
    sigjmp_buf target;
    GuardFrame* previous = nullptr;
    SFaultRecord record;
    SRegisterRecord context;
};

// The frames live on the stack of the Invoke calls that made them, so each way out of Invoke must
// reset this pointer before its frame disappears.
thread_local GuardFrame* topFrame = nullptr;

std::atomic<bool> translationEnabled{true};

constexpr std::array<int, 4> kGuardedSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousActions[std::size(kGuardedSignals)];
std::once_flag handlersInstalled;

// Alternate signal stacks come from a fixed pool, so that arming a guard never allocates.
constexpr size_t kAltStackSize = 64 * 1024;
constexpr int kAltStacks = 32;
alignas(64) char altStackPool[kAltStacks][kAltStackSize];
std::atomic<bool> altStackTaken[kAltStacks];

struct ThreadAltStack
{
    int slot = -1;
    char* heapStack = nullptr;
    // Set at the first attempt, whether or not a stack was obtained, so a thread tries just once.
    bool checked = false;

    ~ThreadAltStack()
    {
        if (slot < 0 && heapStack == nullptr)
            return;
        // The kernel must stop using the memory before the slot or heap block is given back;
        // otherwise another thread could claim a stack on which this one still receives signals.
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        if (slot >= 0)
            altStackTaken[slot].store(false, std::memory_order_release);
        std::free(heapStack);
    }
};

thread_local ThreadAltStack threadAltStack;

void prepareAltStack()
{
    ThreadAltStack& own = threadAltStack;
    if (own.checked)
        return;
    own.checked = true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
        return;  // the thread has one already
    char* memory = nullptr;
    for (int i = 0; i < kAltStacks && memory == nullptr; ++i) {
        // A failed exchange writes the slot's value into expected, so it has to be false again for
        // each slot.
        bool expected = false;
        if (altStackTaken[i].compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            own.slot = i;
            memory = altStackPool[i];
        }
    }
    // With all 32 slots taken, the next thread gets its stack from the heap, and its
    // ThreadAltStack frees it when the thread ends.
    if (memory == nullptr)
        memory = own.heapStack = static_cast<char*>(std::malloc(kAltStackSize));
    if (memory == nullptr)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    sigaltstack(&stack, nullptr);
}

uint32_t faultCode(int signal, const siginfo_t* info)
{
    switch (signal) {
    case SIGSEGV:
        return kFaultAccessViolation;
    case SIGBUS:
        // Misalignment is told from the other bus errors by si_code alone; whatever else raises
        // SIGBUS is reported as a failed page-in.
        return info->si_code == BUS_ADRALN ? kFaultDatatypeMisalignment : kFaultInPageError;
    case SIGILL:
        return info->si_code == ILL_PRVOPC ? kFaultPrivilegedInstruction : kFaultIllegalInstruction;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV:
            return kFaultIntegerDivideByZero;
        case FPE_INTOVF:
            return kFaultIntegerOverflow;
        case FPE_FLTDIV:
            return kFaultFloatDivideByZero;
        case FPE_FLTOVF:
            return kFaultFloatOverflow;
        case FPE_FLTUND:
            return kFaultFloatUnderflow;
        case FPE_FLTRES:
            return kFaultFloatInexactResult;
        case FPE_FLTSUB:
            return kFaultFloatStackCheck;
        default:
            return kFaultFloatInvalidOperation;
        }
    default:
        return 0;
    }
}

void recordFault(GuardFrame& frame, int signal, const siginfo_t* info, const ucontext_t* uc)
{
    const greg_t* g = uc->uc_mcontext.gregs;
    SFaultRecord& record = frame.record;
    record = SFaultRecord{};
    record.code = faultCode(signal, info);
    record.address = static_cast<uint64_t>(g[REG_RIP]);
    if (record.code == kFaultAccessViolation || record.code == kFaultInPageError) {
        // Bit 1 of the page-fault error code: the access was a write.
        record.parameterCount = 2;
        record.information[0] = (static_cast<uint64_t>(g[REG_ERR]) & 2) != 0 ? 1 : 0;
        record.information[1] = reinterpret_cast<uint64_t>(info->si_addr);
    }

    SRegisterRecord& c = frame.context;
    c = SRegisterRecord{};
    c.contextFlags = kContextControl | kContextInteger | kContextSegments;
    // One 64-bit value packs four 16-bit selectors, from the low end cs, gs, fs and ss. For
    // example 0x002B000000000033 gives cs 0x33, ss 0x2B and zero for the other two. The signal
    // context has no ds or es, so those stay 0.
    const auto segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    c.cs = static_cast<uint16_t>(segments);
    c.gs = static_cast<uint16_t>(segments >> 16);
    c.fs = static_cast<uint16_t>(segments >> 32);
    c.ss = static_cast<uint16_t>(segments >> 48);
    c.eflags = static_cast<uint32_t>(g[REG_EFL]);
    c.mxcsr = uc->uc_mcontext.fpregs != nullptr ? uc->uc_mcontext.fpregs->mxcsr : 0;
    c.rax = static_cast<uint64_t>(g[REG_RAX]);
    c.rbx = static_cast<uint64_t>(g[REG_RBX]);
    c.rcx = static_cast<uint64_t>(g[REG_RCX]);
    c.rdx = static_cast<uint64_t>(g[REG_RDX]);
    c.rsi = static_cast<uint64_t>(g[REG_RSI]);
    c.rdi = static_cast<uint64_t>(g[REG_RDI]);
    c.rsp = static_cast<uint64_t>(g[REG_RSP]);
    c.rbp = static_cast<uint64_t>(g[REG_RBP]);
    c.r8 = static_cast<uint64_t>(g[REG_R8]);
    c.r9 = static_cast<uint64_t>(g[REG_R9]);
    c.r10 = static_cast<uint64_t>(g[REG_R10]);
    c.r11 = static_cast<uint64_t>(g[REG_R11]);
    c.r12 = static_cast<uint64_t>(g[REG_R12]);
    c.r13 = static_cast<uint64_t>(g[REG_R13]);
    c.r14 = static_cast<uint64_t>(g[REG_R14]);
    c.r15 = static_cast<uint64_t>(g[REG_R15]);
    c.rip = static_cast<uint64_t>(g[REG_RIP]);
}

// A fault outside every guard: the handler that was there before ours decides.
void forwardToPrevious(int signal, siginfo_t* info, void* uc)
{
    for (size_t i = 0; i < kGuardedSignals.size(); ++i) {
        if (kGuardedSignals[i] != signal)
            continue;
        const struct sigaction& previous = previousActions[i];
        // SA_SIGINFO tells which of the two handler forms the earlier action holds, and so how it
        // has to be called.
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signal, info, uc);
            return;
        }
        // An earlier SIG_IGN is not honoured: like SIG_DFL, it falls through to the default action
        // below, because returning would only repeat the faulting instruction.
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
            previous.sa_handler != nullptr) {
            previous.sa_handler(signal);
            return;
        }
    }
    // Default action: put it back; the faulting instruction runs again and ends the process.
    struct sigaction fallback
    {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void onFault(int signal, siginfo_t* info, void* uc)
{
    GuardFrame* frame = topFrame;
    if (frame == nullptr) {
        forwardToPrevious(signal, info, uc);
        return;
    }
    recordFault(*frame, signal, info, static_cast<const ucontext_t*>(uc));
    // A fault while this guard reports goes to the guard around it.
    topFrame = frame->previous;
    // The jump leaves the alternate stack and restores the signal mask saved by sigsetjmp. Without
    // that the signal would stay blocked, and the next fault of the same kind would end the
    // process instead of reaching a guard.
    siglongjmp(frame->target, 1);
}

void installHandlers()
{
    for (size_t i = 0; i < kGuardedSignals.size(); ++i) {
        struct sigaction action
        {};
        action.sa_sigaction = &onFault;
        // SA_ONSTACK runs the handler on the alternate stack, which is what makes a stack overflow
        // reportable: the normal stack has no room left for a handler.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kGuardedSignals[i], &action, &previousActions[i]);
    }
}

}  // namespace

// The switch is read once, here. A guard made while translation was on keeps catching faults after
// it is turned off, and one made while it was off stays a plain call.
CSEHandler::CSEHandler() : installed_(translationEnabled.load(std::memory_order_relaxed))
{
    if (!installed_)
        return;
    std::call_once(handlersInstalled, installHandlers);
    // Serves the constructing thread only. Another thread that calls through this guard needs
    // PrepareThread, or a guard of its own, to have an alternate stack.
    prepareAltStack();
}

void CSEHandler::SetTranslationEnabled(bool enabled)
{
    translationEnabled.store(enabled, std::memory_order_relaxed);
}

bool CSEHandler::TranslationEnabled()
{
    return translationEnabled.load(std::memory_order_relaxed);
}

void CSEHandler::PrepareThread()
{
    if (TranslationEnabled())
        prepareAltStack();
}

void CSEHandler::Invoke(void (*function)(void*), void* context)
{
    if (!installed_) {
        function(context);
        return;
    }
    GuardFrame frame;
    frame.previous = topFrame;
    // Answers 0 on the direct call and 1 when onFault jumps back; the second argument asks for the
    // signal mask to be saved too.
    if (sigsetjmp(frame.target, 1) == 0) {
        topFrame = &frame;
        // An ordinary C++ exception from the call passes through unchanged, but the frame must be
        // unlinked first, or a later fault would jump into a stack frame that no longer exists.
        try {
            function(context);
        } catch (...) {
            topFrame = frame.previous;
            throw;
        }
        topFrame = frame.previous;
        return;
    }
    // Back from the fault handler, which already made the guard around this one the top.
    throw CSEHException(frame.record, frame.context);
}
