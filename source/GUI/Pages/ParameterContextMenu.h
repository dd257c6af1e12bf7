// The undo steps of the parameter context menu that record an edit made elsewhere: a MIDI
// controller learnt by the processor, and an effect parameter given a host automation proxy.
#pragma once

#include "source/Core/UndoManager.h"
#include "source/Parameters/ParamIds.h"

#include <cstdint>

class DSPMessageSender;
class INorvaController;

// Recorded when learning starts; the processor binds the controller later. Undo stops learning
// and takes away whatever controller the parameter has by then, which redo binds again.
class MIDILearnUndoAction : public UndoManager::Action
{
public:
    static constexpr uint16_t kNone = 0xFFFF;

    MIDILearnUndoAction(const DSPMessageSender* dsp, INorvaController* controller, ParamID id)
        : dsp_(dsp), controller_(controller), id_(id)
    {}

    void undo() override;
    void perform() override;

private:
    const DSPMessageSender* dsp_;
    INorvaController* controller_;
    ParamID id_;
    uint16_t controllerNumber_ = kNone;
};

// Recorded after an effect parameter was mapped to a free proxy: undo unmaps it and keeps the
// proxy it had, redo maps it to that proxy again.
class MapFXParameterToProxyAction : public UndoManager::Action
{
public:
    MapFXParameterToProxyAction(INorvaController* controller, ParamID id) : controller_(controller), id_(id)
    {}

    void undo() override;
    void perform() override;

private:
    INorvaController* controller_;
    ParamID id_;
    int32_t proxy_ = -1;
};
