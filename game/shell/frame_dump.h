// Frame dumps of headless runs: the back buffer, read before the present, saved as a picture.
#pragma once

#include <cstdint>
#include <string>

// Saves the current back buffer as a picture (PNG when the name ends in ".png", else a binary
// PPM), written through a temporary file; false when it cannot be read or written.
bool DumpBackBuffer(const std::string& path);
// Writes B, G, R, A pixels (rows top first, pitch bytes apart) as 8-bit RGB PNG (unfiltered
// rows) or PPM by the name's end.
bool WritePicture(const std::string& path, const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch);
