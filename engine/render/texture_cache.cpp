/*
 * Makes, shares, counts and frees texture records, all linked into one list that begins at
 * g_First. GetTexture either finds a file record by its hash or makes a new record; file and bump
 * records are then filled by a MyAsyncTexture request, whose OnLoaded picks the decoder from the
 * record's format. A file record carries one reference for the cache itself, which only
 * SweepTextures and ReleaseAllTextures take away for good. Other records go at their last release.
 * A failed read or decode still leaves a ready record, just without a device texture.
 */
#include "engine/render/texture_cache.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/async_entry.h"
#include "engine/foundation/files.h"
#include "engine/foundation/name_hash.h"
#include "engine/foundation/to_lower_ascii.h"
#include "engine/render/frame_bracket.h"
#include "platform/d3dx/d3dx9.h"

namespace RZ {
namespace {

CTextureRecord* g_First = nullptr;
// True only while SweepTextures or ReleaseAllTextures runs; it tells ReleaseTexture to destroy a
// file record that reaches 0 rather than put its count back to 1.
bool g_SweepFlag = false;
char g_Folder[1024] = "Data\\Textures";
int32_t g_PictureCounter = 0;
// The linger is measured on the frame clock's frame time.
int32_t Now() { return FrameTimeMs(); }

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

std::string Lowered(const char* name) {
  std::string s(name);
  for (char& c : s) c = LowerAscii(c);
  return s;
}

// The name field: the last 31 characters of the lower-cased name.
void StoreName(CTextureRecord* r, const std::string& lower) {
  // A 40-character name is copied from index 9 and fills 0 to 30, with the terminator at 31; a
  // name of 31 characters or fewer is copied whole.
  const size_t n = lower.size();
  const size_t start = n > 31 ? n - 31 : 0;
  std::memcpy(r->m_Name, lower.data() + start, n - start);
  r->m_Name[n - start] = 0;
}

// A Windows drive path ("C:\...") or, on this system, a path from the root.
bool IsAbsolutePath(const char* name) {
  if (name[0] == '/') return true;
  // The tests run left to right and stop at the first that fails, so a name of one or two
  // characters is not read past its terminator.
  return name[0] != 0 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

void Link(CTextureRecord* r) {
  r->m_Next = g_First;
  g_First = r;
}

// Destroys the record whatever its count, so a caller walking the list must have read m_Next
// beforehand.
void Destroy(CTextureRecord* r) {
  if (r->m_Texture != nullptr) {
    r->m_Texture->Release();
    r->m_Texture = nullptr;
  }
  for (CTextureRecord** p = &g_First; *p != nullptr; p = &(*p)->m_Next) {
    if (*p == r) {
      *p = r->m_Next;
      break;
    }
  }
  delete r;
}

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Only a file with the whole 128-byte header (signature and 124 bytes) counts as DDS; a shorter
// one that begins with the signature cannot be read.
enum class PictureKind { kOther, kDds, kShortDds };
constexpr size_t kDdsHeaderBytes = 128;

PictureKind KindOf(const uint8_t* data, size_t size) {
  if (size < 4 || std::memcmp(data, "DDS ", 4) != 0) return PictureKind::kOther;
  return size >= kDdsHeaderBytes ? PictureKind::kDds : PictureKind::kShortDds;
}

// Makes the device texture of a picture file (DDS, or any other picture scaled to 512 x 512).
void CreatePictureTexture(CTextureRecord* r, const uint8_t* data, size_t size) {
  r->m_ActualWidth = 0;
  r->m_ActualHeight = 0;
  const PictureKind kind = KindOf(data, size);
  if (kind == PictureKind::kShortDds) return;
  if (kind == PictureKind::kDds) {
    // A DDS file keeps the height at byte 12 and the width at byte 16, counted from the signature,
    // so such a picture is requested at its own size.
    r->m_RequestedWidth = static_cast<int32_t>(ReadLe32(data + 16));
    r->m_RequestedHeight = static_cast<int32_t>(ReadLe32(data + 12));
  } else {
    r->m_RequestedWidth = 512;
    r->m_RequestedHeight = 512;
  }
  IDirect3DDevice9* device = DrawDevice();
  if (device == nullptr || size > 0x7FFFFFFFu) return;
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* texture = nullptr;
  // Up to 4 mip levels are asked for, in the file's own format and in the managed pool, which
  // survives a device reset. info receives the size found in the file: an 800 x 600 JPEG is
  // requested at 512 x 512 but gets an actual size of 800 x 600.
  const HRESULT hr =
      D3DXCreateTextureFromFileInMemoryEx(device, data, static_cast<UINT>(size), static_cast<UINT>(r->m_RequestedWidth),
                                          static_cast<UINT>(r->m_RequestedHeight), 4, 0, D3DFMT_UNKNOWN,
                                          D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &texture);
  if (FAILED(hr) || texture == nullptr) return;
  r->m_Texture = texture;
  r->m_ActualWidth = static_cast<int32_t>(info.Width);
  r->m_ActualHeight = static_cast<int32_t>(info.Height);
}

// A V8U8 texture from an 8-bit height map of side x side bytes: U is the height difference
// across the row, V across the column, halved, with indexes wrapping around at every edge.
void CreateBumpTexture(CTextureRecord* r, const uint8_t* heights, size_t size) {
  // The root is cut to a whole number: 65536 bytes give a side of 256, while 70000 give 264 and
  // leave the last 304 bytes unused.
  const auto side = static_cast<int32_t>(std::sqrt(static_cast<double>(size)));
  r->m_RequestedWidth = side;
  r->m_RequestedHeight = side;
  IDirect3DDevice9* device = DrawDevice();
  if (side <= 0 || device == nullptr) return;
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(static_cast<UINT>(side), static_cast<UINT>(side), 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED,
                                   &texture, nullptr)) ||
      texture == nullptr)
    return;
  r->m_Texture = texture;
  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK)) || locked.pBits == nullptr) return;
  const auto H = [&](int32_t row, int32_t col) -> int32_t {
    // Adding side before the remainder turns -1 into side - 1; without it, % could give a negative
    // index. This works for indexes down to -side, and the loops below step only one outside the
    // map.
    row = (row + side) % side;
    col = (col + side) % side;
    return heights[static_cast<size_t>(row) * static_cast<size_t>(side) + static_cast<size_t>(col)];
  };
  for (int32_t row = 0; row < side; ++row) {
    auto* out = static_cast<int8_t*>(locked.pBits) + static_cast<ptrdiff_t>(row) * locked.Pitch;
    for (int32_t col = 0; col < side; ++col) {
      // Two heights differ by at most 255, and half of that, cut towards zero, is at most 127, so
      // the result fits a signed byte. A left neighbour of 200 and a right one of 100 give 50.
      out[col * 2] = static_cast<int8_t>((H(row, col - 1) - H(row, col + 1)) / 2);
      out[col * 2 + 1] = static_cast<int8_t>((H(row - 1, col) - H(row + 1, col)) / 2);
    }
  }
  texture->UnlockRect(0);
}

