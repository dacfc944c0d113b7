// Software resampling of 32-bit pictures held in memory (the camera picture and its copies).
//
// A picture is rows of width x 4 bytes with no padding. Resampling filters bytes 0, 1 and 2 of each
// pixel as independent channels with a separable tent filter; byte 3 of the source is not read and
// byte 3 of every resampled pixel is 0. When the sizes match the picture is copied unchanged.
#pragma once

#include <cstdint>

// One output sample of a filter table: the inclusive range of input samples it reads and one weight
// per input of that range (the weights of an entry add up to 1).
struct FilterEntry {
  int32_t first = 0;
  int32_t last = -1;
  float* weights = nullptr;
};

// The weights for resampling one axis: count entries, each with room for taps weights.
struct FilterTable {
  FilterEntry* entries = nullptr;
  int32_t taps = 0;
  int32_t count = 0;
};

// Allocates count entries with taps weights each (all zero); null when out of memory.
FilterTable* NewFilterTable(int32_t count, int32_t taps);
// Frees a table made by NewFilterTable or BuildFilterTable (null is allowed).
void FreeFilterTable(FilterTable* table);
// The weights for count outputs from n inputs, scale = count / n; null when a size is not positive
// or memory runs out.
FilterTable* BuildFilterTable(int32_t count, int32_t n, float scale);

// Writes the destination picture whole. Equal sizes copy width x height x 4 bytes as they are;
// otherwise the tent-filtered resampling, for which source and destination must not overlap.
// A width or height of 0 (or below) on either side writes nothing.
void ResampleImage(const void* source, int32_t sourceWidth, int32_t sourceHeight, void* destination,
                   int32_t destinationWidth, int32_t destinationHeight);
