/*
 * Translates the steps of a formula run into messages for one oscillator, in the order the
 * evaluator calls them; nothing is stored or batched here.
 */
#include "source/GUI/WTEditor/FormulaMessageTarget.h"

#include "source/Core/Messages/DSPMessageSender.h"

namespace {
constexpr int32_t kWTEditClearTables = 1008;
constexpr int32_t kWTEditRebuildTables = 204;
}  // namespace

void FormulaMessageTarget::makeUndo(bool saveAll)
{
    sender_.sendProcessWTMakeUndo(oscID_, saveAll);
}

void FormulaMessageTarget::clearTables()
{
    sender_.sendPerformWTEditAction(kWTEditClearTables, oscID_, 0.0f, nullptr);
}

void FormulaMessageTarget::writeTable(int table, std::span<const float, kFormulaFrameLength> frame)
{
    sender_.sendProcessWTBuffer(0, oscID_, table, frame);
}

void FormulaMessageTarget::showBars(bool phases, std::span<const float, kFormulaHarmonics> values)
{
    // The callback is optional: without it the bars are dropped, while the frames are still sent
    // by writeTable.
    if (barsShown_)
        barsShown_(phases, values);
}

void FormulaMessageTarget::finishMultiTable()
{
    sender_.sendPerformWTEditAction(kWTEditRebuildTables, oscID_, 0.0f, nullptr);
}
