// Drives the processor's notify with the ids it knows. The input is a run of messages, each an id
// byte, a length byte and that many bytes of answers: every attribute a handler asks for is
// answered from its message's bytes, in the kind the handler asks for (present or missing; small
// or wide integers, addresses among them; normalised, small or raw floats; the type names of the
// processor's modules and effects or raw text; records of the exact sizes the handlers take, with
// a type name where the records keep one, or blocks of any size). So the inputs reach the
// handlers' bodies instead of stopping at their first missing attribute. Nothing may crash, leak
// or be used after release; the answer is always one of notify's results.
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostmessage.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/NorvaDSP.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// The exact sizes of the records, so that most blocks reach the handlers.
const size_t kSizes[] = {sizeof(MIDICCMapping),
                         sizeof(FXRackMessageRecord),
                         32,
                         40,
                         48,
                         sizeof(LockMessageRecord),
                         sizeof(AutomatableParamAssignMessage),
                         sizeof(PrivateParamChange),
                         sizeof(LFOPointModAssignmentAction),
                         sizeof(ClipLoadData),
                         sizeof(ClipEvent),
                         sizeof(ClipRecordEvent),
                         164,
                         200,
                         256,
                         472,
                         1440,
                         8192,
                         11528};

// Where the records that name a module keep its type name.
const size_t kNameOffsets[] = {offsetof(AutomatableParamAssignMessage, moduleType),
                               offsetof(LockMessageRecord, moduleType),
                               offsetof(PrivateParamChange, moduleType)};

// The processor's module type names and the effect type names.
std::vector<std::string> typeNames(const NorvaDSP& dsp)
{
    std::set<std::string> names;
    for (const VellModule* module : dsp.allModules())
        if (module->typeName)
            names.insert(module->typeName);
    for (int32_t type = 0; type < kNumFXTypes; ++type)
        names.insert(fxTypeName(type));
    names.insert("FXRack");
    return {names.begin(), names.end()};
}

// The bytes of one message, read from the front as the handler asks.
class Answers
{
public:
    Answers(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    uint8_t byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
    template <class T>
    T value()
    {
        T out{};
        fill(&out, sizeof out);
        return out;
    }
    void fill(void* out, size_t size)
    {
        if (size == 0)
            return;
        const size_t n = std::min(size, bytes_.size() - std::min(pos_, bytes_.size()));
        std::memset(out, 0, size);
        if (n > 0)
            std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// An attribute list that decides each attribute when it is first asked for and keeps it: later
// reads, of any kind, see what the first one made.
class AnswerList final : public vst3::HostAttributeList
{
public:
    AnswerList(Answers answers, const std::vector<std::string>& words)
        : answers_(std::move(answers)), words_(words)
    {}

    vst3::tresult getInt(AttrID id, vst3::int64& value) override
    {
        if (uint8_t mode = decide(id))
            switch (mode % 4) {
            case 0:
                setInt(id, answers_.value<int8_t>());
                break;
            case 1:
                setInt(id, answers_.byte());
                break;
            case 2:
                setInt(id, answers_.value<int32_t>());
                break;
            default:
                setInt(id, answers_.value<int64_t>());
                break;
            }
        return HostAttributeList::getInt(id, value);
    }

    vst3::tresult getFloat(AttrID id, double& value) override
    {
        if (uint8_t mode = decide(id))
            switch (mode % 3) {
            case 0:
                setFloat(id, answers_.byte() / 255.0);
                break;
            case 1:
                setFloat(id, answers_.value<int8_t>());
                break;
            default:
                setFloat(id, answers_.value<double>());
                break;
            }
        return HostAttributeList::getFloat(id, value);
    }

    vst3::tresult getString(AttrID id, vst3::TChar* string, vst3::uint32 sizeInBytes) override
    {
        if (uint8_t mode = decide(id)) {
            std::u16string text;
            if (mode % 3 == 0) {
                const std::string& word = words_[answers_.byte() % words_.size()];
                text.assign(word.begin(), word.end());
            } else {
                // Bytes as code units, or pairs of bytes for any unit.
                text.resize(answers_.byte());
                for (char16_t& unit : text)
                    unit = mode % 3 == 1 ? answers_.byte() : answers_.value<char16_t>();
            }
            setString(id, text.c_str());
        }
        return HostAttributeList::getString(id, string, sizeInBytes);
    }

    vst3::tresult getBinary(AttrID id, const void*& data, vst3::uint32& sizeInBytes) override
    {
        if (uint8_t mode = decide(id)) {
            std::vector<uint8_t> block;
            if (mode % 3 == 2) {
                block.resize(answers_.value<uint16_t>() % 16385);
                answers_.fill(block.data(), block.size());
            } else {
                block.resize(kSizes[answers_.byte() % std::size(kSizes)]);
                answers_.fill(block.data(), block.size());
                const size_t offset = kNameOffsets[answers_.byte() % std::size(kNameOffsets)];
                const std::string& word = words_[answers_.byte() % words_.size()];
                if (mode % 3 == 1 && offset + kRecordNameSize <= block.size()) {
                    std::memset(block.data() + offset, 0, kRecordNameSize);
                    std::memcpy(block.data() + offset, word.data(),
                                std::min(word.size(), kRecordNameSize - 1));
                }
            }
            setBinary(id, block.data(), static_cast<vst3::uint32>(block.size()));
        }
        return HostAttributeList::getBinary(id, data, sizeInBytes);
    }

private:
    // 0 when the attribute was decided before or is missing; otherwise the mode of its value
    // (the answer's byte without its low three bits, plus one).
    uint8_t decide(AttrID id)
    {
        if (!id || !decided_.insert(id).second)
            return 0;
        const uint8_t answer = answers_.byte();
        return (answer & 7) == 0 ? 0 : static_cast<uint8_t>((answer >> 3) + 1);
    }

    Answers answers_;
    const std::vector<std::string>& words_;
    std::set<std::string, std::less<>> decided_;
};

class AnswerMessage final : public vst3::ImplementsInterfaces<vst3::IMessage>
{
public:
    AnswerMessage(const char* id, Answers answers, const std::vector<std::string>& words)
        : id_(id), attributes_(vst3::IPtr<AnswerList>::adopt(new AnswerList(std::move(answers), words)))
    {}
    vst3::FIDString getMessageID() override { return id_.c_str(); }
    void setMessageID(vst3::FIDString id) override { id_ = id ? id : ""; }
    vst3::IAttributeList* getAttributes() override { return attributes_.get(); }

private:
    std::string id_;
    vst3::IPtr<AnswerList> attributes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const testsupport::TempHome home;
    // Random paths write files relative to the working directory: keep them in the home.
    static const bool inHome = (std::filesystem::current_path(home.path()), true);
    (void)inHome;
    static auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    static const std::vector<const char*> ids = NorvaDSP::messageIds();
    static const std::vector<std::string> words = typeNames(*dsp);
    size_t pos = 0;
    while (pos < size) {
        const uint8_t pick = data[pos++];
        const size_t wanted = pos < size ? data[pos++] : 0;
        const size_t length = std::min(wanted, size - pos);
        // A queued message is read when it is applied: it keeps its own copy of its bytes.
        auto message = vst3::IPtr<AnswerMessage>::adopt(
            new AnswerMessage(pick < ids.size() ? ids[pick] : "Unknown", Answers(data + pos, length), words));
        pos += length;
        const vst3::tresult result = dsp->notify(message.get());
        if (result != vst3::kResultOk && result != vst3::kResultFalse && result != vst3::kInvalidArgument)
            __builtin_trap();
    }
    dsp->answerPollForMessages();
    return 0;
}
