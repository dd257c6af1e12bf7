#include "platform/MtsEsp.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<MtsEspMaster*> registeredMaster{nullptr};
std::atomic<int32_t> liveClients{0};
}  // namespace

void registerMtsEspMaster(MtsEspMaster* master)
{
    registeredMaster.store(master);
}

MtsEspClient::MtsEspClient()
{
    liveClients.fetch_add(1);
}

MtsEspClient::~MtsEspClient()
{
    liveClients.fetch_sub(1);
}

int32_t MtsEspClient::clientCount()
{
    return liveClients.load();
}

bool MtsEspClient::hasMaster() const
{
    return registeredMaster.load() != nullptr;
}

double MtsEspClient::noteFrequency(int32_t note, int32_t channel) const
{
    if (const MtsEspMaster* master = registeredMaster.load())
        return master->noteFrequency(note, channel);
    return 440.0 * std::exp2((note - 69) / 12.0);
}

bool MtsEspClient::shouldFilterNote(int32_t note, int32_t channel) const
{
    const MtsEspMaster* master = registeredMaster.load();
    return master && master->shouldFilterNote(note, channel);
}

int32_t MtsEspClient::mapSize() const
{
    const MtsEspMaster* master = registeredMaster.load();
    return master ? master->mapSize() : -1;
}

int32_t MtsEspClient::mapStartKey() const
{
    const MtsEspMaster* master = registeredMaster.load();
    return master ? master->mapStartKey() : -1;
}

double MtsEspClient::periodRatio() const
{
    const MtsEspMaster* master = registeredMaster.load();
    return master ? master->periodRatio() : 2.0;
}

const char* MtsEspClient::scaleName() const
{
    const MtsEspMaster* master = registeredMaster.load();
    return master ? master->scaleName() : "";
}
