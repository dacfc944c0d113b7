// Records the paths the program opens for reading, so a test can collect every data file name a
// run asks for (found or not) and check that the data folder holds each one.
//
// Recording is off until StartAccessRecording; while it is off, RecordAccess costs one relaxed
// atomic load. Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qim::fs {

// Forgets what was recorded and starts recording.
void StartAccessRecording();
// Stops recording; what was recorded stays until the next start.
void StopAccessRecording();
// Called by the path layer for every open for reading: the path as the caller named it.
void RecordAccess(std::string_view path);
// The recorded paths in the order of their first open, each once.
std::vector<std::string> RecordedAccesses();

}  // namespace qim::fs