// The load request of one file or bump record.
class MyAsyncTexture final : public AsyncEntry {
 public:
  explicit MyAsyncTexture(CTextureRecord* record) : m_Record(record) {}
  // Marks the record ready on every path, builds the texture if bytes arrived, and gives back the
  // reference that LoadRecord took. The record must not be touched after that release, since it
  // may have been the last one.
  void OnLoaded() override {
    CTextureRecord* r = m_Record;
    r->m_Flags |= kTextureReady;
    if (m_Done == 0 || GetBuffer() == nullptr) {
      ReleaseTexture(r);
      return;
    }
    const size_t size = m_BytesRead > 0 ? static_cast<size_t>(m_BytesRead) : 0;
    if (r->m_Format == kTextureFormatBump) {
      CreateBumpTexture(r, GetBuffer(), size);
    } else {
      CreatePictureTexture(r, GetBuffer(), size);
    }
    ReleaseTexture(r);
  }

 private:
  CTextureRecord* m_Record;
};

// Gives a record with name, hash and format set, but with count 0 and not yet in the list; the
// caller has to Link it and set the count. The hash covers the whole lower-cased name even where
// m_Name keeps only its end.
CTextureRecord* NewRecord(const char* name, int32_t format) {
  auto* r = new (std::nothrow) CTextureRecord;
  if (r == nullptr) return nullptr;
  const std::string lower = Lowered(name != nullptr ? name : "");
  r->m_Hash = HashName(lower.c_str());
  StoreName(r, lower);
  r->m_Format = format;
  return r;
}

// Reads the record's file at once; the request holds one reference while it runs.
void LoadRecord(CTextureRecord* r, const std::string& path, int32_t length) {
  ++r->m_RefCount;
  auto* request = new (std::nothrow) MyAsyncTexture(r);
  if (request == nullptr) {
    // Without a request there is no OnLoaded, so its two duties, the ready flag and the release,
    // are done here.
    r->m_Flags |= kTextureReady;
    ReleaseTexture(r);
    return;
  }
  request->m_Path.Assign(path.c_str());
  request->m_BytesWanted = length;
  request->LoadNow();
}

