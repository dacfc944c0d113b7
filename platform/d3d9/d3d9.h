// Direct3D-9-shaped rendering interface of the game.
//
// These are our own declarations of the part of Direct3D 9 the renderer uses, with Direct3D 9's
// numeric values: the renderer's tables spell formats, vertex layouts and state numbers as numbers
// and index its caches by raw state values, so the values are facts, not choices. Two backends
// implement the interfaces: OpenGL 2.1+ (compatibility profile) through SDL2, and a recording
// device that keeps the state and the resources in memory and draws nothing (for unit tests).
//
// Lifetimes follow COM: every object starts with one reference; AddRef and Release count them;
// textures, surfaces and buffers hold a reference on their device, so the device (and its GL
// context) lives until the last of them is released.
//
// Threads: everything runs on the main thread, except LockRect and UnlockRect of textures and
// their surfaces, which other threads may call; those never touch GL.
#pragma once

#include <cstdint>

#include "platform/window/window_handle.h"

// ---------------------------------------------------------------------------------------------
// Basic types (32-bit sized, as on the platform the game was designed for)
// ---------------------------------------------------------------------------------------------
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using BOOL = int32_t;
using FLOAT = float;
using HRESULT = int32_t;
using HANDLE = void*;
using D3DCOLOR = DWORD;

#ifndef TRUE
// Guarded so that a definition from a header included earlier stands and is not redefined.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The fixed upper half sets bit 31, which makes the result negative and so a failure. The code is
// ORed in unmasked and must fit in 16 bits: 2156 is 0x86C and gives 0x8876086C.
constexpr HRESULT MakeD3DHResult(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }

constexpr HRESULT S_OK = 0;
// Counts as success although it is not zero, so testing a result against S_OK is stricter than
// calling SUCCEEDED.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT D3D_OK = 0;
// The literal is above the int32_t maximum, so it is written unsigned and cast; the result is
// negative, as FAILED expects.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DHResult(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DHResult(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeD3DHResult(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3DHResult(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeD3DHResult(2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeD3DHResult(2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeD3DHResult(2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeD3DHResult(2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DHResult(2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeD3DHResult(2082);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DHResult(2087);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DHResult(380);
constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeD3DHResult(540);
constexpr HRESULT D3DERR_NOTFOUND = MakeD3DHResult(2150);
constexpr HRESULT D3DERR_MOREDATA = MakeD3DHResult(2151);
// In Direct3D 9 a lost device cannot be reset yet, while D3DERR_DEVICENOTRESET says that Reset may
// now be called. A caller waiting to recover has to tell the two apart.
constexpr HRESULT D3DERR_DEVICELOST = MakeD3DHResult(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DHResult(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DHResult(2154);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DHResult(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DHResult(2156);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeD3DHResult(2157);

// Only the sign decides: 0 and 1 both succeed, and 0x88760868 read as a signed number is negative
// and fails.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// The first character lands in the lowest byte, so the code reads in order in little-endian
// memory: 'D', 'X', 'T', '1' gives 0x31545844. Going through uint8_t first stops a negative char
// from spreading its sign bits over the other bytes.
constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<uint8_t>(a)) | (static_cast<DWORD>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<DWORD>(static_cast<uint8_t>(c)) << 16) | (static_cast<DWORD>(static_cast<uint8_t>(d)) << 24);
}

// Channels are masked, not clamped, so 256 becomes 0 rather than 255. For example (255, 255, 128,
// 0) packs to 0xFFFF8000.
constexpr D3DCOLOR D3DCOLOR_ARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}

