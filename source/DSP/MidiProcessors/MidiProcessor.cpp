#include "source/DSP/MidiProcessors/MidiProcessor.h"

#include <utility>

void MidiProcessorHandler::install(MidiProcessor* clipPlayer, MidiProcessor* arp, MidiProcessor* quantizer)
{
    processors_ = {clipPlayer, arp, quantizer};
    for (MidiProcessor* p : processors_)
        if (p)
            p->handler = this;
}

void MidiProcessorHandler::reset()
{
    if (active) {
        pendingReset_ = true;
        return;
    }
    for (MidiProcessor* p : processors_)
        if (p)
            p->resetState();
}

bool MidiProcessorHandler::takePendingReset()
{
    return std::exchange(pendingReset_, false);
}