CTextureRecord* MakeFileRecord(const char* name) {
  CTextureRecord* r = NewRecord(name, kTextureFormatFile);
  if (r == nullptr) return nullptr;
  Link(r);
  // One reference is the caller's and one the cache's, so the caller's release leaves 1 and starts
  // the linger.
  r->m_RefCount = 2;
  const std::string lower = Lowered(name);
  if (StartsWith(lower.c_str(), "thumbs/films") || StartsWith(lower.c_str(), "thumbs\\films"))
    r->m_Flags |= kTextureFilmThumbnail;
  if (StartsWith(lower.c_str(), "thumbs/sets") || StartsWith(lower.c_str(), "thumbs\\sets"))
    r->m_Flags |= kTextureSetThumbnail;
  const std::string path = BuildTexturePath(name, kTextureFormatFile);
  if (StartsWith(lower.c_str(), "bd_")) r->m_Flags |= kTextureBackdrop;
  if (StartsWith(lower.c_str(), "ui") || StartsWith(lower.c_str(), "flash")) r->m_Flags |= kTextureInterface;
  int32_t length = 0;
  if (!FileExists(path.c_str(), &length)) {
    r->m_Flags |= kTextureMissing | kTextureReady;
    return r;
  }
  LoadRecord(r, path, GetFileLength(path.c_str()));
  return r;
}

// Bump records are not looked up first, so two requests for one name read the file twice and give
// two separate records.
CTextureRecord* MakeBumpRecord(const char* name) {
  if (name == nullptr || *name == 0) return nullptr;
  CTextureRecord* r = NewRecord(name, kTextureFormatBump);
  if (r == nullptr) return nullptr;
  Link(r);
  r->m_RefCount = 1;
  const std::string path = BuildTexturePath(name, kTextureFormatBump);
  if (!FileExists(path.c_str())) {
    r->m_Flags |= kTextureMissing | kTextureReady;
    return r;
  }
  LoadRecord(r, path, GetFileLength(path.c_str()));
  return r;
}

CTextureRecord* MakeExplicitRecord(const char* name, int32_t format, int32_t width, int32_t height, bool systemMemory) {
  // The values -1 and -2 are not Direct3D formats, so the real one is stored; ResetRenderTargets
  // hands it to CreateTexture again. As it is not 0, ReleaseTexture treats the record as private.
  const int32_t stored = (format == kTextureFormatRenderTarget || format == kTextureFormatDynamic)
                             ? static_cast<int32_t>(D3DFMT_A8R8G8B8)
                             : format;
  CTextureRecord* r = NewRecord(name, stored);
  if (r == nullptr) return nullptr;
  Link(r);
  r->m_RefCount = 1;
  r->m_RequestedWidth = width;
  r->m_RequestedHeight = height;
  IDirect3DDevice9* device = DrawDevice();
  IDirect3DTexture9* texture = nullptr;
  const UINT w = width > 0 ? static_cast<UINT>(width) : 0;
  const UINT h = height > 0 ? static_cast<UINT>(height) : 0;
  if (format == kTextureFormatRenderTarget) {
    r->m_Flags |= kTextureRenderTarget;
    if (device != nullptr && SUCCEEDED(device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                             D3DPOOL_DEFAULT, &texture, nullptr)))
      r->m_Flags |= kTextureDefaultPool;
  } else if (format == kTextureFormatDynamic) {
    if (device != nullptr)
      device->CreateTexture(w, h, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture, nullptr);
  } else if (device != nullptr) {
    device->CreateTexture(w, h, 1, 0, static_cast<D3DFORMAT>(format),
                          systemMemory ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED, &texture, nullptr);
  }
  r->m_Texture = texture;
  r->m_Flags |= kTextureReady;
  return r;
}