// ---------------------------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------------------------
enum D3DFORMAT : int32_t {
  // Channel names run from the highest bits to the lowest. A8R8G8B8 is therefore 0xAARRGGBB as a
  // number, but its bytes lie as B, G, R, A in little-endian memory.
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  // Same layout as A8R8G8B8, but the top byte carries no alpha and may hold anything; Direct3D
  // samples it as opaque.
  D3DFMT_X8R8G8B8 = 22,
  // Red fills bits 11 to 15, green 5 to 10 and blue 0 to 4, so pure red is 0xF800.
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28,
  D3DFMT_A8R3G3B2 = 29,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_A2B10G10R10 = 31,
  // Red and blue trade places against A8R8G8B8: the bytes lie as R, G, B, A in little-endian
  // memory. Copying between the two needs a swizzle.
  D3DFMT_A8B8G8R8 = 32,
  D3DFMT_X8B8G8R8 = 33,
  D3DFMT_G16R16 = 34,
  D3DFMT_A2R10G10B10 = 35,
  D3DFMT_A16B16G16R16 = 36,
  D3DFMT_A8P8 = 40,
  D3DFMT_P8 = 41,
  // One luminance byte is sampled as equal red, green and blue with full alpha, unlike D3DFMT_A8,
  // which supplies alpha and black.
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_A4L4 = 52,
  D3DFMT_V8U8 = 60,
  D3DFMT_L6V5U5 = 61,
  D3DFMT_X8L8V8U8 = 62,
  D3DFMT_Q8W8V8U8 = 63,
  D3DFMT_V16U16 = 64,
  D3DFMT_A2W10V10U10 = 67,
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_D16 = 80,
  D3DFMT_L16 = 81,
  D3DFMT_D32F_LOCKABLE = 82,
  D3DFMT_D24FS8 = 83,
  D3DFMT_VERTEXDATA = 100,
  // Two bytes per index, reaching vertices 0 to 65535 before the base vertex is added;
  // D3DFMT_INDEX32 takes four bytes.
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  // The value is 827611204, far beyond the small numbers above, so a table indexed directly by
  // format cannot cover it. DXT1 stores 4x4 texel blocks of 8 bytes: a 64x64 level has 16 * 16
  // blocks and takes 2,048 bytes.
  D3DFMT_DXT1 = static_cast<int32_t>(MakeFourCC('D', 'X', 'T', '1')),
  // DXT2 to DXT5 use 16 bytes per 4x4 block. DXT2 has the block layout of DXT3, and DXT4 that of
  // DXT5; they differ in that their colours are already multiplied by alpha.
  D3DFMT_DXT2 = static_cast<int32_t>(MakeFourCC('D', 'X', 'T', '2')),
  D3DFMT_DXT3 = static_cast<int32_t>(MakeFourCC('D', 'X', 'T', '3')),
  D3DFMT_DXT4 = static_cast<int32_t>(MakeFourCC('D', 'X', 'T', '4')),
  D3DFMT_DXT5 = static_cast<int32_t>(MakeFourCC('D', 'X', 'T', '5')),
  // The largest int32_t, naming no pixel format. The enum's width already comes from its declared
  // underlying type.
  D3DFMT_FORCE_DWORD = 0x7FFFFFFF,
};

enum D3DDEVTYPE : int32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_NULLREF = 4 };

// Numbering starts at 1, so a zero-filled description names no resource type.
enum D3DRESOURCETYPE : int32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};

// In Direct3D 9, DEFAULT resources must be released before a Reset and created again afterwards,
// while MANAGED ones survive because the runtime keeps a system-memory copy.
enum D3DPOOL : int32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

enum D3DMULTISAMPLE_TYPE : int32_t { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_NONMASKABLE = 1 };

enum D3DSWAPEFFECT : int32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

// Draw calls count primitives, not vertices. For n primitives the lists need n, 2n or 3n vertices,
// a line strip n + 1, and a triangle strip or fan n + 2: 12 triangles take 36 vertices as a list
// but 14 as a strip.
enum D3DPRIMITIVETYPE : int32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum D3DTRANSFORMSTATETYPE : int32_t {
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  // The matrix of stage n is D3DTS_TEXTURE0 + n, for n from 0 to 7.
  D3DTS_TEXTURE0 = 16,
  D3DTS_TEXTURE1 = 17,
  D3DTS_TEXTURE2 = 18,
  D3DTS_TEXTURE3 = 19,
  D3DTS_TEXTURE4 = 20,
  D3DTS_TEXTURE5 = 21,
  D3DTS_TEXTURE6 = 22,
  D3DTS_TEXTURE7 = 23,
  // Far above the other values, so an array indexed by raw transform number needs at least 257
  // entries or a separate slot for the world matrix.
  D3DTS_WORLD = 256,
};

