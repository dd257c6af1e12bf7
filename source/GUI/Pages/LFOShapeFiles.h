// LFO shapes and paths as messages to the processor and as files: shape files ("VellShape", one
// point curve under the key "LFO") and path files ("VellPath", one path), both container files
// of the content folders' "LFO Shapes" and "LFO Paths" lists.
#pragma once

#include <cstdint>
#include <string>

class DSPMessageSender;
class INorvaController;
struct LFOCurveData;
struct LFOPathData;

namespace lfo_shapes {

inline constexpr const char* kShapeFileType = "VellShape";
inline constexpr const char* kPathFileType = "VellPath";
inline constexpr const char* kPathLoadFailedTitle = "Unable to Load LFO Path";

// "LFOEdit" with the whole curve or path record (nothing without a sender).
void sendCurve(const DSPMessageSender* dsp, int32_t lfo, const LFOCurveData& curve);
void sendPath(const DSPMessageSender* dsp, int32_t lfo, const LFOPathData& path);

// Reads a path file into the controller's path of the LFO and sends it to the processor. False,
// with the path unchanged, for a file that cannot be read, has no container header, names another
// file type or does not decode; a payload of the wrong JSON types or with more than 480 values
// is refused with an alert naming the file.
bool loadPathFile(INorvaController* controller, const DSPMessageSender* dsp, int32_t lfo,
                  const std::string& path);

// Writes the processor's curve of the module as a shape file; false (nothing written, an alert
// shown) when the processor delivered no curve.
bool saveShapeFile(INorvaController* controller, const DSPMessageSender* dsp, const char* moduleType,
                   int32_t moduleIndex, int32_t shapeIndex, const std::string& path);
// Writes the controller's path of the LFO as a path file.
void savePathFile(INorvaController* controller, int32_t lfo, const std::string& path);

}  // namespace lfo_shapes
