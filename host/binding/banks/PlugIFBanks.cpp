// The loaded plug-in's bank and program files: images built from the plug-in and put back into
// it, with the checks that ask the user before a file of another plug-in or kind is loaded.

#include "host/binding/PlugIF.h"
#include "host/binding/PlugIn.h"
#include "host/binding/banks/FxImage.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

namespace {

// Texts of the checks: bank or program.
struct CheckTexts
{
    // Shown when the plug-in has no id (0) or its id differs from the one in the file's header.
    const char* otherId;
    // Shown when the file holds a chunk but the plug-in works with single parameter values.
    const char* chunkForParameters;
    // Shown in the opposite case: the file holds parameter values, but the plug-in exchanges
    // chunks.
    const char* parametersForChunk;
};

constexpr CheckTexts kBankTexts{"Loaded bank has another ID!",
                                "Loaded bank contains a formatless chunk, but the effect can't handle that!",
                                "Loaded bank contains parameters, but the effect can't handle that!"};
constexpr CheckTexts kProgramTexts{
    "Loaded program has another ID!",
    "Loaded program contains a formatless chunk, but the effect can't handle that!",
    "Loaded program contains parameters, but the effect can't handle that!"};

// Cuts the path to its first 256 bytes. With the 14 characters of "Error loading " and the NUL
// that makes 271 at most, which fits the 300-byte buffer. A null path prints as nothing.
std::string LoadError(const char* path)
{
    char text[300];
    std::snprintf(text, sizeof(text), "Error loading %.*s", 256, path ? path : "");
    return text;
}

// The program name of the plug-in into a 28-byte field, the last byte forced to NUL.
void CopyProgramName(CPlugIn* plugIn, uint8_t* field)
{
    // Zero-filled, so that all 28 bytes copied below are defined even after a shorter name. A
    // longer name is cut to 27 bytes and the NUL.
    char name[256] = {};
    plugIn->GetProgramName(name);
    std::memcpy(field, name, fx::kProgramNameBytes);
    field[fx::kProgramNameBytes - 1] = 0;
}

// The length is bounded by the field: a name that fills all 28 bytes without a NUL is taken whole,
// and the read does not run on into the parameter values behind it.
std::string NameOf(const uint8_t* field)
{
    return std::string(reinterpret_cast<const char*>(field),
                       strnlen(reinterpret_cast<const char*>(field), fx::kProgramNameBytes));
}

// Clears the plug-in's enabled flag for a transfer and puts it back.
class DisabledDuring
{
public:
    // The flag is noted even when `disable` is false, since the destructor writes it back in
    // either case.
    DisabledDuring(CPlugIn* plugIn, bool disable) : plugIn_(plugIn), enabled_(plugIn->IsEnabled())
    {
        if (disable && enabled_) {
            // The flag is cleared before the yield, so that other threads get a chance to run with
            // the plug-in already disabled.
            plugIn_->SetEnabled(false);
            std::this_thread::yield();
        }
    }
    // Runs on early returns and exceptions too, so no way out of a transfer leaves the plug-in
    // disabled.
    ~DisabledDuring() { plugIn_->SetEnabled(enabled_); }
    DisabledDuring(const DisabledDuring&) = delete;
    DisabledDuring& operator=(const DisabledDuring&) = delete;

private:
    CPlugIn* plugIn_;
    bool enabled_;
};

// The error box of a failed save: what failed, where, and why.
std::string SaveErrorText(const char* path, const std::string& reason)
{
    return "Error saving file\n" + std::string(path ? path : "") + "\n(" + reason + ")";
}

}  // namespace

// Checks a read image against the plug-in; true to load it.
static bool CheckAgainstPlugIn(CPlugIF& plugIF, CPlugIn* plugIn, const CFxBase& image, bool chunk,
                               const CheckTexts& texts)
{
    // Collects up to two lines, one for the id and one for the kind of data, so that the user is
    // asked once for both. When nothing differs, Warn is not called and the file loads without a
    // question.
    std::string warning;
    const int32_t id = plugIn->GetUniqueId();
    if (id == 0 || id != image.Get(16))
        warning = texts.otherId;
    const char* kind = nullptr;
    if (chunk && !plugIn->ProgramsAreChunks())
        kind = texts.chunkForParameters;
    else if (!chunk && plugIn->ProgramsAreChunks())
        kind = texts.parametersForChunk;
    if (kind)
        warning += (warning.empty() ? "" : "\n") + std::string(kind);
    return warning.empty() || plugIF.Warn(warning);
}

