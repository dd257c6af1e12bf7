// What a preset pack takes along of the wavetable and noise slots: the files their module
// objects refer to, and their embedded audio written to temporary files first. The pack
// builder's file function adds a file to the pack and answers the path the preset is to use.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

using PackFileFunction = std::function<std::string(const std::string& path)>;

// The "WTOsc" object: "embeddedWTData" (written as a table WAV with the marker comment and its
// "interpolateAfterLoad" digit), else the file of "relativePathToWT" (inside tablesFolder; not
// "" or " Default ") or "pathToWT", goes to the function with the "FolderInfo.txt" beside it;
// the answer becomes "relativePathToWT" and the absolute path and embedded data go. Files
// marked as factory content, missing files and relative paths leaving the folder stay as they
// are. Throws std::runtime_error "could not write temporary wavetable" when the embedded table
// cannot be written, and the JSON library's errors for values of the wrong kind.
void collectWavetableForPack(nlohmann::json& wavetable, const PackFileFunction& addFile,
                             const std::string& tablesFolder);

// The same for the "NoiseOsc" object: "embeddedNoiseData" (written at 44,100 Hz, see
// TempWavFile::writeEmbeddedAudio), "relativePathToNoiseSample" (inside noisesFolder) or
// "pathToNoiseSample" ("Audio In" stays); the answer becomes "relativePathToNoiseSample".
void collectNoiseSampleForPack(nlohmann::json& noise, const PackFileFunction& addFile,
                               const std::string& noisesFolder);

// The same for the "FXConv" object: "embeddedIR" (its channels evened to the first one's length,
// written at "sourceRate", 44,100 Hz when not a positive number), "relativePathToIR" (inside
// impulsesFolder) or "pathToIR"; the answer becomes "relativePathToIR". Only files that open as
// 1- or 2-channel audio are taken.
void resolveIRReferenceInJson(nlohmann::json& convolution, const PackFileFunction& addFile,
                              const std::string& impulsesFolder);

// The same for the sample descriptor of a "SampleOsc", "GranularOsc" or "SpectralOsc" object:
// "embedded_audio" (its "data" written at its "sampleRate", named after "sample", the file or
// "Untitled"), "samplePathRelative" (inside samplesFolder), "samplePath", or "factory_sample"
// (inside contentRoot); the answer becomes "samplePathRelative". Only files that open as sound
// are taken.
void collectSampleForPack(nlohmann::json& sample, const PackFileFunction& addFile,
                          const std::string& samplesFolder, const std::string& contentRoot);

// The same for the spectral filter table of a "SpectralOsc" object: "embeddedFilterTableData"
// (written as a table WAV with the marker comment), "filterTableRelativePath" (inside
// tablesFolder) or "filterTablePath"; the answer becomes "filterTableRelativePath". Throws
// "could not write temporary wavetable" when the embedded table cannot be written.
void collectSpectralTableForPack(nlohmann::json& spectral, const PackFileFunction& addFile,
                                 const std::string& tablesFolder);

// The "MultiSampleOsc" object with "embedded_sfz": each sample of the instrument that is not
// factory content goes to the function (one whose file cannot be added is written from its
// "embedded_audio" entry instead, else the function's error passes on). The instrument's text is
// written again with the samples' new paths, relative to the new SFZ path beside the first of
// them, which becomes "sfzPathRelative"; "sfzPath", "embedded_audio" and "files" go. Throws
// std::runtime_error "could not load embedded_sfz" when the text does not parse.
void collectMultisampleForPack(nlohmann::json& multisample, const PackFileFunction& addFile,
                               const std::string& multisampleFolder);