enum D3DRENDERSTATETYPE : int32_t {
  // The numbers have gaps, such as 10 to 13, so a loop over raw values also meets numbers that
  // name no state here.
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_LASTPIXEL = 16,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  // Direct3D 9 takes the reference as an integer from 0 to 255, not as a float from 0 to 1.
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  // A float state passed through a DWORD: the caller hands over the bits, not a converted number.
  // 1.0f travels as 0x3F800000; passing the integer 1 would mean a tiny fraction. The fog end, fog
  // density, point size and depth bias states work the same way.
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_RANGEFOGENABLE = 48,
  D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53,
  D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57,
  D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59,
  // A packed D3DCOLOR, read by stages whose argument is D3DTA_TFACTOR and by
  // D3DTOP_BLENDFACTORALPHA.
  D3DRS_TEXTUREFACTOR = 60,
  D3DRS_WRAP0 = 128,
  D3DRS_WRAP1 = 129,
  D3DRS_WRAP2 = 130,
  D3DRS_WRAP3 = 131,
  D3DRS_WRAP4 = 132,
  D3DRS_WRAP5 = 133,
  D3DRS_WRAP6 = 134,
  D3DRS_WRAP7 = 135,
  D3DRS_CLIPPING = 136,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_COLORVERTEX = 141,
  D3DRS_LOCALVIEWER = 142,
  D3DRS_NORMALIZENORMALS = 143,
  D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_SPECULARMATERIALSOURCE = 146,
  D3DRS_AMBIENTMATERIALSOURCE = 147,
  D3DRS_EMISSIVEMATERIALSOURCE = 148,
  D3DRS_VERTEXBLEND = 151,
  D3DRS_CLIPPLANEENABLE = 152,
  D3DRS_POINTSIZE = 154,
  D3DRS_POINTSIZE_MIN = 155,
  D3DRS_POINTSPRITEENABLE = 156,
  D3DRS_POINTSCALEENABLE = 157,
  D3DRS_POINTSCALE_A = 158,
  D3DRS_POINTSCALE_B = 159,
  D3DRS_POINTSCALE_C = 160,
  D3DRS_MULTISAMPLEANTIALIAS = 161,
  D3DRS_MULTISAMPLEMASK = 162,
  D3DRS_PATCHEDGESTYLE = 163,
  D3DRS_DEBUGMONITORTOKEN = 165,
  D3DRS_POINTSIZE_MAX = 166,
  D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
  // A bit mask, not a switch: red is 1, green 2, blue 4 and alpha 8. 15 writes the whole pixel,
  // and 7 leaves the stored alpha alone.
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_TWEENFACTOR = 170,
  D3DRS_BLENDOP = 171,
  D3DRS_POSITIONDEGREE = 172,
  D3DRS_NORMALDEGREE = 173,
  D3DRS_SCISSORTESTENABLE = 174,
  D3DRS_SLOPESCALEDEPTHBIAS = 175,
  D3DRS_ANTIALIASEDLINEENABLE = 176,
  D3DRS_MINTESSELLATIONLEVEL = 178,
  D3DRS_MAXTESSELLATIONLEVEL = 179,
  D3DRS_ADAPTIVETESS_X = 180,
  D3DRS_ADAPTIVETESS_Y = 181,
  D3DRS_ADAPTIVETESS_Z = 182,
  D3DRS_ADAPTIVETESS_W = 183,
  D3DRS_ENABLEADAPTIVETESSELLATION = 184,
  // While this is off, the CCW_ states below have no effect and one set of stencil operations
  // serves both windings.
  D3DRS_TWOSIDEDSTENCILMODE = 185,
  D3DRS_CCW_STENCILFAIL = 186,
  D3DRS_CCW_STENCILZFAIL = 187,
  D3DRS_CCW_STENCILPASS = 188,
  D3DRS_CCW_STENCILFUNC = 189,
  D3DRS_COLORWRITEENABLE1 = 190,
  D3DRS_COLORWRITEENABLE2 = 191,
  D3DRS_COLORWRITEENABLE3 = 192,
  D3DRS_BLENDFACTOR = 193,
  D3DRS_SRGBWRITEENABLE = 194,
  D3DRS_DEPTHBIAS = 195,
  // The second block of wrap states does not continue the first: sets 0 to 7 are 128 + n, but sets
  // 8 to 15 are 190 + n.
  D3DRS_WRAP8 = 198,
  D3DRS_WRAP9 = 199,
  D3DRS_WRAP10 = 200,
  D3DRS_WRAP11 = 201,
  D3DRS_WRAP12 = 202,
  D3DRS_WRAP13 = 203,
  D3DRS_WRAP14 = 204,
  D3DRS_WRAP15 = 205,
  // While this is off, the alpha channel blends with the colour factors and operation, and the
  // three states below are ignored.
  D3DRS_SEPARATEALPHABLENDENABLE = 206,
  D3DRS_SRCBLENDALPHA = 207,
  D3DRS_DESTBLENDALPHA = 208,
  D3DRS_BLENDOPALPHA = 209,
};
// One past the largest render-state number (caches indexed by the raw value have this many entries).
constexpr DWORD D3DRS_STATE_COUNT = 210;