// False means either that the file could not be read, which shows an error box, or that the user
// declined the warning. The plug-in's programs are not touched here; ApplyBank does that.
bool CPlugIF::ReadBankFile(const char* path, CFxBank& bank)
{
    if (!plugIn_)
        return false;
    if (!bank.ReadBank(path)) {
        ErrorMessage(LoadError(path));
        return false;
    }
    return CheckAgainstPlugIn(*this, plugIn_, bank, bank.IsChunk(), kBankTexts);
}

bool CPlugIF::ReadProgramFile(const char* path, CFxProgram& program)
{
    if (!plugIn_)
        return false;
    if (!program.ReadProgram(path)) {
        ErrorMessage(LoadError(path));
        return false;
    }
    return CheckAgainstPlugIn(*this, plugIn_, program, program.IsChunk(), kProgramTexts);
}

bool CPlugIF::LoadBank(const char* path)
{
    CFxBank bank;
    return ReadBankFile(path, bank) && ApplyBank(bank);
}

bool CPlugIF::LoadProgram(const char* path)
{
    CFxProgram program;
    return ReadProgramFile(path, program) && ApplyProgram(program);
}

// Puts a bank image into the plug-in, either as one chunk or program by program. The parameter
// path has to select each program to fill it, so it remembers the current one and goes back to it
// before it considers the selection stored in the file.
bool CPlugIF::ApplyBank(CFxBank& bank)
{
    if (!plugIn_ || !bank.Image())
        return false;
    try {
        // Asked before anything is changed. Only a negative answer is a refusal; 0 and above go
        // on.
        if (plugIn_->BeginLoadBank(&bank.Info()) < 0) {
            ErrorMessage("Effect refused to load the bank!");
            return false;
        }
        if (bank.IsChunk()) {
            {
                // The inner scope ends the transfer: the plug-in is disabled through SetChunk and
                // EndLoadBank, and its flag is back before the return.
                DisabledDuring disabled(plugIn_, true);
                SetChunk(bank.Chunk(), bank.ChunkSize(), false);
                plugIn_->EndLoadBank(&bank.Info());
            }
            return true;
        }
        // Programs past the plug-in's own have nowhere to go.
        const int programs = std::min(bank.ProgramCount(), std::max(1, GetNumPrograms()));
        // The first record's parameter count serves for all programs. With 10 in the first and 8
        // in another, parameters 8 and 9 of that other program are set to 0.0; values past the
        // tenth in a longer record are ignored.
        const uint8_t* first = bank.GetProgramRecord(0);
        const int parameters = first ? bank.Get(first - bank.Image() + 24) : 0;
        const int current = GetProgram();
        bool switched = false;
        {
            DisabledDuring disabled(plugIn_, true);
            for (int i = 0; i < programs; ++i) {
                uint8_t* record = bank.GetProgramRecord(i);
                if (!record)
                    break;
                const int64_t at = record - bank.Image();
                // Program 0 needs no switch when it is already current, so a bank of one program
                // then loads without any SetProgram call.
                if (i != 0 || current != 0) {
                    SetProgram(i);
                    switched = true;
                }
                plugIn_->BeginProgramData();
                plugIn_->SetProgramName(NameOf(record + fx::kProgramNameOffset).c_str());
                // Records carry their own counts, so this one bounds the reads from the record;
                // without it a short record would be read past its end.
                const int own = bank.Get(at + 24);
                for (int j = 0; j < parameters; ++j) {
                    float value = 0.0f;
                    if (j < own)
                        std::memcpy(&value, record + fx::kProgramHeader + 4 * j, 4);
                    SetParameter(j, value);
                }
                plugIn_->EndProgramData();
            }
            // The load is closed while the plug-in is still disabled and before the earlier
            // program is selected again.
            plugIn_->EndLoadBank(&bank.Info());
            if (switched)
                SetProgram(current);
        }
        // The stored selection counts only from version 2 on and only if that program was loaded.
        // With 16 programs loaded, a stored 5 is selected, while 20 leaves the earlier program
        // current.
        const int wanted = bank.CurrentProgram();
        if (bank.Version() > 1 && wanted >= 0 && wanted < programs && programs > 1 && wanted != GetProgram())
            SetProgram(wanted);
        return true;
    } catch (...) {
        // The enabled flag is already back at this point, because unwinding has run the destructor
        // of DisabledDuring.
        return false;
    }
}

