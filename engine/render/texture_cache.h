// The texture cache: every texture of the program is a CTextureRecord made here.
//
// File textures (format 0) are shared by name: the lookup compares HashName of the requested
// name, which folds letter case. A file texture nobody holds any more lingers for 10 seconds so
// that a screen asking for it again gets it without a reload; the frame tick's sweep frees it
// after that. Names are routed to sub-folders of the texture folder by their prefix. Missing
// files give a record without a texture (flagged missing and ready) that is cached like any
// other, so the disk is not asked again until the record has been swept.
//
// Textures of another format (camera picture, font pages, shadows, dynamic pictures, bump
// textures from height maps) are private: count 1 at creation, destroyed at their last release.
//
// Main thread only, except LockTexture and UnlockTexture, which go straight to the device
// texture (whose locks are thread-safe and never touch GL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foundation/rect.h"
#include "engine/render/texture_record.h"
#include "platform/d3d9/d3d9.h"

namespace RZ {

// Milliseconds a file texture lingers after its last user released it.
constexpr int32_t kTextureReleaseDelayMs = 10000;

// format 0: a file texture shared by name (null for a null or empty name). -1: a render target
// of width x height (A8R8G8B8, default pool). -2: a dynamic A8R8G8B8 texture in system memory.
// 60: a bump texture built from the named height map. Any other value: a private texture of
// that format, one level, managed (or in system memory with systemMemory). Width, height and
// systemMemory are ignored for file textures. Null only when no record can be made.
CTextureRecord* GetTexture(const char* name, int32_t format = kTextureFormatFile, int32_t width = 0, int32_t height = 0,
                           bool systemMemory = false);
// Drops one reference; null is ignored.
void ReleaseTexture(CTextureRecord* record);

// Level 0, whole surface, into the caller's locked rectangle. False only when the record has no
// texture; when the lock itself fails the rectangle is left as it was (callers clear it first and
// test its bits pointer).
bool LockTexture(CTextureRecord* record, D3DLOCKED_RECT* locked);
bool UnlockTexture(CTextureRecord* record);

// Copies level 0 of the source into level 0 of the destination, converting and scaling.
// Rectangles are truncated to integers; null means the whole surface.
bool CopyTexture(CTextureRecord* destination, const CRect* destinationRect, CTextureRecord* source,
                 const CRect* sourceRect);

// A picture file (JPEG or DDS) read into memory and made into a file record named "no_name_<n>";
// null when the file does not exist. The record lingers after its release like a file texture.
CTextureRecord* LoadTextureFromFileW(const char16_t* path);

// The same for a picture already in memory (the bytes are not kept).
CTextureRecord* LoadTextureFromMemory(const void* data, size_t size);
// A private bump texture (format 60, count 1) from a height map in memory.
CTextureRecord* CreateBumpTextureFromMemory(const void* heights, size_t size);

// Around a device reset: release true releases the texture of every default-pool record; false
// makes the render targets again (content not restored).
void ResetRenderTargets(bool release);
// The frame tick's last step: frees file records held only by the cache whose last release lies
// more than the release delay before the current frame-tick time.
void SweepTextures();
// Engine stop: drops the cache's reference on every file record; records that somebody still
// holds survive with one reference less. Records of other formats are left alone.
void ReleaseAllTextures();

// The texture folder ("Data\Textures" after engine start); at most 1023 characters are kept.
void SetTextureFolder(const char* path);
const char* GetTextureFolder();

// The path a texture name is read from, by the routing of its prefix (bump textures use the
// "Bumps" sub-folder). Exposed for tests and tools.
std::string BuildTexturePath(const char* name, int32_t format);

// The records, newest first (tests and diagnostics).
CTextureRecord* FirstTextureRecord();
int32_t TextureRecordCount();

}  // namespace RZ