// These states belong to a texture stage, while filtering and addressing are set per sampler in
// D3DSAMPLERSTATETYPE. A cache needs one row per stage.
enum D3DTEXTURESTAGESTATETYPE : int32_t {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  // The four matrix entries, like the luminance scale and offset at 22 and 23, are floats passed
  // as raw bits.
  D3DTSS_BUMPENVMAT00 = 7,
  D3DTSS_BUMPENVMAT01 = 8,
  D3DTSS_BUMPENVMAT10 = 9,
  D3DTSS_BUMPENVMAT11 = 10,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_BUMPENVLSCALE = 22,
  D3DTSS_BUMPENVLOFFSET = 23,
  D3DTSS_TEXTURETRANSFORMFLAGS = 24,
  // The third operand, used by D3DTOP_MULTIPLYADD and D3DTOP_LERP. Its number does not sit next to
  // COLORARG1 and COLORARG2, so argument n cannot be computed as a base plus n.
  D3DTSS_COLORARG0 = 26,
  D3DTSS_ALPHAARG0 = 27,
  // Chooses where the stage writes: D3DTA_CURRENT, or D3DTA_TEMP to keep a value for a later
  // stage.
  D3DTSS_RESULTARG = 28,
  D3DTSS_CONSTANT = 32,
};
// One past D3DTSS_CONSTANT, for arrays indexed by raw value; entries such as 0 and 12 to 21 name
// no state.
constexpr DWORD D3DTSS_STATE_COUNT = 33;

enum D3DSAMPLERSTATETYPE : int32_t {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_ADDRESSW = 3,
  D3DSAMP_BORDERCOLOR = 4,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
  // A float passed as raw bits; a negative bias picks larger, sharper levels.
  D3DSAMP_MIPMAPLODBIAS = 8,
  // The index of the largest level that may be used, not a count: 0 allows the full-size level,
  // and 2 skips the two largest.
  D3DSAMP_MAXMIPLEVEL = 9,
  D3DSAMP_MAXANISOTROPY = 10,
  D3DSAMP_SRGBTEXTURE = 11,
  D3DSAMP_ELEMENTINDEX = 12,
  D3DSAMP_DMAPOFFSET = 13,
};
// One past D3DSAMP_DMAPOFFSET. Entry 0 names no state, since the numbering starts at 1.
constexpr DWORD D3DSAMP_STATE_COUNT = 14;

// Number of texture stages and samplers the device offers.
constexpr DWORD D3DMAX_TEXTURE_STAGES = 8;

