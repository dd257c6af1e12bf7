#pragma once

#include "sdk/vst3/stringconvert.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Parameters/Definitions/ModuleSpecRow.h"
#include "source/Parameters/NorvaParameter.h"

#include <optional>
#include <string>
#include <vector>

// A range record for the tests: continuous power mapping unless steps are given.
inline ModuleParamSpec rangeSpec(double minValue, double maxValue, double curve = 1.0, int32_t steps = 0,
                                 double defaultNormalized = 0.0, int32_t flags = 0)
{
    return rangeRow(defaultNormalized, minValue, maxValue, flags, curve, steps);
}

// The value text as the host reads it (through the UTF-16 interface).
inline std::string textOf(const vst3::Parameter& param, double x)
{
    vst3::String128 text{};
    param.toString(x, text);
    return vst3::utf16ToUtf8(text, 128);
}

// The normalised value of a typed text, or nothing when the parameter refuses it. The value
// starts at `start` so that "accepted but unchanged" is visible.
inline std::optional<double> parsed(const vst3::Parameter& param, const std::string& text,
                                    double start = -7.0)
{
    const std::u16string wide = vst3::utf8ToUtf16(text);
    double x = start;
    if (!param.fromString(wide.c_str(), x))
        return std::nullopt;
    return x;
}

// Releases a parameter created with new at the end of a test.
template <typename T>
struct Owned
{
    T* p;
    explicit Owned(T* param) : p(param) {}
    ~Owned() { p->release(); }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
};

// Records the messages a parameter sends to its dependents.
class MessageRecorder : public vst3::FObject
{
public:
    explicit MessageRecorder(vst3::FObject& source) : watched(source) { watched.addDependent(this); }
    ~MessageRecorder() override { watched.removeDependent(this); }
    void update(vst3::FUnknown* /*changedUnknown*/, int32_t message) override { messages.push_back(message); }

    vst3::FObject& watched;
    std::vector<int32_t> messages;
};

// Sets a parameter to the normalised value of a plain value.
inline void setPlain(vst3::Parameter& param, double plain)
{
    param.setNormalized(param.toNormalized(plain));
}