RECT ToRect(const CRect& r) {
  return RECT{static_cast<LONG>(r.x1), static_cast<LONG>(r.y1), static_cast<LONG>(r.x2), static_cast<LONG>(r.y2)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void SetTextureFolder(const char* path) {
  if (path == nullptr) path = "";
  std::snprintf(g_Folder, sizeof(g_Folder), "%s", path);
}

const char* GetTextureFolder() { return g_Folder; }

std::string BuildTexturePath(const char* name, int32_t format) {
  if (name == nullptr) return {};
  const std::string folder = g_Folder;
  if (folder.empty() || IsAbsolutePath(name)) return name;
  if (format == kTextureFormatBump) return folder + "\\Bumps\\" + name;
  struct Route {
    const char* prefix;
    const char* folder;
  };
  static constexpr Route kRoutes[] = {
      {"lm_", "LightMap"},    {"lf", "LightMap"},      {"fx_", "FX"},
      {"p_", "Props"},        {"acc_", "Accessories"}, {"hair_", "Hair"},
      {"mup_", "MakeUp"},     {"bd_", "BackDrops"},    {"th_bd", "Thumbs\\BackDrops"},
      {"com_", "Costumes"},   {"skin_", "People"},     {"head_", "People"},
      {"tmp_", "Temp"},       {"flash_", "Flash"},     {"mbp_", "Miniatures"},
      {"logo_", "UI\\Logos"},
  };
  const std::string lower = Lowered(name);
  // The first matching prefix wins. Only the comparison uses the lower-cased copy, so "BD_Beach"
  // is read from the BackDrops sub-folder with its capitals kept.
  for (const Route& route : kRoutes) {
    if (StartsWith(lower.c_str(), route.prefix)) return folder + "\\" + route.folder + "\\" + name;
  }
  return folder + "\\" + name;
}

CTextureRecord* GetTexture(const char* name, int32_t format, int32_t width, int32_t height, bool systemMemory) {
  if (format == kTextureFormatFile) {
    if (name == nullptr || *name == 0) return nullptr;
    // m_Name can lack the start of a long name, so the lookup goes by the hash of the whole name.
    // A record flagged missing is found and returned like any other.
    const uint32_t hash = HashName(Lowered(name).c_str());
    for (CTextureRecord* r = g_First; r != nullptr; r = r->m_Next) {
      if (r->m_Format == kTextureFormatFile && r->m_Hash == hash) {
        ++r->m_RefCount;
        return r;
      }
    }
    return MakeFileRecord(name);
  }
  if (format == kTextureFormatBump) return MakeBumpRecord(name);
  return MakeExplicitRecord(name, format, width, height, systemMemory);
}

// For a file record, a fall from 2 to 1 stamps the time from which the linger is measured. A fall
// to 0 destroys it only during a sweep; at other times the cache's reference is put back and the
// record stays listed. A private record has no cache reference and is destroyed at 0.
void ReleaseTexture(CTextureRecord* record) {
  if (record == nullptr) return;
  const int32_t count = --record->m_RefCount;
  if (record->m_Format == kTextureFormatFile) {
    if (count == 1) {
      record->m_LastRelease = Now();
    } else if (count <= 0) {
      if (g_SweepFlag) {
        Destroy(record);
      } else {
        record->m_RefCount = 1;
      }
    }
    return;
  }
  if (count <= 0) Destroy(record);
}

bool LockTexture(CTextureRecord* record, D3DLOCKED_RECT* locked) {
  if (record == nullptr || record->m_Texture == nullptr) return false;
  D3DLOCKED_RECT out{};
  if (SUCCEEDED(record->m_Texture->LockRect(0, &out, nullptr, D3DLOCK_NOSYSLOCK)) && locked != nullptr) *locked = out;
  return true;
}

bool UnlockTexture(CTextureRecord* record) {
  if (record == nullptr || record->m_Texture == nullptr) return false;
  record->m_Texture->UnlockRect(0);
  return true;
}

bool CopyTexture(CTextureRecord* destination, const CRect* destinationRect, CTextureRecord* source,
                 const CRect* sourceRect) {
  if (destination == nullptr || source == nullptr || destination->m_Texture == nullptr || source->m_Texture == nullptr)
    return false;
  IDirect3DSurface9* dst = nullptr;
  IDirect3DSurface9* src = nullptr;
  bool ok = false;
  // GetSurfaceLevel adds a reference to each surface it returns, so both are released below,
  // including the first when the second call fails.
  if (SUCCEEDED(destination->m_Texture->GetSurfaceLevel(0, &dst)) &&
      SUCCEEDED(source->m_Texture->GetSurfaceLevel(0, &src))) {
    RECT dr{}, sr{};
    if (destinationRect != nullptr) dr = ToRect(*destinationRect);
    if (sourceRect != nullptr) sr = ToRect(*sourceRect);
    ok = SUCCEEDED(D3DXLoadSurfaceFromSurface(dst, nullptr, destinationRect != nullptr ? &dr : nullptr, src, nullptr,
                                              sourceRect != nullptr ? &sr : nullptr, D3DX_DEFAULT, 0));
  }
  if (dst != nullptr) dst->Release();
  if (src != nullptr) src->Release();
  return ok;
}

CTextureRecord* LoadTextureFromFileW(const char16_t* path) {
  if (path == nullptr || !WideFileExists(path)) return nullptr;
  const int32_t length = GetFileLengthW(path);
  std::vector<uint8_t> bytes(length > 0 ? static_cast<size_t>(length) : 0);
  const int32_t read = length > 0 ? ReadWholeFileW(path, bytes.data(), length) : 0;
  // A file that could not be read whole gives a ready record without a texture.
  return LoadTextureFromMemory(bytes.data(), read > 0 && read == length ? static_cast<size_t>(read) : 0);
}

CTextureRecord* LoadTextureFromMemory(const void* data, size_t size) {
  char name[32];
  std::snprintf(name, sizeof(name), "NO_NAME_%d", g_PictureCounter++);
  CTextureRecord* r = NewRecord(name, kTextureFormatFile);
  if (r == nullptr) return nullptr;
  Link(r);
  r->m_RefCount = 2;
  r->m_Flags = kTextureReady;
  r->m_RequestedWidth = 512;
  r->m_RequestedHeight = 512;
  if (data != nullptr && size > 0) CreatePictureTexture(r, static_cast<const uint8_t*>(data), size);
  return r;
}

CTextureRecord* CreateBumpTextureFromMemory(const void* heights, size_t size) {
  // Every record made here has the same name and hash, which causes no mix-up because GetTexture
  // searches file records only.
  CTextureRecord* r = NewRecord("no_name_bump", kTextureFormatBump);
  if (r == nullptr) return nullptr;
  Link(r);
  r->m_RefCount = 1;
  r->m_Flags = kTextureReady;
  if (heights != nullptr) CreateBumpTexture(r, static_cast<const uint8_t*>(heights), size);
  return r;
}

// Call it with true before the device reset and with false after it: Direct3D 9 refuses a reset
// while default-pool textures exist, whereas managed ones are restored by the runtime. The pool
// flag stays set after the release, so the second call finds the same records and remakes those
// whose texture is null.
void ResetRenderTargets(bool release) {
  IDirect3DDevice9* device = DrawDevice();
  for (CTextureRecord* r = g_First; r != nullptr; r = r->m_Next) {
    if ((r->m_Flags & kTextureDefaultPool) == 0) continue;
    if (release) {
      if (r->m_Texture != nullptr) {
        r->m_Texture->Release();
        r->m_Texture = nullptr;
      }
    } else if ((r->m_Flags & kTextureRenderTarget) != 0 && r->m_Texture == nullptr && device != nullptr) {
      const UINT w = r->m_RequestedWidth > 0 ? static_cast<UINT>(r->m_RequestedWidth) : 0;
      const UINT h = r->m_RequestedHeight > 0 ? static_cast<UINT>(r->m_RequestedHeight) : 0;
      device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, static_cast<D3DFORMAT>(r->m_Format), D3DPOOL_DEFAULT,
                            &r->m_Texture, nullptr);
    }
  }
}

void SweepTextures() {
  g_SweepFlag = true;
  const int32_t now = Now();
  CTextureRecord* r = g_First;
  while (r != nullptr) {
    // Read before the release, which may delete r.
    CTextureRecord* next = r->m_Next;
    // A difference, so the stamp stays comparable across the wrap of the 32-bit clock.
    const int32_t age = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(r->m_LastRelease));
    // With a last release at 2147483000 and the wrapped clock at -2147473296, the age is 11000 and
    // the record goes. An age of exactly 10000 stays.
    if (r->m_Format == kTextureFormatFile && r->m_RefCount == 1 && age > kTextureReleaseDelayMs) ReleaseTexture(r);
    r = next;
  }
  g_SweepFlag = false;
}

void ReleaseAllTextures() {
  g_SweepFlag = true;
  // The records are gathered first because a release may unlink and delete one, which would break
  // a walk along m_Next. A count of 1 falls to 0 and the record is destroyed; a count of 3 falls
  // to 2 and it stays.
  std::vector<CTextureRecord*> files;
  for (CTextureRecord* r = g_First; r != nullptr; r = r->m_Next)
    if (r->m_Format == kTextureFormatFile) files.push_back(r);
  for (CTextureRecord* r : files) ReleaseTexture(r);
  g_SweepFlag = false;
}

CTextureRecord* FirstTextureRecord() { return g_First; }

int32_t TextureRecordCount() {
  int32_t n = 0;
  for (CTextureRecord* r = g_First; r != nullptr; r = r->m_Next) ++n;
  return n;
}

}  // namespace RZ
