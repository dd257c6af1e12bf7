// Drives the processor's notify with the ids it knows and random attributes: integers (addresses
// among them), floats, strings and binary blocks of any size. Nothing may crash, leak or be used
// after release; the answer is always one of notify's results.
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostmessage.h"
#include "source/DSP/NorvaDSP.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every attribute key the controller's messages carry.
const char* const kKeys[] = {"IConnectionPoint",
                             "ModuleTypeString",
                             "ModuleID",
                             "ShapeID",
                             "OscID",
                             "JsonPtr",
                             "DataType",
                             "EmbedContent",
                             "AutomatableParamID",
                             "ModuleParamID",
                             "ParamValue",
                             "SetLearnTag",
                             "ParamID",
                             "CCNum",
                             "NoteNum",
                             "OldNoteNum",
                             "VelocityNormalized",
                             "Destination",
                             "MPEEnabled",
                             "MPEConfig",
                             "MPEBendRange",
                             "NoID",
                             "Action",
                             "Value",
                             "Data",
                             "FilePath",
                             "LFOID",
                             "CurveData",
                             "LFOPathData",
                             "ModSlotID",
                             "SrcID",
                             "AuxID",
                             "DestID",
                             "DoMove",
                             "DoSort",
                             "Init",
                             "CurveID",
                             "Legato",
                             "UpdateGraph",
                             "OtherID",
                             "ClearTuning",
                             "LockTuning",
                             "RecordingClipID",
                             "RecordingParamDest",
                             "ClipID",
                             "ClipRecordEvent",
                             "Learning",
                             "Assign",
                             "LockMessage",
                             "FXRackMessage",
                             "PrivateParamChange",
                             "LFOPointModAssignmentAction",
                             "ClipEditAction",
                             "ClipEvent",
                             "ClipLoadData"};

// Reads bytes from the input as long as it lasts.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
    template <class T>
    T value()
    {
        T out{};
        const size_t n = std::min(sizeof out, size_ - std::min(pos_, size_));
        if (n > 0)
            std::memcpy(&out, data_ + pos_, n);
        pos_ += n;
        return out;
    }
    std::vector<uint8_t> block(size_t size)
    {
        std::vector<uint8_t> out(size, 0);
        const size_t n = std::min(size, size_ - std::min(pos_, size_));
        if (n > 0)
            std::memcpy(out.data(), data_ + pos_, n);
        pos_ += n;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The exact sizes of the records, so that most blocks reach the handlers.
const size_t kSizes[] = {8, 24, 32, 40, 48, 144, 160, 164, 200, 256, 472, 1440, 8192, 11528};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const testsupport::TempHome home;
    // Random paths write files relative to the working directory: keep them in the home.
    static const bool inHome = (std::filesystem::current_path(home.path()), true);
    (void)inHome;
    static auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    static const std::vector<const char*> ids = NorvaDSP::messageIds();
    Input in(data, size);
    while (!in.empty()) {
        auto message = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
        const uint8_t pick = in.byte();
        message->setMessageID(pick < ids.size() ? ids[pick] : "Unknown");
        vst3::IAttributeList& attributes = *message->getAttributes();
        for (uint8_t count = in.byte() % 6; count > 0; --count) {
            const char* key = kKeys[in.byte() % std::size(kKeys)];
            switch (in.byte() % 5) {
            case 0:
                attributes.setInt(key, in.value<int64_t>());
                break;
            case 1:
                attributes.setFloat(key, in.value<double>());
                break;
            case 2: {
                std::u16string text(in.byte() * 5u, u'\0');
                for (char16_t& c : text)
                    c = in.value<char16_t>();
                attributes.setString(key, text.c_str());
                break;
            }
            case 3: {
                const size_t exact = kSizes[in.byte() % std::size(kSizes)];
                const std::vector<uint8_t> block = in.block(exact);
                attributes.setBinary(key, block.data(), static_cast<uint32_t>(block.size()));
                break;
            }
            default: {
                const std::vector<uint8_t> block = in.block(in.byte());
                attributes.setBinary(key, block.data(), static_cast<uint32_t>(block.size()));
                break;
            }
            }
        }
        const vst3::tresult result = dsp->notify(message.get());
        if (result != vst3::kResultOk && result != vst3::kResultFalse && result != vst3::kInvalidArgument)
            __builtin_trap();
    }
    dsp->answerPollForMessages();
    return 0;
}
