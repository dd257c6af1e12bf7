/*
 * Moves LFO curves and paths between memory, the processor and files. Both are sent as the raw
 * bytes of the whole record. A path is kept in the controller, so loading replaces that copy
 * before sending it and saving writes it out; a curve is requested from the processor at the
 * moment it is saved.
 */
#include "source/GUI/Pages/LFOShapeFiles.h"

#include "source/Controller/ControllerContext.h"
#include "source/Controller/INorvaController.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/State/TypedFileWriter.h"
#include "source/DSP/Modulation/LFOCurveData.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <span>

namespace lfo_shapes {

namespace {

constexpr const char* kShapeSaveFailedTitle = "Unable to Save Shape";

template <class Record>
std::span<const std::byte, sizeof(Record)> recordBytes(const Record& record)
{
    return std::as_bytes(std::span<const Record, 1>(&record, 1));
}

}  // namespace

void sendCurve(const DSPMessageSender* dsp, int32_t lfo, const LFOCurveData& curve)
{
    if (dsp)
        dsp->sendLFOEditCurve(lfo, recordBytes(curve));
}

void sendPath(const DSPMessageSender* dsp, int32_t lfo, const LFOPathData& path)
{
    if (dsp)
        dsp->sendLFOEditPath(lfo, recordBytes(path));
}

bool loadPathFile(INorvaController* controller, const DSPMessageSender* dsp, int32_t lfo,
                  const std::string& path)
{
    // The range check must come before the index is used on the controller's array of paths.
    if (!controller || lfo < 0 || lfo >= ControllerContext::kNumLFOs)
        return false;
    nlohmann::json body;
    if (!readTypedContainerFile(path, kPathFileType, body))
        return false;
    // Positions past the file's values keep x and y 0 and a straight segment.
    LFOPathData read;
    // Decoding goes into a local record, so an exception halfway through cannot leave the
    // controller with a partly read path.
    try {
        read.fromJson(body);
    } catch (const std::exception& error) {
        controller->alert(kPathLoadFailedTitle, "%s: %s", getFileName(path, false).c_str(), error.what());
        return false;
    }
    LFOPathData& target = controller->getControllerContext().lfoPaths[static_cast<size_t>(lfo)];
    target = read;
    sendPath(dsp, lfo, target);
    return true;
}

bool saveShapeFile(INorvaController* controller, const DSPMessageSender* dsp, const char* moduleType,
                   int32_t moduleIndex, int32_t shapeIndex, const std::string& path)
{
    if (!controller || !dsp)
        return false;
    nlohmann::json value;
    dsp->sendAddToJson(moduleType, moduleIndex, shapeIndex, true, value, kShapeFileType);
    // The value starts as null, so anything but an object here means that no curve was filled in,
    // and nothing is written.
    if (!value.is_object()) {
        controller->alert(kShapeSaveFailedTitle, "%s: %s", getFileName(path, false).c_str(),
                          "the shape could not be read.");
        return false;
    }
    controller->saveJsonFile(value, path.c_str(), kShapeFileType);
    return true;
}

void savePathFile(INorvaController* controller, int32_t lfo, const std::string& path)
{
    if (!controller || lfo < 0 || lfo >= ControllerContext::kNumLFOs)
        return;
    nlohmann::json value;
    controller->getControllerContext().lfoPaths[static_cast<size_t>(lfo)].toJson(value);
    // Ensures that the file's payload is an object even if the path wrote no fields.
    if (!value.is_object())
        value = nlohmann::json::object();
    controller->saveJsonFile(value, path.c_str(), kPathFileType);
}

}  // namespace lfo_shapes