enum D3DTEXTUREOP : int32_t {
  // As a colour operation this ends the cascade: the stage and those after it do nothing, whatever
  // their settings.
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  // Multiplies the product by two, then clamps it: 0.5 * 0.5 gives 0.5 where plain MODULATE gives
  // 0.25.
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  // Computes a + b - 0.5, so an argument of 0.5 leaves the other unchanged and smaller values
  // darken.
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  // Computes a + b - a * b, which cannot exceed 1 for inputs from 0 to 1: two halves give 0.75.
  D3DTOP_ADDSMOOTH = 11,
  // The blend operations compute arg1 * f + arg2 * (1 - f) and differ in where f comes from. The
  // PM variant leaves arg1 unscaled because its colour is already multiplied by alpha.
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14,
  D3DTOP_BLENDTEXTUREALPHAPM = 15,
  D3DTOP_BLENDCURRENTALPHA = 16,
  D3DTOP_PREMODULATE = 17,
  D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
  D3DTOP_MODULATECOLOR_ADDALPHA = 19,
  D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
  D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
  D3DTOP_BUMPENVMAP = 22,
  D3DTOP_BUMPENVMAPLUMINANCE = 23,
  // Expands both arguments from 0..1 to -1..1, takes their dot product and copies the result to
  // the colour and alpha channels.
  D3DTOP_DOTPRODUCT3 = 24,
  // Computes arg0 + arg1 * arg2, so the operand numbered 0 is the one added.
  D3DTOP_MULTIPLYADD = 25,
  // Computes arg0 * arg1 + (1 - arg0) * arg2: arg0 is the weight, and at 1 only arg1 remains.
  D3DTOP_LERP = 26,
};

// Texture argument values (D3DTSS_COLORARG*, D3DTSS_ALPHAARG*).
constexpr DWORD D3DTA_SELECTMASK = 0x0000000F;
constexpr DWORD D3DTA_DIFFUSE = 0x00000000;
// The result of the previous stage; in stage 0, which has none, it reads the diffuse colour.
constexpr DWORD D3DTA_CURRENT = 0x00000001;
constexpr DWORD D3DTA_TEXTURE = 0x00000002;
constexpr DWORD D3DTA_TFACTOR = 0x00000003;
constexpr DWORD D3DTA_SPECULAR = 0x00000004;
constexpr DWORD D3DTA_TEMP = 0x00000005;
constexpr DWORD D3DTA_CONSTANT = 0x00000006;
// A modifier ORed onto a selector, as is ALPHAREPLICATE. D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12:
// masking with D3DTA_SELECTMASK gives back 2, and the flag turns x into 1 - x.
constexpr DWORD D3DTA_COMPLEMENT = 0x00000010;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020;

// D3DTSS_TEXCOORDINDEX: the low bits pick a coordinate set, the high bits a generation mode.
constexpr DWORD D3DTSS_TCI_PASSTHRU = 0x00000000;
// The mode starts at bit 16, clear of the set number. 0x00010002 generates coordinates from the
// normal and still names set 2, which then only selects the wrap mode.
constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x00010000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x00020000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x00030000;
constexpr DWORD D3DTSS_TCI_SPHEREMAP = 0x00040000;

enum D3DTEXTURETRANSFORMFLAGS : int32_t {
  D3DTTFF_DISABLE = 0,
  D3DTTFF_COUNT1 = 1,
  D3DTTFF_COUNT2 = 2,
  D3DTTFF_COUNT3 = 3,
  D3DTTFF_COUNT4 = 4,
  // A flag added to a count, so the combined value has to be split before comparing. COUNT3 |
  // PROJECTED is 259 and divides the first two coordinates by the third.
  D3DTTFF_PROJECTED = 256,
};

