// Raw file blocks: file images handed to the scene and sequence loaders, valid at least until the
// frame tick frees them. Once the blocks together pass 102,399 bytes, each frame tick frees the
// one least recently stamped.
//
// A block's stamp is the frame time of the frame clock (engine/foundation/frame_clock.h) when it
// was read.
#pragma once

#include <cstdint>

// Accounting size of a block's header: every block counts its file size plus this.
inline constexpr int32_t kRawFileBlockHeaderBytes = 48;
inline constexpr int64_t kRawFileTrimThreshold = 102399;

// The file's bytes in a new block, or null when the path is null, the file is empty or missing,
// or the read delivered fewer bytes than the file's size. *size (when given) receives the byte
// count (0 on failure). The caller reads the data at once and never frees it. Each call reads
// the file anew: blocks are never shared between requests.
uint8_t* GetFileData(const char* path, int32_t* size = nullptr);
// Once per frame: when the blocks total more than 102,399 bytes, frees the block with the
// smallest stamp (of equal stamps the newest); at most one block per call.
void TrimRawFileCache();
// Engine start: starts from an empty block list.
void ResetRawFileCache();
// Engine stop: frees every block.
void ClearRawFileCache();

// Inspection, for tests.
int64_t GetRawFileCacheTotal();
int32_t GetRawFileBlockCount();
// The lower-cased name (with extension, without folders, cut to 31 characters) and stamp of the
// block that holds `data`; false when no block does.
bool GetRawFileBlockInfo(const uint8_t* data, char name[32], uint32_t* stamp);
