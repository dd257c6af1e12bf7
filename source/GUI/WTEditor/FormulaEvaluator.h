// Evaluates a formula of the wavetable editor's text box into wavetable frames: muParser in bulk
// mode over arrays of 2048 samples (time domain) or 1024 harmonics (magnitudes or phases).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

inline constexpr int kFormulaFrameLength = 2048;
inline constexpr int kFormulaHarmonics = 1024;

// Where the results go: the undo snapshot, the clearing of the table set, every computed frame,
// the bars a frequency-domain formula replaced, and the end of a multi-table run.
class IFormulaTarget
{
public:
    virtual ~IFormulaTarget() = default;
    virtual void makeUndo(bool saveAll) = 0;
    virtual void clearTables() = 0;
    virtual void writeTable(int table, std::span<const float, kFormulaFrameLength> frame) = 0;
    virtual void showBars(bool phases, std::span<const float, kFormulaHarmonics> values) = 0;
    virtual void finishMultiTable() = 0;
};

// The table set a formula runs on.
struct FormulaInput
{
    int tableCount = 1;    // N
    int currentTable = 0;  // c
    bool scaleByBinIndex = false;
    // Fills the 2048 samples of a table of the set.
    std::function<void(int table, std::span<float, kFormulaFrameLength> frame)> readTable;
    // The spectrum bars (1024 values each); empty reads as zeros.
    std::span<const float> magnitudeBars;
    std::span<const float> phaseBars;
};

class FormulaEvaluator
{
public:
    FormulaEvaluator();
    ~FormulaEvaluator();

    // True when the formula evaluated and its tables were sent. A formula the parser rejects
    // sends nothing; error() then holds the parser's message.
    bool evaluate(std::string_view text, const FormulaInput& input, IFormulaTarget& target);
    const std::string& error() const { return error_; }

private:
    struct Arrays;
    std::unique_ptr<Arrays> arrays_;
    std::string error_;
};
