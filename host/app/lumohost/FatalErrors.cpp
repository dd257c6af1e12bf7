#include "host/app/lumohost/FatalErrors.h"

#include "host/ui/App.h"
#include "host/ui/CommonDialogs.h"
#include "host/ui/Message.h"

#include <atomic>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// The report file's path, copied once so that the signal handler reads it without allocating.
char reportPath[1024] = {};
std::atomic<bool> pureCallHandler{true};
std::atomic<bool> reportShown{false};
std::function<void()> shutdownDevices;

std::size_t append(char* buffer, std::size_t size, std::size_t at, const char* text)
{
    while (*text != '\0' && at + 1 < size)
        buffer[at++] = *text++;
    buffer[at < size ? at : size - 1] = '\0';
    return at;
}

std::size_t appendHex(char* buffer, std::size_t size, std::size_t at, unsigned long value)
{
    char digits[19] = "0x";
    int n = 0;
    char reversed[16];
    do {
        reversed[n++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0 && n < 16);
    for (int i = 0; i < n; ++i)
        digits[2 + i] = reversed[n - 1 - i];
    digits[2 + n] = '\0';
    return append(buffer, size, at, digits);
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (access violation)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic fault)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    default:
        return "signal";
    }
}

void writeAll(int file, const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(file, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Stderr and the report file, with system calls only.
void writeReport(const char* text, std::size_t length)
{
    writeAll(STDERR_FILENO, text, length);
    writeAll(STDERR_FILENO, "\n", 1);
    if (reportPath[0] == '\0')
        return;
    const int file = ::open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file >= 0) {
        writeAll(file, text, length);
        writeAll(file, "\n", 1);
        ::close(file);
    }
}

// The function that holds an address, as the loader names it ("?" for one it does not export).
std::size_t appendFunction(char* buffer, std::size_t size, std::size_t at, const void* address)
{
    Dl_info symbol{};
    if (address == nullptr || dladdr(address, &symbol) == 0)
        return append(buffer, size, at, "?");
    at = append(buffer, size, at, symbol.dli_sname != nullptr ? symbol.dli_sname : "?");
    at = append(buffer, size, at, " in ");
    return append(buffer, size, at, symbol.dli_fname != nullptr ? symbol.dli_fname : "?");
}

void onFault(int signal, siginfo_t* info, void* context)
{
    const void* programCounter = nullptr;
    const void* caller = nullptr;
#if defined(__x86_64__)
    if (context != nullptr) {
        const greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
        programCounter = reinterpret_cast<const void*>(registers[REG_RIP]);
        // A call through a null pointer faults at 0: the return address on the stack is the caller.
        if (programCounter == nullptr && registers[REG_RSP] != 0)
            caller = *reinterpret_cast<const void* const*>(registers[REG_RSP]);
    }
#endif
    char report[1024];
    std::size_t length = FormatFaultReport(report, sizeof report, signal,
                                           info != nullptr ? info->si_addr : nullptr, programCounter);
    length = append(report, sizeof report, length, "\nIn: ");
    length =
        appendFunction(report, sizeof report, length, programCounter != nullptr ? programCounter : caller);
    if (programCounter == nullptr)
        length = append(report, sizeof report, length, " (called a null function)");
    length = append(report, sizeof report, length, "\nBacktrace:");
    writeReport(report, length);
    // The frames of the faulting thread, the handler's own first; written without allocating
    // (the unwinder was loaded when the handlers were installed).
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    if (reportPath[0] != '\0') {
        const int file = ::open(reportPath, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (file >= 0) {
            backtrace_symbols_fd(frames, count, file);
            ::close(file);
        }
    }
    // The process ends by the signal itself, as it would have without the report.
    struct sigaction fallback
    {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// A report the program can still show: stderr and the file, the devices stopped, the text on the
// clipboard and, on the user-interface thread, in a box.
[[noreturn]] void reportAndEnd(const std::string& text)
{
    writeReport(text.c_str(), text.size());
    if (!reportShown.exchange(true) && isUiThread()) {
        if (shutdownDevices)
            shutdownDevices();
        setClipboardText(text);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
    ::_exit(1);
}

void onTerminate()
{
    std::string text = "Unhandled exception";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            text += std::string(": ") + error.what();
        } catch (...) {
        }
    }
    reportAndEnd(text.substr(0, 513));
}

}  // namespace

extern "C" void __cxa_pure_virtual()
{
    if (pureCallHandler.load())
        reportAndEnd("R6025 - pure virtual function call");
    std::terminate();
}

std::size_t FormatFaultReport(char* buffer, std::size_t size, int signal, const void* address,
                              const void* programCounter)
{
    if (size == 0)
        return 0;
    std::size_t at = append(buffer, size, 0, "Unhandled exception: ");
    at = append(buffer, size, at, signalName(signal));
    at = append(buffer, size, at, " at address ");
    at = appendHex(buffer, size, at, reinterpret_cast<unsigned long>(address));
    at = append(buffer, size, at, ", instruction ");
    return appendHex(buffer, size, at, reinterpret_cast<unsigned long>(programCounter));
}

void SetFatalErrorShutdown(std::function<void()> shutdown)
{
    shutdownDevices = std::move(shutdown);
}

void SetPureCallHandlerEnabled(bool enabled)
{
    pureCallHandler.store(enabled);
}

void InstallFatalErrorHandlers(const std::string& path)
{
    std::strncpy(reportPath, path.c_str(), sizeof reportPath - 1);
    struct sigaction action
    {};
    action.sa_sigaction = &onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // The first backtrace loads the unwinder; in the handler it must not allocate.
    void* frame = nullptr;
    backtrace(&frame, 1);
    for (int signal : kFaultSignals)
        sigaction(signal, &action, nullptr);
    std::set_terminate(&onTerminate);
}