enum D3DTEXTUREADDRESS : int32_t {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
  // Mirrors once around zero, then clamps, where MIRROR flips again at each whole number.
  D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DTEXTUREFILTERTYPE : int32_t {
  // As a mip filter this turns mipmapping off, and the largest permitted level is used.
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
  D3DTEXF_PYRAMIDALQUAD = 6,
  D3DTEXF_GAUSSIANQUAD = 7,
};

enum D3DBLEND : int32_t {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  // The colour factor is min(source alpha, 1 - destination alpha); the alpha factor is 1.
  D3DBLEND_SRCALPHASAT = 11,
  D3DBLEND_BOTHSRCALPHA = 12,
  D3DBLEND_BOTHINVSRCALPHA = 13,
  D3DBLEND_BLENDFACTOR = 14,
  D3DBLEND_INVBLENDFACTOR = 15,
};

enum D3DBLENDOP : int32_t {
  D3DBLENDOP_ADD = 1,
  // Source minus destination; REVSUBTRACT is destination minus source. MIN and MAX ignore the
  // blend factors.
  D3DBLENDOP_SUBTRACT = 2,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
};

// The incoming value is the left operand: with LESS, a depth of 0.3 passes against a stored 0.5.
// OpenGL lists its eight comparisons in the same order from 0x0200, so value v corresponds to
// 0x0200 + v - 1.
enum D3DCMPFUNC : int32_t {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};

// Names the winding that is thrown away, not the one that is kept.
enum D3DCULL : int32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DZBUFFERTYPE : int32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : int32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : int32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DSTENCILOP : int32_t { D3DSTENCILOP_KEEP = 1, D3DSTENCILOP_ZERO = 2, D3DSTENCILOP_REPLACE = 3 };
// Says whether a lighting colour comes from the material or from the vertex: COLOR1 is the diffuse
// vertex colour and COLOR2 the specular one.
enum D3DMATERIALCOLORSOURCE : int32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum D3DLIGHTTYPE : int32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
enum D3DFOGMODE : int32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DVERTEXBLENDFLAGS : int32_t { D3DVBF_DISABLE = 0 };
enum D3DPATCHEDGESTYLE : int32_t { D3DPATCHEDGE_DISCRETE = 0, D3DPATCHEDGE_CONTINUOUS = 1 };
enum D3DDEGREETYPE : int32_t {
  D3DDEGREE_LINEAR = 1,
  D3DDEGREE_QUADRATIC = 2,
  D3DDEGREE_CUBIC = 3,
  // Follows the polynomial degree, so 4 is skipped.
  D3DDEGREE_QUINTIC = 5
};

// Flexible vertex format bits.
constexpr DWORD D3DFVF_RESERVED0 = 0x001;
// Position types are values within this mask, not independent bits. D3DFVF_XYZB1 (0x006) contains
// the bits of both XYZ and XYZRHW, so compare (fvf & mask) with one type instead of testing a
// single bit.
constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
constexpr DWORD D3DFVF_XYZ = 0x002;
// Four floats already in screen space, the last being 1/w; such vertices bypass the world, view
// and projection transforms as well as lighting.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_XYZB1 = 0x006;
constexpr DWORD D3DFVF_XYZB2 = 0x008;
constexpr DWORD D3DFVF_XYZB3 = 0x00A;
constexpr DWORD D3DFVF_XYZB4 = 0x00C;
constexpr DWORD D3DFVF_XYZB5 = 0x00E;
constexpr DWORD D3DFVF_XYZW = 0x4002;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_PSIZE = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
// Holds a count, not flags: (fvf & mask) >> 8. XYZ | DIFFUSE | TEX1 is 0x142, one set, and with
// two floats in that set a vertex takes 12 + 4 + 8 = 24 bytes.
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0 = 0x000;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
constexpr DWORD D3DFVF_TEX4 = 0x400;
constexpr DWORD D3DFVF_TEX5 = 0x500;
constexpr DWORD D3DFVF_TEX6 = 0x600;
constexpr DWORD D3DFVF_TEX7 = 0x700;
constexpr DWORD D3DFVF_TEX8 = 0x800;
// These codes are not the float counts. Two floats is 0, so a format that leaves the size bits
// clear gets ordinary 2D coordinates.
constexpr DWORD D3DFVF_TEXTUREFORMAT1 = 3;
constexpr DWORD D3DFVF_TEXTUREFORMAT2 = 0;
constexpr DWORD D3DFVF_TEXTUREFORMAT3 = 1;
constexpr DWORD D3DFVF_TEXTUREFORMAT4 = 2;
// Each set owns two bits from bit 16 up. For set 1 this is 3 << 18 = 0xC0000; set 7 uses bits 30
// and 31, so higher set numbers do not fit.
constexpr DWORD D3DFVF_TEXCOORDSIZE1(DWORD set) { return D3DFVF_TEXTUREFORMAT1 << (set * 2 + 16); }
// Yields 0 for sets 0 to 7, so ORing it in changes nothing, nor does it clear size bits that are
// already there.
constexpr DWORD D3DFVF_TEXCOORDSIZE2(DWORD set) { return D3DFVF_TEXTUREFORMAT2 << (set * 2 + 16); }
constexpr DWORD D3DFVF_TEXCOORDSIZE3(DWORD set) { return D3DFVF_TEXTUREFORMAT3 << (set * 2 + 16); }
constexpr DWORD D3DFVF_TEXCOORDSIZE4(DWORD set) { return D3DFVF_TEXTUREFORMAT4 << (set * 2 + 16); }

// Usage, lock, clear and creation flags.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x00000001;
// Usage, lock, clear and creation flags are separate families whose numbers overlap: 0x10 is
// D3DUSAGE_SOFTWAREPROCESSING, D3DLOCK_READONLY and D3DCREATE_PUREDEVICE. The parameter decides
// the meaning.
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x00000002;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x00000008;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x00000010;
constexpr DWORD D3DUSAGE_DONOTCLIP = 0x00000020;
constexpr DWORD D3DUSAGE_POINTS = 0x00000040;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x00000200;
constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x00000400;

constexpr DWORD D3DLOCK_READONLY = 0x00000010;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x00000800;
// The caller's promise not to touch data that earlier draws may still read, which lets a dynamic
// buffer be appended to without waiting.
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x00001000;
// Gives up the old contents, so the caller must rewrite whatever it will draw from.
constexpr DWORD D3DLOCK_DISCARD = 0x00002000;
constexpr DWORD D3DLOCK_DONOTWAIT = 0x00004000;
constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x00008000;

// Flags combine: TARGET | ZBUFFER is 3. The depth and stencil flags need a depth buffer, and
// STENCIL a format with stencil bits.
constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;

constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x00000002;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x00000004;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x00000010;
// Software, hardware and mixed vertex processing exclude one another; a device is created with
// exactly one of them.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;

constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001;
// Presents without waiting for vertical blank. It uses the top bit, so it must stay in an unsigned
// type.
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// ---------------------------------------------------------------------------------------------
// Structures
// ---------------------------------------------------------------------------------------------
struct RECT {
  // Right and bottom are exclusive: {0, 0, 64, 32} covers 64 by 32 pixels, and the width is right
  // - left.
  LONG left, top, right, bottom;
};

struct D3DRECT {
  LONG x1, y1, x2, y2;
};

struct D3DVECTOR {
  float x, y, z;
};

struct D3DCOLORVALUE {
  float r, g, b, a;
};

// Row-vector matrix: a point p transforms as p * M, and the translation sits in _41.._43.
struct D3DMATRIX {
  // Both views share 16 floats. The named fields count from 1 and the array from 0, so _41 is
  // m[3][0]. OpenGL's column-major arrays keep the translation in elements 12 to 14 too.
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};

// X and Y place the top left corner, with y running down, whereas OpenGL measures from the bottom.
// Depth maps to MinZ + z * (MaxZ - MinZ) for z from 0 to 1.
struct D3DVIEWPORT9 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
};

