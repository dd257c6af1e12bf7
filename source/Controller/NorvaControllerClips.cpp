// The controller's clip files: single clips and arp patterns, and the two banks.
#include "source/Controller/NorvaController.h"

using nlohmann::json;

namespace {

constexpr const char* kClipFileType = "VellClip";
constexpr const char* kArpFileType = "VellArp";
constexpr const char* kClipBankFileType = "VellClipBank";
constexpr const char* kArpBankFileType = "VellArpBank";

}  // namespace

void NorvaController::saveSlotClip(ControllerClipBase* clip, const char* path, const char* fileType)
{
    if (!clip || path == nullptr)
        return;
    json body = json::object();
    clip->parametersToJson(body, true);
    if (writeTypedFile(body, path, fileType))
        clip->tookFile(path);
}

void NorvaController::saveClip(const char* path, int32_t slot)
{
    saveSlotClip(midiClipBank_->clip(slot), path, kClipFileType);
}

void NorvaController::saveArpClip(const char* path, int32_t slot)
{
    saveSlotClip(arpClipBank_->clip(slot), path, kArpFileType);
}

template <class Bank>
void NorvaController::saveBank(Bank& bank, const char* path, const char* fileType)
{
    if (path == nullptr)
        return;
    json body = json::object();
    for (int32_t slot = 0; slot < Bank::kNumSlots; ++slot)
        bank.clip(slot)->parametersToJson(body, false);
    if (writeTypedFile(body, path, fileType))
        bank.setFilePath(path, false);
}

void NorvaController::saveClipBank(const char* path)
{
    saveBank(*midiClipBank_, path, kClipBankFileType);
}

void NorvaController::saveArpBank(const char* path)
{
    saveBank(*arpClipBank_, path, kArpBankFileType);
}
