// Sends a formula's results to the processor as wavetable edits of one oscillator: the undo
// snapshot, the clearing of the set (1008), each frame, and the rebuild of a multi-table
// frequency-domain run (204). The bars are left to the page that shows them.
#pragma once

#include "source/GUI/WTEditor/FormulaEvaluator.h"

#include <cstdint>
#include <functional>

class DSPMessageSender;

class FormulaMessageTarget : public IFormulaTarget
{
public:
    using BarsShown = std::function<void(bool phases, std::span<const float, kFormulaHarmonics> values)>;

    FormulaMessageTarget(const DSPMessageSender& sender, int32_t oscID, BarsShown barsShown = {})
        : sender_(sender), oscID_(oscID), barsShown_(std::move(barsShown))
    {}

    void makeUndo(bool saveAll) override;
    void clearTables() override;
    void writeTable(int table, std::span<const float, kFormulaFrameLength> frame) override;
    void showBars(bool phases, std::span<const float, kFormulaHarmonics> values) override;
    void finishMultiTable() override;

private:
    const DSPMessageSender& sender_;
    int32_t oscID_;
    BarsShown barsShown_;
};