struct D3DMATERIAL9 {
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  float Power;
};

// Brightness at distance d is scaled by 1 / (Attenuation0 + Attenuation1 * d + Attenuation2 * d *
// d), so the three must not all be zero; 1, 0, 0 means no falloff. Theta and Phi are the full
// inner and outer spot angles in radians.
struct D3DLIGHT9 {
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position, Direction;
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};

struct D3DLOCKED_RECT {
  // Bytes from one row to the next, possibly more than the row's pixels take, so step by Pitch and
  // not by width. For block-compressed formats one step covers a row of blocks, which is four
  // texel rows.
  INT Pitch;
  void* pBits;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width, Height;
};

struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  // In bytes, not vertices: divide by the stride to get the count.
  UINT Size;
  DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
};

struct D3DDISPLAYMODE {
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
};

// AutoDepthStencilFormat matters only when EnableAutoDepthStencil is nonzero. CreateDevice and
// Reset take this struct through a non-const pointer, so the caller's copy may be altered.
struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth, BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

// The capabilities the renderer reads (a subset of Direct3D 9's, under the same names).
struct D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD MaxTextureWidth, MaxTextureHeight;
  DWORD MaxTextureBlendStages;
  DWORD MaxSimultaneousTextures;
  DWORD MaxActiveLights;
  DWORD MaxPrimitiveCount;
  // The largest index value, not a count: 0xFFFF means that 32-bit indices are not supported.
  DWORD MaxVertexIndex;
  DWORD MaxStreams;
};

