#pragma once

#include "host/audio/guard/SEHException.h"

#include <optional>
#include <type_traits>
#include <utility>

// A per-thread guard around calls into foreign code (plug-ins, drivers). While exception
// translation is on, a processor fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) inside Call is caught
// on the faulting thread, its record and registers are kept, and Call throws CSEHException.
// Guards nest: the innermost one on the thread takes the fault. A fault outside every guard goes
// to the handler that was installed before. With translation off the guard does nothing.
//
// Objects that the faulting call had on its stack are not destroyed: the guard returns past
// them, as the processor fault left them.
class CSEHandler
{
public:
    CSEHandler();
    virtual ~CSEHandler() = default;
    CSEHandler(const CSEHandler&) = delete;
    CSEHandler& operator=(const CSEHandler&) = delete;

    // Runs `call` and answers its result; throws CSEHException when it faults.
    template <class Callable>
    auto Call(Callable&& call) -> std::invoke_result_t<Callable>
    {
        using Result = std::invoke_result_t<Callable>;
        if constexpr (std::is_void_v<Result>) {
            Invoke(&thunk<std::remove_reference_t<Callable>>, &call);
        } else {
            std::optional<Result> result;
            auto store = [&] { result.emplace(call()); };
            Invoke(&thunk<decltype(store)>, &store);
            return std::move(*result);
        }
    }

    bool Installed() const { return installed_; }

    // The process-wide translation switch (on unless the command line turns it off).
    static void SetTranslationEnabled(bool enabled);
    static bool TranslationEnabled();

    // Gives the calling thread its alternate signal stack ahead of its first guard, so that a
    // real-time thread does not set it up inside its first block.
    static void PrepareThread();

private:
    template <class Callable>
    static void thunk(void* callable)
    {
        (*static_cast<Callable*>(callable))();
    }

    void Invoke(void (*function)(void*), void* context);

    bool installed_;
};
