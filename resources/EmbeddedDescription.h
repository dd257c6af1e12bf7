#pragma once

#include <cstdint>
#include <span>

// The editor's UI description as the module carries it: one zstd frame, written at build time by
// the description builder (resources/uidesc) and decompressed by the editor once per process.
std::span<const uint8_t> embeddedDescriptionFrame();
