/*
 * Wraps selected CVST3PlugIn calls so that a failure inside the plug-in does not reach the caller.
 * Each override hands Guard the base call, the answer for a failure and a function that words the
 * report. On success the base result passes through unchanged; on failure Guard disables the
 * plug-in, stores the text and notifies the interface.
 */
#include "host/binding/vst3/SpecVst3PlugIn.h"

#include "host/audio/guard/SEHandler.h"
#include "host/binding/PlugIF.h"

#include <cstdio>
#include <exception>

namespace {

std::string Format(const char* format, auto... values)
{
    // The first pass only measures. A formatting error gives a negative length and so an empty
    // text.
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    // The size includes the terminating zero, which falls on the string's own terminator.
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// The report of a failed process call: its name, the fault and the stack trace when one was taken.
auto ProcessReport(const char* name)
{
    return [name](const std::string& what, const std::string& stack) {
        // Without a stack the heading is left out too: a fault "X" in ProcessReplacing gives
        // "ProcessReplacing\nX".
        return Format("%s\n%s%s%s", name, what.c_str(), stack.empty() ? "" : "\nStack Trace:\n",
                      stack.c_str());
    };
}

}  // namespace

template <class Call, class Describe>
auto CSpecVst3PlugIn::Guard(Call&& call, decltype(call()) failed, Describe&& describe) -> decltype(call())
{
    std::string what;
    std::string stack;
    try {
        CSEHandler guard;
        // The handler object lives only inside the try block, so it is already destroyed when a
        // catch branch runs.
        return guard.Call(call);
    } catch (const CSEHException& fault) {
        // This is the only branch with a stack trace; the others leave `stack` empty.
        what = fault.what();
        stack = fault.stackText;
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
        what = "unknown exception";
    }
    // The text is stored before ReportException, so an interface that asks for GetErrorText during
    // the report gets this failure.
    SetEnabled(false);
    errorText_ = describe(what, stack);
    if (CPlugIF* plugIF = GetPlugIF())
        plugIF->ReportException();
    return failed;
}

int CSpecVst3PlugIn::ProcessAccumulating(float** inputs, float** outputs, int frames)
{
    // The base class is named explicitly because an unqualified call would come back to this
    // override and recurse.
    return Guard([&] { return CVST3PlugIn::ProcessAccumulating(inputs, outputs, frames); }, -1,
                 ProcessReport("ProcessAccumulating"));
}

int CSpecVst3PlugIn::ProcessDoubleReplacing(double** inputs, double** outputs, int frames)
{
    return Guard([&] { return CVST3PlugIn::ProcessDoubleReplacing(inputs, outputs, frames); }, -1,
                 ProcessReport("ProcessDoubleReplacing"));
}

int CSpecVst3PlugIn::ProcessReplacing(float** inputs, float** outputs, int frames)
{
    return Guard([&] { return CVST3PlugIn::ProcessReplacing(inputs, outputs, frames); }, -1,
                 ProcessReport("ProcessReplacing"));
}

int CSpecVst3PlugIn::SetParameter(int index, double value)
{
    return Guard([&] { return CVST3PlugIn::SetParameter(index, value); }, -1,
                 [&](const std::string& what, const std::string& stack) {
                     // Index 3 with value 0.5 gives the first line "setParameter(3, 0.500000)".
                     return Format("setParameter(%d, %f)\n%s\n%s", index, value, what.c_str(), stack.c_str());
                 });
}

double CSpecVst3PlugIn::GetParameter(int index)
{
    return Guard([&] { return CVST3PlugIn::GetParameter(index); }, 0.0,
                 [&](const std::string& what, const std::string& stack) {
                     return Format("getParameter(%d)\n%s\n%s", index, what.c_str(), stack.c_str());
                 });
}