// Loads into whichever program is current: unlike ApplyBank it neither switches programs nor
// clears the enabled flag.
bool CPlugIF::ApplyProgram(CFxProgram& program)
{
    if (!plugIn_ || !program.Image())
        return false;
    try {
        if (plugIn_->BeginLoadProgram(&program.Info()) < 0) {
            ErrorMessage("Effect refused to load the program!");
            return false;
        }
        if (program.IsChunk()) {
            // The last argument tells a single program's chunk (true) from the whole bank's
            // (false, as in ApplyBank).
            SetChunk(program.Chunk(), program.ChunkSize(), true);
        } else {
            plugIn_->BeginProgramData();
            plugIn_->SetProgramName(NameOf(program.Image() + fx::kProgramNameOffset).c_str());
            for (int j = 0; j < program.ParameterCount(); ++j)
                SetParameter(j, program.Value(j));
            plugIn_->EndProgramData();
        }
        plugIn_->EndLoadProgram(&program.Info());
        return true;
    } catch (...) {
        ErrorMessage("Effect refused to load the program!");
        return false;
    }
}

// Builds the image in two steps: first the contents, as a chunk or as one record per program, then
// the header fields common to both. Pass a bank without an image, as SaveBank does, because the
// second step judges the first by whether an image is there.
bool CPlugIF::GetBankImage(CFxBank& bank, int version)
{
    if (!plugIn_)
        return false;
    PatchChunkInfo info;
    info.pluginUniqueId = plugIn_->GetUniqueId();
    info.pluginVersion = plugIn_->GetVersion();
    info.numElements = GetNumPrograms();
    if (plugIn_->BeginSaveBank(&info) < 0)
        return false;
    bool done = false;
    if (plugIn_->ProgramsAreChunks()) {
        void* data = nullptr;
        const int size = GetChunk(&data, false);
        if (size > 0 && data && bank.CreateChunkBank(size)) {
            // Copied at once, so the image does not depend on how long the plug-in keeps its own
            // chunk memory.
            std::memcpy(bank.Chunk(), data, static_cast<size_t>(size));
            bank.Set(24, GetNumPrograms());
        }
    } else {
        const int programs = GetNumPrograms();
        const int parameters = GetNumParams();
        // Without at least one program and one parameter no image is made, and the call ends in
        // the error box below.
        if (programs >= 1 && parameters >= 1 && bank.CreateParamBank(programs, parameters)) {
            const int current = GetProgram();
            // Only a bank of several programs, which must be switched through, disables the
            // plug-in while it is read.
            DisabledDuring disabled(plugIn_, programs > 1);
            for (int i = 0; i < programs; ++i) {
                uint8_t* record = bank.GetProgramRecord(i);
                const int64_t at = record - bank.Image();
                if (i != 0 || current != 0)
                    SetProgram(i);
                plugIn_->BeginProgramData();
                CopyProgramName(plugIn_, record + fx::kProgramNameOffset);
                bank.Set(at + 20, plugIn_->GetVersion());
                for (int j = 0; j < parameters; ++j) {
                    const float value = static_cast<float>(GetParameter(j));
                    // Values start behind the 56-byte program header, four bytes each: parameter 2
                    // lies at byte 64 of the record.
                    std::memcpy(record + fx::kProgramHeader + 4 * j, &value, 4);
                }
                plugIn_->EndProgramData();
            }
            // With one program and 0 current the loop never switched, so there is nothing to go
            // back to.
            if (programs > 1 || current != 0)
                SetProgram(current);
        }
    }
    if (bank.Image()) {
        const int32_t id = plugIn_->GetUniqueId();
        // An image without a plug-in id is not completed: the header stays unfilled and the result
        // is false.
        if (id != 0) {
            bank.Set(12, version);
            // Matches ApplyBank, which reads the selected program only from versions above 1. The
            // loop has already gone back to the earlier program, so that one is stored.
            if (version > 1)
                bank.Set(28, GetProgram());
            bank.Set(16, id);
            bank.Set(20, plugIn_->GetVersion());
            // Each program record has a header with an id of its own. A chunk bank has no such
            // records, so the loop ends at once.
            for (int i = 0; !bank.IsChunk() && i < bank.ProgramCount(); ++i)
                bank.Set(bank.GetProgramRecord(i) - bank.Image() + 16, id);
            // Must follow the Set calls, since it copies the header fields into the chunk
            // information that ApplyBank hands to the plug-in.
            bank.RefreshInfo();
            done = true;
        }
    } else {
        ErrorMessage("Memory Allocation Error");
    }
    // Reached with or without an image, so that an accepted BeginSaveBank gets its closing call.
    plugIn_->EndSaveBank(&info);
    return done;
}

