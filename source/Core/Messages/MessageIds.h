// Message ids and attribute keys between processor and controller.
#pragma once

namespace msg {

// Message ids, controller to processor.
inline constexpr const char* kConnected = "Connected";
// Matrix changes come back as the answer to this poll, so slot claims in DSPMessageSender stay in
// force between a routing and that answer.
inline constexpr const char* kPollForMessages = "PollForMessages";
inline constexpr const char* kInitModule = "InitModule";
inline constexpr const char* kSetEmbedContent = "SetEmbedContent";
inline constexpr const char* kAutomatableParamAssign = "AutomatableParamAssign";
inline constexpr const char* kClearMIDIMap = "ClearMIDIMap";
inline constexpr const char* kMIDILearn = "MIDILearn";
inline constexpr const char* kNoteFromGUI = "NoteFromGUI";
// Listed with the ids to the processor, yet the same 160-byte PrivateParamChange record also comes
// back under this id, so a change to the text or the layout concerns both directions.
inline constexpr const char* kPrivateParamChange = "PrivateParamChange";
// The record's kind sets how far the lock reaches, from one parameter to all modules or the
// modulation matrix; the block must arrive at exactly 144 bytes to be accepted.
inline constexpr const char* kLockMessage = "LockMessage";
// The three MPE sends carry one value apiece, and the three MPE keys further down keep those
// values apart under this one id.
inline constexpr const char* kMPE = "MPE";
// The JSON value is passed by address and filled before the send returns, so the caller's object
// has to stay alive and untouched by others until then.
inline constexpr const char* kAddToJson = "AddToJson";
inline constexpr const char* kLoadJson = "LoadJson";
inline constexpr const char* kPerformWTEditAction = "PerformWTEditAction";
// Carries one whole frame: 2048 floats of 4 bytes, so 8192 bytes.
inline constexpr const char* kProcessWTBuffer = "ProcessWTBuffer";
inline constexpr const char* kProcessWTReorderTables = "ProcessWTReorderTables";
inline constexpr const char* kSetWTStartPhases = "SetWTStartPhases";
inline constexpr const char* kProcessWTMakeUndo = "ProcessWTMakeUndo";
inline constexpr const char* kConvertOscType = "ConvertOscType";
inline constexpr const char* kCopyOsc = "CopyOsc";
inline constexpr const char* kLoadTable = "LoadTable";
inline constexpr const char* kLoadSpectralFilterTable = "LoadSpectralFilterTable";
inline constexpr const char* kSetSliceMarkers = "SetSliceMarkers";
inline constexpr const char* kSampleEdit = "SampleEdit";
inline constexpr const char* kReplaceMultisample = "ReplaceMultisample";
inline constexpr const char* kInputCapture = "InputCapture";
inline constexpr const char* kWTOsc = "WTOsc";
inline constexpr const char* kConsolidateContent = "ConsolidateContent";
// The processor writes straight into the caller's vector during the send. It appends, so a list
// that already holds 3 pairs keeps them in front of the new ones.
inline constexpr const char* kGetEmbedInfo = "GetEmbedInfo";
inline constexpr const char* kLFOEdit = "LFOEdit";
inline constexpr const char* kLFOToNoiseOsc = "LFOToNoiseOsc";
// A single 32-byte record serves append, replace, remove, clear and exchange; its kind decides how
// the data words are read.
inline constexpr const char* kLFOPointModAssignmentAction = "LFOPointModAssignmentAction";
inline constexpr const char* kModMatrix = "ModMatrix";
inline constexpr const char* kScalarCurve = "ScalarCurve";
inline constexpr const char* kCurveEdit = "CurveEdit";
inline constexpr const char* kFilterPZs = "FilterPZs";
// Rack operations share one 24-byte record. Positions a kind has no use for can stay at the
// record's default of -1, which cannot be mistaken for position 0.
inline constexpr const char* kFXRackMessage = "FXRackMessage";
inline constexpr const char* kLoadIR = "LoadIR";
inline constexpr const char* kResetCompClip = "ResetCompClip";
// The send takes two module ids and no module type, unlike most module messages.
inline constexpr const char* kSwapModules = "SwapModules";
inline constexpr const char* kTuning = "Tuning";
// The 472-byte record starts with the address of a clip whose ownership moves only when the
// receiver claims it, so an undelivered message does not leak the clip.
inline constexpr const char* kClipLoadData = "ClipLoadData";
// sendClipEditAction uses this string twice, as the message id and as the key of the binary block
// inside, so a new text changes both at once.
inline constexpr const char* kClipEditAction = "ClipEditAction";
inline constexpr const char* kClipEvent = "ClipEvent";
inline constexpr const char* kClipPlayer = "ClipPlayer";
inline constexpr const char* kRetriggerActiveArpClip = "RetriggerActiveArpClip";
inline constexpr const char* kPitchQuantizer = "PitchQuantizer";
inline constexpr const char* kMeteringFlags = "MeteringFlags";
inline constexpr const char* kMasterOpClip = "MasterOpClip";
inline constexpr const char* kOfflineRender = "OfflineRender";

// Message ids, processor to controller.
inline constexpr const char* kLoading = "Loading...";
inline constexpr const char* kOscLoadError = "OscLoadError";

// Attribute keys.
inline constexpr const char* kIConnectionPoint = "IConnectionPoint";
inline constexpr const char* kNorvaDSPSharedData = "NorvaDSPSharedData";
// Type, module id and shape id together address one target; moduleMessage puts all three on a
// message.
inline constexpr const char* kModuleTypeString = "ModuleTypeString";
inline constexpr const char* kModuleID = "ModuleID";
inline constexpr const char* kShapeID = "ShapeID";
inline constexpr const char* kOscID = "OscID";
// Carries the address of a live JSON value instead of text, so it has meaning only inside this
// process and while the sender's object exists.
inline constexpr const char* kJsonPtr = "JsonPtr";
inline constexpr const char* kDataType = "DataType";
inline constexpr const char* kEmbedContent = "EmbedContent";
inline constexpr const char* kAutomatableParamID = "AutomatableParamID";
inline constexpr const char* kModuleParamID = "ModuleParamID";
inline constexpr const char* kParamValue = "ParamValue";
inline constexpr const char* kSetLearnTag = "SetLearnTag";
inline constexpr const char* kParamID = "ParamID";
inline constexpr const char* kCCNum = "CCNum";
inline constexpr const char* kNoteNum = "NoteNum";
inline constexpr const char* kOldNoteNum = "OldNoteNum";
// A float velocity is widened to double on the way: 0.1f arrives as about 0.1000000015, so an
// exact comparison with the double 0.1 fails.
inline constexpr const char* kVelocityNormalized = "VelocityNormalized";
inline constexpr const char* kDestination = "Destination";
inline constexpr const char* kMPEEnabled = "MPEEnabled";
inline constexpr const char* kMPEConfig = "MPEConfig";
inline constexpr const char* kMPEBendRange = "MPEBendRange";
inline constexpr const char* kNoID = "NoID";
inline constexpr const char* kClearBuffers = "ClearBuffers";
inline constexpr const char* kCustomEdited = "CustomEdited";
inline constexpr const char* kAction = "Action";
inline constexpr const char* kValue = "Value";
// Optional: a missing attribute means that nothing is selected. When present it holds 256 bytes,
// one per frame.
inline constexpr const char* kWTEditorSelection = "WTEditorSelection";
inline constexpr const char* kDestTable = "DestTable";
inline constexpr const char* kSrcTable = "SrcTable";
inline constexpr const char* kData = "Data";
inline constexpr const char* kPhases = "Phases";
inline constexpr const char* kChangeMode = "ChangeMode";
inline constexpr const char* kSaveAll = "SaveAll";
inline constexpr const char* kOscType = "OscType";
inline constexpr const char* kLoadType = "LoadType";
inline constexpr const char* kSrcOsc = "SrcOsc";
inline constexpr const char* kDestOsc = "DestOsc";
inline constexpr const char* kDuplicateMods = "DuplicateMods";
inline constexpr const char* kFilePath = "FilePath";
inline constexpr const char* kSelectTableFromPath = "SelectTableFromPath";
inline constexpr const char* kLoadSliceMarkers = "LoadSliceMarkers";
inline constexpr const char* kLoadLoop = "LoadLoop";
// sendLoadTable has one integer for two uses: a 3 goes out under this key with load type 7, but
// under the next key with load type 8.
inline constexpr const char* kSubTable = "SubTable";
inline constexpr const char* kForceTableLength = "ForceTableLength";
inline constexpr const char* kTrim = "Trim";
inline constexpr const char* kHead = "Head";
inline constexpr const char* kTail = "Tail";
inline constexpr const char* kNormalize = "Normalize";
inline constexpr const char* kGain = "Gain";
inline constexpr const char* kFadeEdges = "FadeEdges";
inline constexpr const char* kReversed = "Reversed";
inline constexpr const char* kOldPath = "OldPath";
inline constexpr const char* kMode = "Mode";
inline constexpr const char* kSplitLen = "SplitLen";
inline constexpr const char* kLFOID = "LFOID";
inline constexpr const char* kCurveData = "CurveData";
// Path and curve records are both 11528 bytes long, so the exact-size check cannot tell one from
// the other; the key has to.
inline constexpr const char* kLFOPathData = "LFOPathData";
inline constexpr const char* kInitParams = "InitParams";
inline constexpr const char* kModSlotID = "ModSlotID";
inline constexpr const char* kSrcID = "SrcID";
inline constexpr const char* kAuxID = "AuxID";
inline constexpr const char* kDestID = "DestID";
inline constexpr const char* kDoMove = "DoMove";
inline constexpr const char* kDoSort = "DoSort";
inline constexpr const char* kInit = "Init";
inline constexpr const char* kCurveID = "CurveID";
inline constexpr const char* kLegato = "Legato";
inline constexpr const char* kUpdateGraph = "UpdateGraph";
inline constexpr const char* kOtherID = "OtherID";
inline constexpr const char* kClearTuning = "ClearTuning";
inline constexpr const char* kLockTuning = "LockTuning";
inline constexpr const char* kRecordingClipID = "RecordingClipID";
inline constexpr const char* kRecordingParamDest = "RecordingParamDest";
inline constexpr const char* kClipID = "ClipID";
// Key of a 48-byte record with one automation point; position and value travel inside it as
// doubles.
inline constexpr const char* kClipRecordEvent = "ClipRecordEvent";
inline constexpr const char* kLearning = "Learning";
inline constexpr const char* kAssign = "Assign";
inline constexpr const char* kStereoRender = "StereoRender";

// The "DataType" of a module's own JSON state.
inline constexpr const char* kDataTypeJson = "json";

}  // namespace msg
