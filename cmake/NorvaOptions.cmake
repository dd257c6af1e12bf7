# Shared compile settings and helpers for every target of the project.

# The shipped module targets x86-64-v2; hot kernels may add run-time dispatched paths.
set(NORVA_ARCH_FLAGS -march=x86-64-v2)
set(NORVA_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Optimisation of the optimised builds (RelWithDebInfo and Release): the level replaces the build
# type's -O2, and link-time optimisation spans the static libraries and the module they make.
# -O3 renders the engine about a fifth faster than -O2 (bench/DSP); link-time optimisation gained
# nothing measurable and costs minutes per link.
set(NORVA_OPT_LEVEL "3" CACHE STRING "Optimisation level of optimised builds (2 or 3; empty keeps the build type's)")
option(NORVA_LTO "Link-time optimisation for optimised builds" OFF)
if(NOT NORVA_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
  # Multiply-adds are fused only where the code asks for them: the wide paths' plain arithmetic
  # then rounds as the baseline path's does (unoptimised builds never fuse).
  list(APPEND NORVA_ARCH_FLAGS -ffp-contract=off)
  if(NORVA_OPT_LEVEL)
    add_compile_options(-O${NORVA_OPT_LEVEL})
    # GCC 12 at -O3 reports copies inside libstdc++'s own string and vector code with impossible
    # sizes (known false positives of that compiler): those two checks stay off for such builds.
    if(NORVA_OPT_LEVEL STREQUAL "3" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      list(APPEND NORVA_WARNINGS -Wno-restrict -Wno-stringop-overflow)
      # Through the test suites' precompiled header the same compiler also reports string
      # concatenations in the suites as out of bounds (the suites alone; no warning without it).
      set(NORVA_TEST_PCH_WARNINGS -Wno-array-bounds)
    endif()
  endif()
  if(NORVA_LTO)
    include(CheckIPOSupported)
    check_ipo_supported(RESULT norva_ipo_supported OUTPUT norva_ipo_output LANGUAGES C CXX)
    if(NOT norva_ipo_supported)
      message(FATAL_ERROR "link-time optimisation is not supported: ${norva_ipo_output}")
    endif()
    # The link's optimisation runs in this many processes (GCC's "auto" takes every core).
    set(NORVA_LTO_JOBS 2 CACHE STRING "Parallel processes of a link-time optimising link")
    foreach(lang C CXX)
      set(CMAKE_${lang}_COMPILE_OPTIONS_IPO -flto=${NORVA_LTO_JOBS} -fno-fat-lto-objects)
    endforeach()
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
endif()

# Links go through lld where it is installed: about twice as fast as the default linker on the
# suites' binaries, which carry hundreds of megabytes of debug information each.
find_program(NORVA_LLD ld.lld)
if(NORVA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(NORVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Every target created after this point carries the runtime defaults (SanitizerDefaults.cpp).
  add_library(norva_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp)
  link_libraries(norva_sanitizer_defaults)
endif()

# Optimisation of the test suites' own code (their checks, spectra and fixtures), which decides
# little of their run time but much of the build's: the suites compile about twice as fast at -O1
# as at -O3. Under the sanitizers the product's libraries are lightly optimised instead of not at
# all: every check stays, and the suites' renders run two to three times faster.
if(NORVA_SANITIZE)
  set(NORVA_LIBRARY_OPT -O1)
  set(NORVA_TEST_OPT "")
elseif(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
  set(NORVA_LIBRARY_OPT "")
  set(NORVA_TEST_OPT -O1)
endif()

# Debug information of the sanitizer and optimised builds: line tables and function names, which
# is what sanitizer reports, backtraces and profiles read. Full information (-g) triples the
# objects and slows compiles and links by a third; debugging sessions can ask for it here.
set(NORVA_DEBUG_LEVEL "1" CACHE STRING "Debug information level of sanitizer and optimised builds (-g<level>; empty keeps the build type's)")
if(NORVA_DEBUG_LEVEL AND (NORVA_SANITIZE OR CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$"))
  add_compile_options(-g${NORVA_DEBUG_LEVEL})
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Adds each listed folder that holds a CMakeLists.txt.
function(norva_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# The libraries' sources compile in batches of up to eight, each batch one translation unit
# (`NORVA_UNITY`), so that the project's headers they share are parsed once per batch: about a
# third of the product's compile time. Sources of one library therefore share a namespace:
# file-local names must differ between them, or the source goes on the list below and compiles
# alone.
option(NORVA_UNITY "Compile each library's sources in batches" ON)
set(NORVA_UNITY_SEPARATE_SOURCES
  host/app/MidiKeyWnd.cpp
  host/audio/converters/SimdConverters.cpp
  host/audio/wave/WaveDevice.cpp
  host/audio/wave/WaveDeviceList.cpp
  host/midi/devices/JackMidiBackend.cpp
  platform/ProfileText.cpp
  sdk/gui/cairo/CairoFontEngine.cpp
  source/Controller/Clips/ControllerClipLaneEdits.cpp
  source/Controller/Legacy/LegacyPatch.cpp
  source/Controller/NorvaControllerClips.cpp
  source/Controller/NorvaControllerFileSelectors.cpp
  source/Controller/NorvaControllerHybrid.cpp
  source/DSP/Effects/VellComp.cpp
  source/DSP/Effects/VellHyperD.cpp
  source/DSP/MidiProcessors/ArpStepEngine.cpp
  source/DSP/Modulation/LFOCurveData.cpp
  source/DSP/Modulation/LFOState.cpp
  source/DSP/Modulation/ModMatrix.cpp
  source/DSP/Modulation/ModMatrixEdits.cpp
  source/DSP/Modulation/ModMatrixEvaluation.cpp
  source/DSP/Modulation/ModSlotParams.cpp
  source/DSP/NorvaDSPControllers.cpp
  source/DSP/NorvaDSPModuleMessages.cpp
  source/DSP/NorvaDSPOscillatorMessages.cpp
  source/DSP/NorvaDSPProcess.cpp
  source/DSP/NorvaDSPRouting.cpp
  source/DSP/NorvaDSPTuning.cpp
  source/DSP/Oscillators/MultiSampleOsc.cpp
  source/DSP/Oscillators/NoiseOsc.cpp
  source/DSP/Oscillators/OscillatorRoutines.cpp
  source/DSP/Oscillators/SampleOsc.cpp
  source/DSP/Oscillators/SpectralVoice.cpp
  source/DSP/Oscillators/SpectralVoiceAnalysis.cpp
  source/DSP/Oscillators/SpectralVoiceFrames.cpp
  source/DSP/Oscillators/WTOsc.cpp
  source/DSP/Oscillators/WarpOscillator.cpp
  source/DSP/Resampling/InterpolationKernel.cpp
  source/GUI/ModulationDisplay.cpp
  source/GUI/Osc/OscController.cpp
  source/GUI/Osc/OscMenus.cpp
  source/GUI/Osc/OscOperations.cpp
  source/GUI/Pages/ModSourceController.cpp
  source/GUI/Pages/ModSourceExport.cpp
  source/GUI/Pages/ModSourceMenus.cpp
  source/GUI/Pages/ModSourceOperations.cpp
  source/GUI/Pages/ParameterContextMenu.cpp
  source/GUI/Pages/VoicePanelController.cpp
  source/GUI/Views/VellFader.cpp
  source/Modules/Wavetable/WavetableEdits.cpp
  source/Modules/Wavetable/WavetableInterpolation.cpp
  source/Parameters/Definitions/EngineModuleParams.cpp
  source/Parameters/Definitions/GlobalParams.cpp
  source/Parameters/Definitions/ModulationEffectParams.cpp
  source/Parameters/Definitions/RoutingParams.cpp
  source/Parameters/Definitions/SampleTypeParams.cpp
  source/Parameters/Definitions/VoicePanelParams.cpp
  source/Parameters/FXParameterDefinitions.cpp)

# norva_unity_batches(<target> <batch size> <separate-sources list variable> <sources...>)
# Compiles the target's sources in batches, leaving out those the named list holds (paths
# relative to the project).
function(norva_unity_batches name batch separate)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    if(rel IN_LIST ${separate})
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# norva_add_library(<name> [SOURCES_DIR <dir>] [RECURSE] [FILES <files...>] [LIBS <libs...>]
#                   [PUBLIC_INCLUDE <dirs...>] [EXCLUDE <regexes...>])
# Builds a static library from every .cpp/.c under the current folder (or SOURCES_DIR), or from
# the listed FILES only.
function(norva_add_library name)
  cmake_parse_arguments(ARG "RECURSE" "SOURCES_DIR" "FILES;LIBS;PUBLIC_INCLUDE;EXCLUDE" ${ARGN})
  if(NOT ARG_SOURCES_DIR)
    set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_FILES)
    set(srcs ${ARG_FILES})
  elseif(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp ${ARG_SOURCES_DIR}/*.c)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp ${ARG_SOURCES_DIR}/*.c)
  endif()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    if(NORVA_UNITY)
      norva_unity_batches(${name} 8 NORVA_UNITY_SEPARATE_SOURCES ${srcs})
    endif()
    target_compile_options(${name} PRIVATE ${NORVA_WARNINGS} ${NORVA_ARCH_FLAGS} ${NORVA_LIBRARY_OPT})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${ARG_PUBLIC_INCLUDE})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${ARG_PUBLIC_INCLUDE})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS} Threads::Threads)
  endif()
endfunction()

# Sources that are only checked to compile, never linked (the benchmarks' sources in the sanitizer
# tree, the fuzz targets' sources outside the fuzz tree), compile without code generation
# (cmake/syntax-only.sh, in front of any launcher the build already has): the compiler still
# parses them and instantiates their templates, which is what the check is for.
function(norva_compile_check_only target)
  set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
    ${PROJECT_SOURCE_DIR}/cmake/syntax-only.sh ${CMAKE_CXX_COMPILER_LAUNCHER})
endfunction()

# norva_add_gtest(<name> SOURCES <files...> LIBS <libs...> [LABELS <labels...>] [LAUNCHER <command...>]
#                 [TIMEOUT <seconds>] [COST <seconds>])
# One GoogleTest executable, registered with ctest as one test. LAUNCHER runs it through another
# command (xvfb-run -a for tests that need a display). COST, the suite's usual run time under the
# sanitizers, lets a first parallel ctest run (no timings recorded yet) start the long suites first.
# The test suites' heavy outside headers, parsed once per build tree into one precompiled header
# that every suite reuses. A reused header needs the same options and predefined macros in every
# suite: all of them compile with -pthread (some libraries' package flags bring it, and with it
# _REENTRANT, into the suites that link them).
option(NORVA_TEST_PCH "Precompile the test suites' common headers" ON)
# A suite's sources compile in batches of up to sixteen, one translation unit each, so that the
# heavy headers they share are parsed and instantiated once per batch rather than once per
# source (about half the suites' compile time; two batches of eight cost about a fifth more than
# one of sixteen under the sanitizers). The sources listed below define file-local
# names that another source of their suite defines too, or open a namespace for the sources
# after them; they compile on their own.
option(NORVA_TEST_UNITY "Compile each suite's sources in batches" ON)
set(NORVA_TEST_UNITY_BATCH 16 CACHE STRING "Sources per batch of a suite")
set(NORVA_TEST_SEPARATE_SOURCES
  tests/Controller/ControllerSoundPartsTest.cpp
  tests/DSP/ArpAllocationTest.cpp
  tests/DSP/Effects/FXEQUtilsTest.cpp
  tests/DSP/Effects/VellCompTest.cpp
  tests/DSP/Effects/VellDistTest.cpp
  tests/DSP/Engine/ArpOutputTest.cpp
  tests/DSP/Engine/InputCaptureTest.cpp
  tests/DSP/Engine/OscillatorContentMessagesTest.cpp
  tests/DSP/Engine/RandomMessageAttributesTest.cpp
  tests/DSP/Engine/SpectralWaveFileTest.cpp
  tests/DSP/Filters/FilterEffectResponseTest.cpp
  tests/DSP/Filters/FilterTimeDomainModelTest.cpp
  tests/DSP/Filters/VellFilterPZTest.cpp
  tests/DSP/Filters/VellFilterTest.cpp
  tests/DSP/MidiProcessors/ClipLanesTest.cpp
  tests/DSP/MidiProcessors/ClipTriggeringTest.cpp
  tests/DSP/Oscillators/GranularOscTest.cpp
  tests/DSP/Oscillators/OscillatorRoutinesTest.cpp
  tests/DSP/Oscillators/SfzRegionPlayerTest.cpp
  tests/DSP/State/StateAndMessagesStressTest.cpp
  tests/DSP/Tables/OctavePyramidReaderTest.cpp
  tests/DSP/Tables/OctavePyramidTest.cpp
  tests/DSP/TuningOutputAllocationTest.cpp
  tests/GUI/Pages/XShaperCurveEditTest.cpp
  tests/GUI/ProductPageTest.cpp
  tests/GUI/SubControllerTest.cpp
  tests/GUI/Views/ControlFamilyTest.cpp
  tests/GUI/Views/EditorUtilitiesTest.cpp
  tests/GUI/Views/EnvelopeDisplayTest.cpp
  tests/GUI/Views/ModIndicatorsTest.cpp
  tests/Modules/Wavetable/SampleTypeStatesTest.cpp
  tests/Modules/Wavetable/WavetableContentTest.cpp
  tests/Modules/Wavetable/WavetableEditsTest.cpp
  tests/Modules/Wavetable/WavetableInterpolationTest.cpp
  tests/Modules/Wavetable/WavetableJsonTest.cpp
  tests/Parameters/ControllerFXRackTest.cpp
  tests/host/ui/FrameTest.cpp)
set(NORVA_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <mutex> <optional> <random> <set> <sstream> <string> <thread>
  <unordered_map> <vector>)

function(norva_test_pch_target out)
  if(NOT TARGET norva_test_pch)
    find_package(GTest REQUIRED)
    find_package(nlohmann_json QUIET)
    # An executable like the suites, so that it compiles with their position-independence flags.
    file(WRITE ${PROJECT_BINARY_DIR}/norva_test_pch.cpp "// The precompiled header's own translation unit.\n")
    if(NORVA_SUITES_IN_ALL)
      add_executable(norva_test_pch ${PROJECT_BINARY_DIR}/norva_test_pch.cpp)
    else()
      add_executable(norva_test_pch EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/norva_test_pch.cpp)
    endif()
    target_compile_options(norva_test_pch PRIVATE ${NORVA_WARNINGS} ${NORVA_ARCH_FLAGS} ${NORVA_TEST_OPT} -pthread)
    target_link_libraries(norva_test_pch PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    if(TARGET nlohmann_json::nlohmann_json)
      target_link_libraries(norva_test_pch PRIVATE nlohmann_json::nlohmann_json)
    endif()
    target_precompile_headers(norva_test_pch PRIVATE ${NORVA_TEST_PCH_HEADERS})
  endif()
  set(${out} norva_test_pch PARENT_SCOPE)
endfunction()

# With NORVA_SUITES_IN_ALL off (the release tree of scripts/build.sh) the suites are configured
# but left out of the default build, and ctest knows them under the label "unbuilt" only: that
# tree then builds the product, its tools and benchmarks and the checks of the shipped bundle,
# and every suite runs in the sanitizer tree. `cmake --build <tree> --target <suite>` still
# builds one.
option(NORVA_SUITES_IN_ALL "Build every test suite with the default target" ON)

function(norva_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT;COST" "SOURCES;LIBS;LABELS;LAUNCHER" ${ARGN})
  find_package(GTest REQUIRED)
  if(NORVA_SUITES_IN_ALL)
    add_executable(${name} ${ARG_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    list(APPEND ARG_LABELS unbuilt)
  endif()
  target_compile_options(${name} PRIVATE ${NORVA_WARNINGS} ${NORVA_ARCH_FLAGS} ${NORVA_TEST_OPT})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Every suite runs in a temporary home of its own (tests/support/BinaryTempHome.h).
  if(NOT TARGET norva_test_home)
    add_library(norva_test_home OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/support/BinaryTempHome.cpp)
    target_compile_options(norva_test_home PRIVATE ${NORVA_WARNINGS} ${NORVA_ARCH_FLAGS} ${NORVA_TEST_OPT})
    target_include_directories(norva_test_home PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(norva_test_home PRIVATE GTest::gtest)
  endif()
  target_link_libraries(${name} PRIVATE norva_test_home)
  # Suites link as fixed-position executables: a position-independent one is relocated at every
  # start, and under the sanitizers each instrumented global (every string literal included)
  # carries a descriptor of pointers, over a million relocations dirtying some 40 MB per start.
  target_link_options(${name} PRIVATE -no-pie)
  if(NORVA_TEST_UNITY)
    norva_unity_batches(${name} ${NORVA_TEST_UNITY_BATCH} NORVA_TEST_SEPARATE_SOURCES ${ARG_SOURCES})
    # A batch includes each test source, so GCC takes a fixture in a source's anonymous namespace
    # for one in a header and warns about every test class derived from it; each source still
    # has its own unnamed namespace, and a name used twice in a batch fails to compile.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(NORVA_TEST_PCH)
    norva_test_pch_target(pch)
    target_compile_options(${name} PRIVATE -pthread ${NORVA_TEST_PCH_WARNINGS})
    target_precompile_headers(${name} REUSE_FROM ${pch})
  endif()
  add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "NORVA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;NORVA_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_LAUNCHER)
    # Two `xvfb-run -a` started at once can pick the same display number and one fails.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK virtual_display)
  endif()
  if(ARG_COST)
    set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# norva_add_benchmark(<name> SOURCES <files...> LIBS <libs...>)
# Without NORVA_BUILD_BENCH but with NORVA_CHECK_BENCH_SOURCES (the sanitizer tree of
# scripts/build.sh) the benchmark's sources only compile, as an object library `<name>_sources`
# (not over the suites' precompiled header: a benchmark may name the toolkit's own `testing`
# namespace), in batches like the suites' sources: the test command keeps them buildable without
# building optimised programs that it does not run. NORVA_BENCH_TARGET names the target made.
# Checked benchmark sources that compile on their own rather than in a batch of their benchmark's
# sources (file-local names another source of the benchmark defines too).
set(NORVA_BENCH_SEPARATE_SOURCES
  bench/Controller/PresetDatabaseBench.cpp
  bench/DSP/GranularOscBench.cpp
  bench/DSP/NoiseSubOscBench.cpp
  bench/DSP/SampleOscBench.cpp
  bench/GUI/SampleDisplayBench.cpp)
# The checked benchmark sources' options, and their own precompiled header of the outside headers
# nearly all of them include (parsed once instead of in each of the hundred sources); every source
# compiles with -pthread, so that the header's predefined macros match (see the suites' header).
set(NORVA_BENCH_CHECK_OPTIONS ${NORVA_WARNINGS} ${NORVA_ARCH_FLAGS} -O0 -g0 -fno-sanitize=all -pthread)
set(NORVA_BENCH_PCH_HEADERS
  <benchmark/benchmark.h> <nlohmann/json.hpp>
  <algorithm> <array> <cmath> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map>
  <memory> <string> <vector>)

function(norva_bench_pch_target out)
  if(NOT TARGET norva_bench_pch)
    find_package(nlohmann_json QUIET)
    file(WRITE ${PROJECT_BINARY_DIR}/norva_bench_pch.cpp "// The precompiled header's own translation unit.\n")
    add_library(norva_bench_pch OBJECT ${PROJECT_BINARY_DIR}/norva_bench_pch.cpp)
    target_compile_options(norva_bench_pch PRIVATE ${NORVA_BENCH_CHECK_OPTIONS})
    target_link_libraries(norva_bench_pch PRIVATE benchmark::benchmark Threads::Threads)
    if(TARGET nlohmann_json::nlohmann_json)
      target_link_libraries(norva_bench_pch PRIVATE nlohmann_json::nlohmann_json)
    endif()
    target_precompile_headers(norva_bench_pch PRIVATE ${NORVA_BENCH_PCH_HEADERS})
  endif()
  set(${out} norva_bench_pch PARENT_SCOPE)
endfunction()

function(norva_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  if(NOT NORVA_BUILD_BENCH)
    add_library(${name}_sources OBJECT ${ARG_SOURCES})
    # Only their compiling is checked: without the sanitizers' instrumentation and debug
    # information, which would cost as much as the optimised build they replace.
    target_compile_options(${name}_sources PRIVATE ${NORVA_BENCH_CHECK_OPTIONS})
    norva_compile_check_only(${name}_sources)
    target_include_directories(${name}_sources PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_sources PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
    if(NORVA_TEST_PCH)
      norva_bench_pch_target(pch)
      target_precompile_headers(${name}_sources REUSE_FROM ${pch})
    endif()
    list(LENGTH ARG_SOURCES count)
    if(NORVA_TEST_UNITY AND count GREATER 1)
      norva_unity_batches(${name}_sources ${NORVA_TEST_UNITY_BATCH} NORVA_BENCH_SEPARATE_SOURCES ${ARG_SOURCES})
      # Each source keeps its own unnamed namespace in a batch (see the suites).
      target_compile_options(${name}_sources PRIVATE -Wno-subobject-linkage)
    endif()
    set(NORVA_BENCH_TARGET ${name}_sources PARENT_SCOPE)
    return()
  endif()
  set(NORVA_BENCH_TARGET ${name} PARENT_SCOPE)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NORVA_WARNINGS} ${NORVA_ARCH_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()

# The sanitizers of the fuzz targets: undefined behaviour stops a run like a memory error does.
set(NORVA_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
# The fuzz tree instruments the libraries under test (below), which its other programs and the
# module link too (the build's own tools among them): everything there links the sanitizers'
# runtimes.
if(NORVA_BUILD_FUZZ)
  add_link_options(-fsanitize=address,undefined)
endif()

# norva_add_fuzzer(<name> SOURCES <files...> LIBS <libs...>)
# A libFuzzer target, made only with -DNORVA_BUILD_FUZZ=ON and clang; the libraries under test are
# compiled with coverage for the fuzzer.
function(norva_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT NORVA_BUILD_FUZZ)
    # Outside the fuzz tree the target's own sources still compile with the suites, so that they
    # keep up with the code they drive.
    if(NORVA_SUITES_IN_ALL)
      add_library(${name}_sources OBJECT ${ARG_SOURCES})
    else()
      add_library(${name}_sources OBJECT EXCLUDE_FROM_ALL ${ARG_SOURCES})
    endif()
    target_compile_options(${name}_sources PRIVATE ${NORVA_WARNINGS})
    target_include_directories(${name}_sources PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name}_sources PRIVATE ${ARG_LIBS})
    norva_compile_check_only(${name}_sources)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "the fuzz targets need clang (CC=clang CXX=clang++)")
  endif()
  foreach(lib IN LISTS ARG_LIBS)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${NORVA_FUZZ_SANITIZERS})
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${NORVA_FUZZ_SANITIZERS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer ${NORVA_FUZZ_SANITIZERS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
