// Scene files (".flm"): the folder rule, AI scene names, and reading a file into a scene.
//
// Layout (little-endian): a 60-byte header; the sub-scene name indexes; two skipped tables of
// 32-bit words; the name block (an offset table, then zero-terminated names); tracks of 8 bytes;
// per channel a key count and its key name indexes; optionally one word per channel; then the
// records, each {kind, size} followed by its fields. A loose file may be a "zcmp" block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace RZ {

class CScene;

constexpr size_t kSceneHeaderSize = 60;
// The largest unpacked scene believed.
constexpr uint32_t kMaxUnpackedScene = 64u << 20;

// "Data\Scene\<name>", or "Data\Scene\<ddd>\<name>" for a name of at least four characters whose
// first three are decimal digits.
std::string BuildScenePath(const char* name);
// True when the name's first three characters, lower-cased, are "ai_" or "_de".
bool IsAiSceneName(const char* name);
// True for a name that has the three-digit folder prefix.
bool HasNumberedFolder(const char* name);

// Fills an empty scene from the named file (the name as given, extension included), then loads
// its sub-scenes and linked child. A missing, short or broken file leaves the scene empty; a file
// broken further on leaves the scene as far as it was read.
void ReadSceneFile(CScene& scene, const char* name, bool ownTick, int depth = 0);

// The file image after an optional "zcmp" unpacking: false when it cannot be unpacked within the
// limits. On success *out points either at data or at *owned.
bool UnpackSceneImage(const uint8_t* data, size_t size, std::unique_ptr<uint8_t[]>* owned, const uint8_t** out,
                      size_t* outSize);

}  // namespace RZ