// Works like GetBankImage for the current program alone, with the parameter count in place of the
// program count.
bool CPlugIF::GetProgramImage(CFxProgram& program, int version)
{
    if (!plugIn_)
        return false;
    PatchChunkInfo info;
    info.pluginUniqueId = plugIn_->GetUniqueId();
    info.pluginVersion = plugIn_->GetVersion();
    info.numElements = GetNumParams();
    if (plugIn_->BeginSaveProgram(&info) < 0)
        return false;
    bool done = false;
    if (plugIn_->ProgramsAreChunks()) {
        void* data = nullptr;
        const int size = GetChunk(&data, true);
        if (size <= 0 || !data || !program.CreateChunkProgram(size)) {
            ErrorMessage("Error getting Effect Program data");
            // This early return has to close the save itself, as it skips the call at the end.
            plugIn_->EndSaveProgram(&info);
            return false;
        }
        std::memcpy(program.Chunk(), data, static_cast<size_t>(size));
        program.Set(24, GetNumParams());
    } else if (program.CreateParamProgram(GetNumParams())) {
        plugIn_->BeginProgramData();
        for (int j = 0; j < program.ParameterCount(); ++j)
            program.SetValue(j, static_cast<float>(GetParameter(j)));
        plugIn_->EndProgramData();
    }
    if (program.Image()) {
        const int32_t id = plugIn_->GetUniqueId();
        if (id != 0) {
            program.Set(12, version);
            program.Set(16, id);
            program.Set(20, plugIn_->GetVersion());
            // The name field lies in the header that both kinds share, so chunk programs get their
            // name here too.
            CopyProgramName(plugIn_, program.Image() + fx::kProgramNameOffset);
            program.RefreshInfo();
            done = true;
        }
    } else {
        ErrorMessage("Memory Allocation Error");
    }
    plugIn_->EndSaveProgram(&info);
    return done;
}

bool CPlugIF::SaveBankFile(const char* path, CFxBank& bank)
{
    // The null test must come before IsVstPresetPath, which takes a std::string and cannot be
    // given a null path.
    const bool chunkOnly = plugIn_ && plugIn_->SupportsVstPreset() && path && IsVstPresetPath(path);
    if (bank.WriteBank(path, chunkOnly))
        return true;
    ErrorMessage(SaveErrorText(path, bank.WriteFailure()));
    return false;
}

bool CPlugIF::SaveBank(const char* path, int version)
{
    CFxBank bank;
    // The file is written only once the image is complete, so a refusal by the plug-in leaves an
    // existing file as it was.
    return GetBankImage(bank, version) && SaveBankFile(path, bank);
}

bool CPlugIF::SaveProgram(const char* path, int version)
{
    CFxProgram program;
    if (!GetProgramImage(program, version))
        return false;
    const bool chunkOnly = plugIn_ && plugIn_->SupportsVstPreset() && path && IsVstPresetPath(path);
    if (program.WriteProgram(path, chunkOnly))
        return true;
    ErrorMessage(SaveErrorText(path, program.WriteFailure()));
    return false;
}
