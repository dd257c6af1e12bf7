#pragma once
// The two lookup tables of the filter models, inflated from embedded zlib streams when the first
// model that reads them is made (not when the module loads) and read-only afterwards. Table A (100 x 121 x 121 floats, [k][r][c]) corrects the wasp
// model, table B (100 x 67 x 121) the zero-delay ladder; both are read with linear interpolation
// and blended between planes k and k + 1.
#include <cstddef>

namespace filters {

inline constexpr int kTablePlanes = 100;
inline constexpr int kTableARows = 121;
inline constexpr int kTableAColumns = 121;
inline constexpr int kTableBRows = 67;
inline constexpr int kTableBColumns = 121;
inline constexpr size_t kTableABytes = 5856400;
inline constexpr size_t kTableBBytes = 3242800;

// Inflates both tables once per process; later calls return at once. Allocates and may wait for
// another thread's inflation: never on the audio thread. The models that read the tables call it
// when they are made.
void prepareFilterTables();
// The inflated tables (all zeros when a stream failed to inflate to its size); prepare them first.
const float* filterTableA();
const float* filterTableB();
// Whether both streams inflated to exactly their sizes (prepares them first).
bool filterTablesInflated();

// Inflates a zlib stream in one call into `out`; true only when it gives exactly `expected` bytes.
bool inflateExactly(const unsigned char* stream, size_t size, void* out, size_t expected);
// The same into `out` that holds zeros already: stretches of zeros are not written, so the
// pages they cover stay unbacked. Refuses a stream longer than `expected` before writing past it.
bool inflateIntoZeros(const unsigned char* stream, size_t size, void* out, size_t expected);

// Table B's two passes: every row's columns 6..114 become the straight line from the mean of
// columns 6..59 to the mean of columns 60..114, then every plane is shifted to be 0 at row 33,
// column 60. Only values that change are written.
void adjustTableB(float* table);

// The reads (audio thread): the models made the tables ready when they were made.
// Table A at control p (0..1) and inputs x, y (0..12).
float lookupTableA(double p, double x, double y);
// Table B at control p (0..1), x (-16.5..16.5) and y (-15..15).
float lookupTableB(double p, double x, double y);

}  // namespace filters
