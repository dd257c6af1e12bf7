// Readers of the fixed-size binary attributes: each answers the data and true only when the
// attribute exists with exactly its size (the data lives as long as the message).
#pragma once

#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/Messages/VstMessage.h"

#include <cstdint>

// "WTEditorSelection" of "PerformWTEditAction": one byte per wavetable frame.
bool readWTEditorSelection(const VstMessage& message, const uint8_t*& selection);
// "Data" of "ProcessWTBuffer": one wavetable frame of 2,048 floats.
bool readWTBufferData(const VstMessage& message, const float*& frame);
// "CurveData" of "ScalarCurve": one scalar curve record.
bool readScalarCurveData(const VstMessage& message, const uint8_t*& record);
