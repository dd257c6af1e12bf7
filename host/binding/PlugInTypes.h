#pragma once

// The records the host's plug-in interface exchanges with a plug-in (the VST 2 layouts).

#include <cstddef>
#include <cstdint>

// What a plug-in tells about one parameter beyond its name.
struct ParameterPropertiesRecord
{
    enum Flags : std::int32_t
    {
        kIsSwitch = 0x1,
        kUsesIntegerMinMax = 0x2,
        kUsesFloatStep = 0x4,
        kUsesIntegerStep = 0x8,
        kSupportsDisplayIndex = 0x10,
        kSupportsDisplayCategory = 0x20,
        kCanRamp = 0x40,
    };

    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    std::int32_t flags;
    std::int32_t minInteger;
    std::int32_t maxInteger;
    std::int32_t stepInteger;
    std::int32_t largeStepInteger;
    char shortLabel[8];
    std::int16_t displayIndex;
    std::int16_t category;
    std::int16_t numParametersInCategory;
    std::int16_t reserved;
    char categoryLabel[24];
    char future[16];
};
static_assert(sizeof(ParameterPropertiesRecord) == 152);

// One input or output channel of a plug-in.
struct VstPinProperties
{
    enum Flags : int32_t
    {
        kIsActive = 0x1,
    };

    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};
static_assert(sizeof(VstPinProperties) == 128);

// An editor rectangle.
struct ERect
{
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A key handed to the editor: only the character's low byte is used.
struct VstKeyCode
{
    int32_t character;
    uint8_t virt;
    uint8_t modifier;
};

// The engine's time information, read by plug-ins once per block.
struct TimeInfo
{
    enum Flags : int32_t
    {
        kTransportChanged = 0x1,
        kTransportPlaying = 0x2,
        kTransportCycleActive = 0x4,
        kTransportRecording = 0x8,
        kNanosValid = 0x100,
        kPpqPosValid = 0x200,
        kTempoValid = 0x400,
        kBarsValid = 0x800,
        kCyclePosValid = 0x1000,
        kTimeSigValid = 0x2000,
        kSmpteValid = 0x4000,
        kClockValid = 0x8000,
    };

    double samplePos = 0;
    double sampleRate = 44100;
    double nanoSeconds = 0;
    double ppqPos = 0;
    double tempo = 120;
    double barStartPos = 0;
    double cycleStartPos = 0;
    double cycleEndPos = 0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    int32_t smpteOffset = 0;
    int32_t smpteFrameRate = 1;
    int32_t samplesToNextClock = 0;
    int32_t flags = 0;
};
static_assert(sizeof(TimeInfo) == 88);

// Plug-in categories.
enum PlugCategory : int32_t
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

// One file type a plug-in offers in its file selector.
struct FileSelectType
{
    char name[128];
    char creatorType[8];
    char extension[8];
    char unixType[8];
    char mimeTypes[2][128];
};
static_assert(sizeof(FileSelectType) == 408 && offsetof(FileSelectType, extension) == 136);

// A plug-in's request for a file or folder, and the host's answer in the same record.
struct FileSelectRecord
{
    enum Command : int32_t
    {
        kLoad = 0,
        kSave = 1,
        kLoadSeveral = 2,
        kFolder = 3,
    };

    int32_t command;
    int32_t type;
    int32_t creator;
    int32_t typeCount;
    FileSelectType* types;
    char title[1024];
    char* initialPath;
    // The chosen path: the plug-in's buffer of returnPathSize bytes, or the host's (reserved 1).
    char* returnPath;
    int32_t returnPathSize;
    // Several chosen paths, always the host's.
    char** returnPaths;
    int32_t returnPathCount;
    // 1 while the host owns texts of the answer, until CloseFileSelector frees them.
    intptr_t reserved;
    char future[116];
};

// A window the host opened for a plug-in.
struct WindowRecord
{
    char title[128];
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
    int32_t style;
    void* parent;
    void* userHandle;
    // The window itself (null when it is closed).
    void* window;
    char future[104];
};