// ---------------------------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------------------------
struct IDirect3DDevice9;
struct IDirect3DSurface9;

struct IUnknown {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so that deleting through an interface pointer does not compile and Release stays
  // the way to give an object up.
  virtual ~IUnknown() = default;
};

struct IDirect3DResource9 : IUnknown {
  // By COM convention a returned interface pointer carries a reference that the caller must
  // release. This holds for the other getters with an interface out-parameter too.
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
  // A full chain halves each side, never below 1, until both are 1: 256x64 has 9 levels, and level
  // 7 is 2x1.
  virtual DWORD GetLevelCount() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  // rect null: the whole level. The pointer stays valid until UnlockRect. Thread-safe; no GL.
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // For a texture level: its CPU copy. For the back buffer: a read-back of the current picture
  // (main thread only), top row first, as A8R8G8B8 with alpha 255. The depth buffer cannot be locked.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
  // The texture a level surface belongs to (with a reference), or null for the back and depth buffers.
  virtual IDirect3DTexture9* GetContainerTexture() = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
  // Offset and size are in bytes; in Direct3D 9, zero for both locks the whole buffer. Unlike
  // texture locks, this belongs on the main thread.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DDevice9 : IUnknown {
  // Tells a caller whether to draw, wait or reset: D3D_OK, D3DERR_DEVICELOST or
  // D3DERR_DEVICENOTRESET in Direct3D 9.
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual UINT GetAvailableTextureMem() = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) = 0;
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // A count of 0 goes with null rects and clears the whole viewport. Flags pick which of color, z
  // and stencil are used.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;

  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  // A null texture unbinds the stage.
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;

  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT GetFVF(DWORD* fvf) = 0;
  // Offset and stride are in bytes, and the stride should match the vertex size that the current
  // FVF describes.
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indices) = 0;
  virtual HRESULT GetIndices(IDirect3DIndexBuffer9** indices) = 0;
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  // baseVertex is added to each index and may be negative: index 3 with base 100 reads vertex 103.
  // minIndex and numVertices give the range used before that addition, so 0 and 4 cover vertices
  // 100 to 103. startIndex counts indices, not bytes.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT primitiveCount) = 0;

  // In Direct3D 9, 0 levels asks for the full mip chain down to 1x1.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                     HANDLE* shared) = 0;
  // Length is in bytes, so 36 indices need 72 as D3DFMT_INDEX16 and 144 as D3DFMT_INDEX32.
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
};

struct IDirect3D9 : IUnknown {
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
  // Valid indices run from 0 to GetAdapterModeCount - 1 for the same adapter and format.
  virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  // Behaviour takes D3DCREATE_ flags. On success the new device carries one reference, owned by
  // the caller.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// Creates the Direct3D object: the OpenGL backend, or the recording backend when the environment
// says QIM_D3D9_BACKEND=recording. Null when the SDK version is not 32 or SDL video is unavailable.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
