// The OpenGL backend: Direct3D 9's fixed-function pipeline translated onto an OpenGL 2.1+
// compatibility context at draw time.
//
// Conventions kept from Direct3D and converted here: the back buffer is an offscreen picture of
// the display-mode size (an FBO, scaled into the window at present with bars); depth runs 0..1;
// pixel centres sit on integer coordinates (the half-pixel shift); the viewport origin is the top
// left, and the offscreen picture is kept top row first (row 0 of the FBO is Direct3D's row 0), so
// a triangle edge that falls exactly on pixel centres covers the same pixels as under Direct3D's
// top-left rule (GL's own rule then meets Direct3D's); the picture is flipped at present; Clear ignores the write masks
// and stays inside the viewport; sampler state belongs to the stage; a stage without a texture samples opaque white;
// texture matrices do not divide by q; lights live in world space. Every GL state call goes through a cache of what GL
// already holds, so a repeated Direct3D state costs no GL call.
#include <SDL.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/d3d9/device_base.h"
#include "platform/d3d9/device_control.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/gl_functions.h"
#include "platform/window/window.h"

namespace qim::d3d9 {

namespace {

// Stage numbers and GL texture unit numbers are the same here, so one index serves the stage
// state, the unit cache and the sampler objects.
constexpr int kUnits = static_cast<int>(D3DMAX_TEXTURE_STAGES);

// Unpacks a colour whose alpha sits in the top byte into the r, g, b, a order GL takes. For
// example 0x80FF0000 becomes {1, 0, 0, 0.502}.
void ColorToFloats(D3DCOLOR c, float out[4]) {
  out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(c & 0xFF) / 255.0f;
  out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

// Row-vector product a x b.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  // With row vectors the left matrix acts first, so Multiply(world, view) moves a point through
  // world and then view. Swapping the arguments changes the result.
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// The GL side of a texture format. A block-compressed format leaves format and type at 0, because
// the compressed upload call takes just the internal format and the byte count.
struct GLFormat {
  GLint internal = 0;
  GLenum format = 0, type = 0;
  bool compressed = false;
};

// The _REV packed types read a pixel as one word with the first listed component in the low bits,
// so GL_BGRA matches Direct3D's layout with blue lowest and alpha highest. The X formats get an
// internal format without alpha, which makes them sample with alpha 1 whatever their unused bits
// hold. An unlisted format returns zeros.
GLFormat GLFormatFor(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case D3DFMT_X8R8G8B8:
      return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    case D3DFMT_R5G6B5:
      return {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case D3DFMT_X1R5G5B5:
      return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A1R5G5B5:
      return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A4R4G4B4:
      return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case D3DFMT_X4R4G4B4:
      return {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case D3DFMT_L8:
      return {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    case D3DFMT_A8L8:
      return {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
    case D3DFMT_A8:
      return {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
    case D3DFMT_V8U8:
      return {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
    case D3DFMT_DXT1:
      return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
    case D3DFMT_DXT3:
      return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true};
    case D3DFMT_DXT5:
      return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
    default:
      return {};
  }
}

// `source` matters for the two BOTH factors and for the fallback. The BOTH factors are set on the
// source side but define both sides, so ApplyRaster also overrides the destination when it sees
// one there. An unknown value falls back to ONE for the source and ZERO for the destination, which
// is plain replacement.
GLenum BlendFactor(DWORD b, bool source) {
  switch (b) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BOTHSRCALPHA:
      return source ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_BOTHINVSRCALPHA:
      return source ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    case D3DBLEND_BLENDFACTOR:
      return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
      return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return source ? GL_ONE : GL_ZERO;
}

GLenum BlendEquationFor(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
      return GL_MIN;
    case D3DBLENDOP_MAX:
      return GL_MAX;
  }
  return GL_FUNC_ADD;
}

// Values outside the list, D3DCMP_ALWAYS among them, end at GL_ALWAYS, so an unknown function lets
// fragments through and does not reject them.
GLenum CompareFunc(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER:
      return GL_NEVER;
    case D3DCMP_LESS:
      return GL_LESS;
    case D3DCMP_EQUAL:
      return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
      return GL_LEQUAL;
    case D3DCMP_GREATER:
      return GL_GREATER;
    case D3DCMP_NOTEQUAL:
      return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
      return GL_GEQUAL;
  }
  return GL_ALWAYS;
}

GLenum AddressMode(DWORD a) {
  switch (a) {
    case D3DTADDRESS_WRAP:
      return GL_REPEAT;
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
  }
  return GL_CLAMP_TO_EDGE;  // CLAMP and MIRRORONCE
}

// GL folds Direct3D's separate minification and mip filters into one enum. LINEAR with mip POINT
// gives GL_LINEAR_MIPMAP_NEAREST, and mip NONE gives a filter that reads level 0 alone.
// Anisotropic filtering is treated as linear.
GLenum MinFilter(DWORD min, DWORD mip) {
  bool linear = min == D3DTEXF_LINEAR || min == D3DTEXF_ANISOTROPIC;
  if (mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
  if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

GLenum MagFilter(DWORD mag) { return mag == D3DTEXF_POINT || mag == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR; }

// A combiner source: which input and which operand.
struct Source {
  GLint src = GL_PREVIOUS;
  GLint operand = GL_SRC_COLOR;
};

// Splits a stage argument into the input it selects and the modifier flags, which become the GL
// operand. D3DTA_TEXTURE with D3DTA_COMPLEMENT, for instance, gives GL_TEXTURE read through
// GL_ONE_MINUS_SRC_COLOR.
Source ColorSource(DWORD arg) {
  Source s;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
      s.src = GL_PRIMARY_COLOR;
      break;
    case D3DTA_TEXTURE:
      s.src = GL_TEXTURE;
      break;
    case D3DTA_TFACTOR:
      s.src = GL_CONSTANT;
      break;
    case D3DTA_SPECULAR:
      s.src = GL_PRIMARY_COLOR;
      break;  // specular is never enabled
    default:
      s.src = GL_PREVIOUS;
      break;  // CURRENT (and TEMP, unused)
  }
  bool complement = (arg & D3DTA_COMPLEMENT) != 0;
  if (arg & D3DTA_ALPHAREPLICATE)
    s.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  else
    s.operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
  return s;
}

// Reuses the input chosen by ColorSource but replaces the operand, since GL accepts just the two
// alpha operands in the alpha half of a combiner. The replicate flag has no effect here, as the
// value is an alpha already.
Source AlphaSource(DWORD arg) {
  Source s = ColorSource(arg);
  s.operand = (arg & D3DTA_COMPLEMENT) ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  return s;
}

// One texture unit's combiner set-up.
struct Combiner {
  // How many entries of src count depends on the mode: one for GL_REPLACE, three for
  // GL_INTERPOLATE, two for the others used here. ApplyStages sends that many and leaves the rest
  // of the unit's sources alone.
  GLint mode = GL_MODULATE;
  Source src[3];
  GLfloat scale = 1.0f;
};

// Translates a Direct3D stage operation. `alpha` selects the alpha half (sources are alphas).
Combiner CombinerFor(DWORD op, DWORD arg1, DWORD arg2, bool alpha) {
  // Both halves share the switch below, and this picks the operand kind. Calling ColorSource
  // directly in a case would hand colour operands to the alpha half.
  auto source = [alpha](DWORD a) { return alpha ? AlphaSource(a) : ColorSource(a); };
  Combiner c;
  switch (op) {
    case D3DTOP_SELECTARG1:
      c.mode = GL_REPLACE;
      c.src[0] = source(arg1);
      break;
    case D3DTOP_SELECTARG2:
      c.mode = GL_REPLACE;
      c.src[0] = source(arg2);
      break;
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
      c.mode = GL_MODULATE;
      c.src[0] = source(arg1);
      c.src[1] = source(arg2);
      // GL accepts 1, 2 and 4 as combiner scales, which covers the three modulate operations. With
      // MODULATE2X, inputs of 0.5 and 0.5 give 0.5 * 0.5 * 2 = 0.5.
      c.scale = op == D3DTOP_MODULATE ? 1.0f : op == D3DTOP_MODULATE2X ? 2.0f : 4.0f;
      break;
    case D3DTOP_ADD:
      c.mode = GL_ADD;
      c.src[0] = source(arg1);
      c.src[1] = source(arg2);
      break;
    case D3DTOP_ADDSIGNED:
      c.mode = GL_ADD_SIGNED;
      c.src[0] = source(arg1);
      c.src[1] = source(arg2);
      break;
    case D3DTOP_SUBTRACT:
      c.mode = GL_SUBTRACT;
      c.src[0] = source(arg1);
      c.src[1] = source(arg2);
      break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA: {
      // GL_INTERPOLATE computes src0 * src2 + src1 * (1 - src2), so arg1 must be source 0 and arg2
      // source 1. With a blend alpha of 0.25 the result is a quarter of arg1 plus three quarters
      // of arg2.
      c.mode = GL_INTERPOLATE;
      c.src[0] = source(arg1);
      c.src[1] = source(arg2);
      DWORD which = op == D3DTOP_BLENDDIFFUSEALPHA   ? D3DTA_DIFFUSE
                    : op == D3DTOP_BLENDTEXTUREALPHA ? D3DTA_TEXTURE
                    : op == D3DTOP_BLENDFACTORALPHA  ? D3DTA_TFACTOR
                                                     : D3DTA_CURRENT;
      // The weight is an alpha even in the colour half, so it goes through AlphaSource and not
      // through the `source` helper.
      c.src[2] = AlphaSource(which);
      break;
    }
    default:
      // DISABLE of the alpha half (while colour runs), the bump-map stage (whose bump texture
      // slot is always empty, so it perturbs nothing) and operations the game never uses: pass
      // the current value on.
      c.mode = GL_REPLACE;
      // On the first unit GL_PREVIOUS is the primary colour, so passing on the current value there
      // yields the vertex or lit colour.
      c.src[0] = alpha ? Source{GL_PREVIOUS, GL_SRC_ALPHA} : Source{GL_PREVIOUS, GL_SRC_COLOR};
      break;
  }
  return c;
}

// Offsets of the parts of one vertex of a flexible vertex format.
struct VertexLayout {
  // Stays false until the whole format has been understood, and DoDraw refuses to draw without it.
  // The offsets below are bytes from the start of the vertex, with -1 for a part the vertex does
  // not have.
  bool valid = false;
  bool pretransformed = false;
  int stride = 0;
  int normal = -1, diffuse = -1, specular = -1;
  int texCount = 0;
  int texOffset[8] = {};
  int texSize[8] = {};
};

// Walks the format flags in the fixed order in which the parts lie in memory, adding up the
// offset. XYZ with a normal and one two-float coordinate set gives normal at 12, coordinates at 24
// and a size of 32; XYZRHW with diffuse and one such set gives diffuse at 16, coordinates at 20
// and a size of 28. The order of these tests must not change.
VertexLayout LayoutFor(DWORD fvf) {
  VertexLayout l;
  DWORD pos = fvf & D3DFVF_POSITION_MASK;
  int offset = 0;
  if (pos == D3DFVF_XYZ) {
    offset = 12;
  } else if (pos == D3DFVF_XYZRHW) {
    offset = 16;
    l.pretransformed = true;
  } else {
    return l;  // blended positions are never used
  }
  if (fvf & D3DFVF_NORMAL) {
    l.normal = offset;
    offset += 12;
  }
  // The point size is not used, but its four bytes still push back the parts after it.
  if (fvf & D3DFVF_PSIZE) offset += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    l.diffuse = offset;
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    l.specular = offset;
    offset += 4;
  }
  l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // The count field can hold up to 15 while the arrays have 8 entries. Leaving here keeps the loop
  // inside them, and valid is still false.
  if (l.texCount > 8) return l;
  for (int i = 0; i < l.texCount; ++i) {
    // Each coordinate set has a two-bit size code from bit 16 upwards. Two floats is code 0, so a
    // format that gives no size gets 2. The last set, i = 7, uses bits 30 and 31.
    DWORD bits = (fvf >> (16 + 2 * i)) & 3;
    int size = bits == D3DFVF_TEXTUREFORMAT1   ? 1
               : bits == D3DFVF_TEXTUREFORMAT3 ? 3
               : bits == D3DFVF_TEXTUREFORMAT4 ? 4
                                               : 2;
    l.texOffset[i] = offset;
    l.texSize[i] = size;
    offset += size * 4;
  }
  l.stride = offset;
  l.valid = true;
  return l;
}

// Only the exact value "1" turns pacing off; an unset variable or another text leaves it on.
bool FramePacingOff() {
  const char* v = std::getenv("QIM_NO_FRAME_PACING");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

// ---------------------------------------------------------------------------------------------
// The cache of what GL holds. Every setter counts the GL calls it really makes.

struct TexEnvState {
  // What one unit's texture environment was last given. The starting values are not valid enums or
  // ordinary settings, so the first comparison fails and the first real value reaches GL.
  GLint modeRgb = -1, modeAlpha = -1;
  GLint srcRgb[3] = {-1, -1, -1}, opRgb[3] = {-1, -1, -1};
  GLint srcAlpha[3] = {-1, -1, -1}, opAlpha[3] = {-1, -1, -1};
  GLfloat scaleRgb = -1.0f, scaleAlpha = -1.0f;
  GLfloat color[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  GLfloat lodBias = -1000.0f;
  bool combineSet = false;
};

// The cached state of one texture unit. Assigning a fresh UnitState, as InvalidateCache does,
// means "unknown": -1, an impossible texture name or a false flag forces the next setter to call
// GL again.
struct UnitState {
  int enabled2D = -1;
  GLuint bound = 0xFFFFFFFFu;
  int genMode = -1;  // 0 none, 1 eye linear, 2 reflection, 3 normal map
  bool matrixKnown = false;
  GLfloat matrix[16] = {};
  TexEnvState env;
  int coordArray = -1;
  const void* coordPointer = nullptr;
  int coordSize = -1, coordStride = -1;
  GLfloat constCoord[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  GLuint sampler = 0;
};

class GLDevice;

// The factory object. It holds SDL's video subsystem for its lifetime, answers questions about the
// display and its limits, and makes the device together with its GL context.
class GLDirect3D final : public Direct3DBase {
 public:
  D3DDISPLAYMODE Desktop() const override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice9** device) override;
  D3DCAPS9 Caps() const override;

  GLDirect3D() { videoOk_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
  bool videoOk() const { return videoOk_; }

 protected:
  ~GLDirect3D() override {
    // SDL counts subsystem initialisations, so this gives back just the one the constructor took.
    // After a failed start there is nothing to give back.
    if (videoOk_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

 private:
  bool videoOk_ = false;
};

// The device itself. The Direct3D state lives in state_, with dirty_ telling which groups changed;
// a draw compares these with the cached GL values and sends the differences. Any code that calls
// GL directly must either restore what it touched or mark the matching cache entry unknown, or
// later draws will skip calls they need.
class GLDevice final : public DeviceBase {
 public:
  GLDevice(GLDirect3D* d3d, const D3DPRESENT_PARAMETERS& params, UINT w, UINT h, Window* window, SDL_GLContext ctx,
           const GLFunctions& gl)
      : DeviceBase(d3d, params, w, h), window_(window), context_(ctx), gl_(gl) {
    // The constructing thread becomes the one that CheckThread accepts for GL work.
    mainThread_ = std::this_thread::get_id();
    vsync_ = false;
    if (params.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
      vsync_ = SDL_GL_SetSwapInterval(1) == 0;
    else
      SDL_GL_SetSwapInterval(0);
    // Pacing follows the requested interval and not the result of the swap setting, so it still
    // limits the rate where the display wait could not be turned on.
    pace_ = params.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE && !FramePacingOff();
    InitGL();
    // The window gets a raw pointer to this device for translating points; the destructor takes it
    // back.
    window_->SetPointMapper(&GLDevice::MapPoint, this);
  }

  // MakeBackBuffer sets fbo_ back to 0 when the framebuffer is incomplete, so this tells
  // CreateDevice whether the constructor succeeded.
  bool ok() const { return fbo_ != 0; }

  bool ReadBackBuffer(std::vector<uint8_t>& out, UINT* width, UINT* height) override {
    CheckThread("read-back");
    UINT w = backWidth_, h = backHeight_;
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // Rows are packed without padding, which is what the size of `rows` assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 rows.data());
    out.resize(rows.size());
    size_t pitch = static_cast<size_t>(w) * 4;
    for (UINT y = 0; y < h; ++y) std::memcpy(&out[y * pitch], &rows[y * pitch], pitch);  // kept top row first
    // Byte 3 of each pixel is alpha. Draws and clears may leave other values in it, so it is
    // forced to opaque for whoever receives the picture.
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 0xFF;
    *width = w;
    *height = h;
    return true;
  }

  // The result is clamped to the back buffer even for a point on the bars, and the return value
  // tells whether the point was inside the picture. With an 800x600 back buffer shown as 1440x1080
  // in a 1920x1080 window, x = 960 gives (960 - 240) * 800 / 1440 = 400.
  bool MapWindowToBackBuffer(int wx, int wy, int* bx, int* by) override {
    int x0, y0, dw, dh;
    Letterbox(&x0, &y0, &dw, &dh);
    // Window pixels to back-buffer pixels through the scaled picture (y both down).
    int ww = 0, wh = 0;
    window_->GetClientSize(&ww, &wh);
    // When the spare height is odd the bars differ by one pixel, so y0 cannot stand in for the top
    // bar. An 800x600 picture in an 800x701 window has y0 = 50 but top = 701 - 650 = 51.
    int top = wh - (y0 + dh);  // the letterbox rectangle is in GL's bottom-up coordinates
    // Multiplying before dividing keeps the precision, and 64-bit arithmetic keeps the product
    // from overflowing. The dw and dh tests guard the division.
    long long x = dw > 0 ? (static_cast<long long>(wx - x0) * backWidth_) / dw : 0;
    long long y = dh > 0 ? (static_cast<long long>(wy - top) * backHeight_) / dh : 0;
    bool inside = wx >= x0 && wx < x0 + dw && wy >= top && wy < top + dh;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x >= backWidth_) x = backWidth_ - 1;
    if (y >= backHeight_) y = backHeight_ - 1;
    if (bx) *bx = static_cast<int>(x);
    if (by) *by = static_cast<int>(y);
    return inside;
  }

 protected:
  // The mapper is cleared first because it points at this object. GL objects are deleted before
  // the context they belong to. If InitGL stopped early some names are still 0, and GL's delete
  // calls ignore zero names.
  ~GLDevice() override {
    window_->SetPointMapper(nullptr, nullptr);
    if (gl_.hasSamplers) gl_.DeleteSamplers(kUnits, samplers_);
    glDeleteTextures(1, &white_);
    gl_.DeleteFramebuffers(1, &fbo_);
    gl_.DeleteRenderbuffers(1, &colorRb_);
    gl_.DeleteRenderbuffers(1, &depthRb_);
    SDL_GL_DeleteContext(context_);
  }

  HRESULT DoClear(DWORD flags, D3DCOLOR color, float z) override {
    CheckThread("Clear");
    // Goes through the cache, so the next draw with the same viewport need not set it again.
    ApplyViewport();
    // Direct3D clears the viewport only and ignores the write masks.
    const D3DVIEWPORT9& vp = state_.viewport;
    // glClear ignores the viewport but obeys the scissor box, so the box confines the clear to the
    // viewport. Its Y needs no flip because row 0 of the framebuffer is the top row. The test is
    // switched off again below, since neither the draws nor the clear in DoPresent expect one.
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLsizei>(vp.Width),
              static_cast<GLsizei>(vp.Height));
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
      float c[4];
      ColorToFloats(color, c);
      glClearColor(c[0], c[1], c[2], c[3]);
      // glClear obeys the write masks, so they are opened here without touching colorMask_ or
      // depthMask_. The restore below depends on those two still holding the values of the draw
      // state.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
      glClearDepth(z < 0.0f ? 0.0 : z > 1.0f ? 1.0 : static_cast<double>(z));
      glDepthMask(GL_TRUE);
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    // Put the masks back to what the draw state holds.
    glColorMask(colorMask_ & 1 ? GL_TRUE : GL_FALSE, colorMask_ & 2 ? GL_TRUE : GL_FALSE,
                colorMask_ & 4 ? GL_TRUE : GL_FALSE, colorMask_ & 8 ? GL_TRUE : GL_FALSE);
    // An unknown mask (-1) is restored as FALSE. That does not stick, because -1 differs from both
    // real values and ApplyRaster will set the mask when it next runs.
    glDepthMask(depthMask_ == 1 ? GL_TRUE : GL_FALSE);
    return D3D_OK;
  }

  // Copies the offscreen picture into the window, swaps, then puts back what the next draw or
  // clear relies on: the framebuffer binding and the colour mask. The viewport is marked unknown
  // instead of being restored.
  HRESULT DoPresent() override {
    CheckThread("Present");
    int ww = 0, wh = 0;
    window_->GetClientSize(&ww, &wh);
    int x0, y0, dw, dh;
    Letterbox(&x0, &y0, &dw, &dh);
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, ww, wh);
    glClearColor(0, 0, 0, 1);
    // A mask left by the last draw would also limit the clear, and the bars could keep old
    // colours.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT);
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // An unscaled copy needs no filtering and stays exact with GL_NEAREST; a scaled one is
    // smoothed.
    bool same = dw == static_cast<int>(backWidth_) && dh == static_cast<int>(backHeight_);
    // The picture is kept top row first; the window's row 0 is its bottom row.
    gl_.BlitFramebuffer(0, static_cast<GLint>(backHeight_), static_cast<GLint>(backWidth_), 0, x0, y0, x0 + dw, y0 + dh,
                        GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window_->sdl());
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // The viewport now has the window's size, so ApplyViewport must set it again even if
    // Direct3D's viewport did not change.
    viewportKnown_ = false;
    glColorMask(colorMask_ & 1 ? GL_TRUE : GL_FALSE, colorMask_ & 2 ? GL_TRUE : GL_FALSE,
                colorMask_ & 4 ? GL_TRUE : GL_FALSE, colorMask_ & 8 ? GL_TRUE : GL_FALSE);
    // Waiting after the swap shows the finished picture first and delays the start of the next
    // one.
    Pace();
    return D3D_OK;
  }

  // Brings GL in line with the Direct3D state and then issues one draw call. The order matters:
  // buffers need GL names before the pointers are set, and the lights use the modelview matrix for
  // a moment before the transforms load the real one. It reads state_.stream, and state_.indices
  // for an indexed draw, without testing them, so both must be set by then.
  HRESULT DoDraw(D3DPRIMITIVETYPE type, bool indexed, INT baseVertex, UINT minIndex, UINT numVertices, UINT start,
                 UINT primitiveCount) override {
    CheckThread("Draw");
    VertexLayout layout = LayoutFor(state_.fvf);
    if (!layout.valid) return D3DERR_INVALIDCALL;
    GLenum mode;
    GLsizei count;
    // Direct3D counts primitives and GL counts vertices or indices. Four triangles are 12 as a
    // list but 6 as a strip or fan, and four lines are 8 as a list but 5 as a strip.
    switch (type) {
      case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        count = static_cast<GLsizei>(primitiveCount * 3);
        break;
      case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        count = static_cast<GLsizei>(primitiveCount + 2);
        break;
      case D3DPT_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        count = static_cast<GLsizei>(primitiveCount + 2);
        break;
      case D3DPT_LINELIST:
        mode = GL_LINES;
        count = static_cast<GLsizei>(primitiveCount * 2);
        break;
      case D3DPT_LINESTRIP:
        mode = GL_LINE_STRIP;
        count = static_cast<GLsizei>(primitiveCount + 1);
        break;
      default:
        mode = GL_POINTS;
        count = static_cast<GLsizei>(primitiveCount);
        break;
    }
    FlushBuffers();
    ApplyViewport();
    ApplyRaster(layout);
    ApplyLighting(layout);  // before the transforms: lights are given under the view matrix
    ApplyTransforms(layout);
    ApplyStages(layout);
    // The base vertex goes to GL where it can take one; otherwise it moves the attribute
    // pointers (exact, as every stride is a multiple of 4).
    bool glBase = indexed && gl_.hasBaseVertex;
    // A negative base vertex also works: the conversion to size_t wraps, and the addition wraps
    // back, as long as the final offset is not negative.
    size_t base = state_.streamOffset + static_cast<size_t>(indexed && !glBase ? baseVertex : 0) * state_.streamStride;
    ApplyVertexPointers(layout, base);
    // The Apply steps above have read the flags, so they can be cleared now. Clearing them earlier
    // would make those steps skip changed state.
    dirty_ = 0;
    if (indexed) {
      BindElementBuffer(state_.indices->data().glName);
      GLenum indexType = state_.indices->fvfOrFormat() == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
      size_t indexSize = indexType == GL_UNSIGNED_INT ? 4 : 2;
      // With an element buffer bound, GL takes this argument as a byte offset into the buffer and
      // not as an address. A start of 6 with 16-bit indices is offset 12.
      const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(start) * indexSize);
      if (glBase) {
        gl_.DrawElementsBaseVertex(mode, count, indexType, offset, baseVertex);
      } else {
        // The range is inclusive, hence the -1: a minimum of 10 with 4 vertices spans 10 to 13.
        // Without vertices it shrinks to the minimum index, so the subtraction cannot go below it.
        gl_.DrawRangeElements(mode, minIndex, numVertices > 0 ? minIndex + numVertices - 1 : minIndex, count, indexType,
                              offset);
      }
    } else {
      glDrawArrays(mode, static_cast<GLint>(start), count);
    }
    // After a draw with a colour array GL's current colour is undefined.
    if (layout.diffuse >= 0) currentColorWhite_ = false;
    return D3D_OK;
  }

  // The framebuffer and renderbuffer names are reused with new storage of the current back-buffer
  // size. The cache is dropped afterwards, so the next draw sends its state afresh.
  void DoReset() override {
    CheckThread("Reset");
    MakeBackBuffer();
    InvalidateCache();
  }

  void DoDestroyTexture(Texture* t) override {
    if (t->glName != 0) {
      CheckThread("the last Release of a drawn texture");
      // Deleting a texture unbinds it, and GL may hand out the same name again. A unit that still
      // remembered the name would then skip binding the new texture.
      for (UnitState& u : units_)
        if (u.bound == t->glName) u.bound = 0xFFFFFFFFu;
      glDeleteTextures(1, &t->glName);
      t->glName = 0;
    }
  }

  void DoDestroyBuffer(BufferData* b) override {
    if (b->glName != 0) {
      // As with textures, a deleted name can come back for a new buffer, so a cached binding to it
      // must not survive.
      if (arrayBuffer_ == b->glName) arrayBuffer_ = 0xFFFFFFFFu;
      if (elementBuffer_ == b->glName) elementBuffer_ = 0xFFFFFFFFu;
      gl_.DeleteBuffers(1, &b->glName);
      b->glName = 0;
    }
  }

  // The changed range goes to GL at once (buffers are locked on the main thread only).
  void DoUnlockBuffer(BufferData* b) override {
    CheckThread("buffer unlock");
    // A buffer without a GL copy, or with an outdated one, gains nothing from a partial update.
    // EnsureBuffer will send the whole of it, this change included.
    if (b->glName == 0 || b->glStale) {
      b->glStale = true;  // uploaded whole before the next draw
      return;
    }
    // Index buffers are updated through this target as well. GL does not tie a buffer to one
    // target for copying, and this way the element binding stays untouched.
    GLenum target = GL_ARRAY_BUFFER;
    BindArrayBuffer(b->glName);
    // Giving the buffer new empty storage lets draws already queued keep the old one, so the write
    // below need not wait for them.
    if (b->lockFlags & D3DLOCK_DISCARD) {
      gl_.BufferData(target, static_cast<GLsizeiptr>(b->bytes.size()), nullptr, GL_STREAM_DRAW);
      ++stats_.glStateCalls;
    }
    if (b->lockSize == 0) return;
    // Discarded or not-overwriting locks promise that GL is not drawing from the range, so it
    // can be written without waiting for the GPU.
    bool unsynchronized = (b->lockFlags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) != 0;
    if (mappedUploads_ && unsynchronized && gl_.hasMapBufferRange) {
      void* dst = gl_.MapBufferRange(target, static_cast<GLintptr>(b->lockOffset), static_cast<GLsizeiptr>(b->lockSize),
                                     GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
      // A failed map is not an error here; the same bytes then go through BufferSubData below.
      if (dst != nullptr) {
        std::memcpy(dst, b->bytes.data() + b->lockOffset, b->lockSize);
        gl_.UnmapBuffer(target);
        ++stats_.bufferUploads;
        return;
      }
    }
    gl_.BufferSubData(target, static_cast<GLintptr>(b->lockOffset), static_cast<GLsizeiptr>(b->lockSize),
                      b->bytes.data() + b->lockOffset);
    ++stats_.bufferUploads;
  }

  void SetMappedBufferUploads(bool on) override { mappedUploads_ = on; }

 private:
  // GL calls act on the context current on the calling thread. A debug build stops at a call from
  // another thread, while other builds do nothing here.
  void CheckThread(const char* what) {
#if defined(QIM_DEBUG)
    if (std::this_thread::get_id() != mainThread_) {
      std::fprintf(stderr, "d3d9: %s called off the main thread\n", what);
      std::abort();
    }
#else
    (void)what;
#endif
  }

  // The window's callback takes a plain function, so the device travels in `user`. The point is
  // replaced in place, and whether it lay inside the picture is dropped.
  static void MapPoint(void* user, int32_t* x, int32_t* y) {
    int bx = 0, by = 0;
    static_cast<GLDevice*>(user)->MapWindowToBackBuffer(*x, *y, &bx, &by);
    *x = bx;
    *y = by;
  }

  // The back buffer's rectangle in the window (GL coordinates, bottom-up): as large as fits,
  // keeping its aspect, centred.
  void Letterbox(int* x0, int* y0, int* dw, int* dh) {
    int ww = 0, wh = 0;
    window_->GetClientSize(&ww, &wh);
    // A window without an area gives no scale to work out, so the rectangle falls back to the size
    // of the back buffer and the callers never get an empty one.
    if (ww <= 0 || wh <= 0) {
      *x0 = *y0 = 0;
      *dw = static_cast<int>(backWidth_);
      *dh = static_cast<int>(backHeight_);
      return;
    }
    long long bw = backWidth_, bh = backHeight_;
    // Compares the aspect ratios by cross-multiplication, without rounding. For 800x600 in
    // 1920x1080, 1920 * 600 exceeds 1080 * 800, so the height decides: dh = 1080, dw = (1080 * 800
    // + 300) / 600 = 1440 and x0 = 240. Adding half the divisor rounds to the nearest pixel.
    if (static_cast<long long>(ww) * bh <= static_cast<long long>(wh) * bw) {
      *dw = ww;
      *dh = static_cast<int>((static_cast<long long>(ww) * bh + bw / 2) / bw);
    } else {
      *dh = wh;
      *dw = static_cast<int>((static_cast<long long>(wh) * bw + bh / 2) / bh);
    }
    *x0 = (ww - *dw) / 2;
    *y0 = (wh - *dh) / 2;
  }

  // At most one picture per 1/60 s: where the swap does not wait for the display, wait here.
  void Pace() {
    if (!pace_) return;
    const int64_t frame = 16667;  // microseconds
    int64_t now = Now();
    // nextFrame_ is the earliest time for the next picture, and 0 means none is planned. After a
    // stall longer than one frame the schedule restarts, since catching up would show a burst of
    // pictures without waiting.
    if (nextFrame_ == 0 || now > nextFrame_ + frame) {
      nextFrame_ = now + frame;  // first frame, or far behind: start over
      return;
    }
    if (now < nextFrame_) SleepUntil(nextFrame_);
    // Steps from the planned time and not from the present one, so small delays do not add up.
    // With a plan of 1016667, a picture at 1010000 sleeps to 1016667, one at 1020000 does not
    // sleep, and both plan 1033334 next.
    nextFrame_ += frame;
  }

  int64_t Now() {
    if (clock_ != nullptr) return clock_(clockUser_);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // `micros` is a point in time on the clock that Now reads, not a duration. The default branch
  // matches Now's default, as both count from the steady clock's epoch.
  void SleepUntil(int64_t micros) {
    if (sleep_ != nullptr) {
      sleep_(clockUser_, micros);
      return;
    }
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(micros)));
  }

 public:
  // The two functions belong together: a deadline computed from `clock` is passed to `sleep`, so
  // they must share a time base. The old deadline is dropped because it came from the previous
  // clock.
  void SetPresentClock(PresentClock clock, PresentSleep sleep, void* user) override {
    clock_ = clock;
    sleep_ = sleep;
    clockUser_ = user;
    nextFrame_ = 0;
  }
  void SetFramePacing(bool on) override {
    pace_ = on;
    // Forgets the old deadline, so pacing that is switched on again starts from the present time.
    nextFrame_ = 0;
  }

 private:
  // Creates the offscreen target on the first call and resizes it on later ones. The framebuffer
  // stays bound for reading and drawing, which draws and clears rely on.
  void MakeBackBuffer() {
    if (fbo_ == 0) gl_.GenFramebuffers(1, &fbo_);
    if (colorRb_ == 0) gl_.GenRenderbuffers(1, &colorRb_);
    if (depthRb_ == 0) gl_.GenRenderbuffers(1, &depthRb_);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, colorRb_);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(backWidth_),
                            static_cast<GLsizei>(backHeight_));
    gl_.BindRenderbuffer(GL_RENDERBUFFER, depthRb_);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(backWidth_),
                            static_cast<GLsizei>(backHeight_));
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::fprintf(stderr, "d3d9: the back buffer cannot be made\n");
      // Zeroing the name is how the failure is reported, through ok().
      gl_.DeleteFramebuffers(1, &fbo_);
      fbo_ = 0;
    }
  }

  // One-time GL set-up, for state that stays fixed while the device lives. It calls GL without
  // going through the cache, which is sound because the cache is dropped at the end.
  void InitGL() {
    MakeBackBuffer();
    if (fbo_ == 0) return;
    // GL's default alignment of 4 expects padded rows: a row of three 16-bit pixels takes 6 bytes,
    // but GL would step 8 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const uint32_t texel = 0xFFFFFFFFu;
    // With the highest level set to 0 the single texel makes a complete texture. Otherwise a mip
    // filter would find levels missing and stages without a texture would sample black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &texel);
    if (gl_.hasSamplers) {
      gl_.GenSamplers(kUnits, samplers_);
      // A sampler object overrides the parameters of whatever texture is bound to its unit. That
      // lets two stages sample one texture differently, as Direct3D allows, and the binding need
      // not change again.
      for (int i = 0; i < kUnits; ++i) gl_.BindSampler(static_cast<GLuint>(i), samplers_[i]);
    }
    // Eye planes given under an identity modelview yield plain eye coordinates.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < kUnits; ++i) {
      gl_.ActiveTexture(GL_TEXTURE0 + i);
      glTexGenfv(GL_S, GL_EYE_PLANE, planes[0]);
      glTexGenfv(GL_T, GL_EYE_PLANE, planes[1]);
      glTexGenfv(GL_R, GL_EYE_PLANE, planes[2]);
      glTexGenfv(GL_Q, GL_EYE_PLANE, planes[3]);
    }
    gl_.ActiveTexture(GL_TEXTURE0);
    glFrontFace(GL_CW);  // the picture is kept top row first, which mirrors every winding
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DITHER);
    InvalidateCache();
  }

  // Marks the cached GL state unknown, so the next draw sets what it needs. It must run whenever
  // GL state was changed behind the cache, as InitGL and DoReset do.
  void InvalidateCache() {
    for (UnitState& u : units_) u = UnitState{};
    for (int& c : caps_) c = -1;
    activeUnit_ = -1;
    clientUnit_ = -1;
    blendSrc_ = blendDst_ = blendEq_ = alphaFunc_ = depthFunc_ = cullFace_ = -1;
    alphaRef_ = -1.0f;
    depthMask_ = -1;
    // DoClear and DoPresent restore the mask from this field, so it may not be left unknown. GL is
    // set to the same value here to keep the two in step.
    colorMask_ = 0xF;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    colorMaterial_ = -1;
    materialKnown_ = false;
    modelviewKnown_ = projectionKnown_ = false;
    lightsStale_ = true;
    ambientKnown_ = false;
    viewportKnown_ = false;
    arrayBuffer_ = elementBuffer_ = 0xFFFFFFFFu;
    vertexPointer_ = normalPointer_ = colorPointer_ = nullptr;
    vertexStride_ = normalStride_ = colorStride_ = -1;
    pointerBuffer_ = 0xFFFFFFFFu;
    vertexArray_ = normalArray_ = colorArray_ = -1;
    currentColorWhite_ = false;
    currentNormalZero_ = false;
    for (GLuint& s : samplerApplied_) s = 0;
    for (auto& row : samplerCache_)
      for (DWORD& v : row) v = 0xFFFFFFFFu;
    dirty_ = kDirtyAll;
  }

  // ---- cached GL setters --------------------------------------------------------------------
  enum Cap { kBlend, kAlphaTest, kDepthTest, kCullFace, kLighting, kColorMaterial, kLight0, kCapCount = kLight0 + 8 };
  // The light entries run on from kLight0, so the cap index gives the light: index 9 is kLight0 +
  // 3, which is GL_LIGHT3.
  static GLenum CapEnum(int cap) {
    switch (cap) {
      case kBlend:
        return GL_BLEND;
      case kAlphaTest:
        return GL_ALPHA_TEST;
      case kDepthTest:
        return GL_DEPTH_TEST;
      case kCullFace:
        return GL_CULL_FACE;
      case kLighting:
        return GL_LIGHTING;
      case kColorMaterial:
        return GL_COLOR_MATERIAL;
      default:
        return static_cast<GLenum>(GL_LIGHT0 + (cap - kLight0));
    }
  }
  // The cache entry has three states, -1 for unknown, 0 for off and 1 for on. Unknown matches
  // neither request, so the first call reaches GL.
  void SetCap(int cap, bool on) {
    int v = on ? 1 : 0;
    if (caps_[cap] == v) return;
    caps_[cap] = v;
    if (on)
      glEnable(CapEnum(cap));
    else
      glDisable(CapEnum(cap));
    ++stats_.glStateCalls;
  }
  // Texture bindings, environments, generation and texture matrices act on the active unit, so
  // this must come before any of them.
  void ActiveUnit(int unit) {
    if (activeUnit_ == unit) return;
    activeUnit_ = unit;
    gl_.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    ++stats_.glStateCalls;
  }
  // The client unit is separate from the active unit in GL: it decides which unit the coordinate
  // array calls address, and nothing else.
  void ClientUnit(int unit) {
    if (clientUnit_ == unit) return;
    clientUnit_ = unit;
    gl_.ClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    ++stats_.glStateCalls;
  }
  void BindArrayBuffer(GLuint name) {
    if (arrayBuffer_ == name) return;
    arrayBuffer_ = name;
    gl_.BindBuffer(GL_ARRAY_BUFFER, name);
    ++stats_.glStateCalls;
  }
  void BindElementBuffer(GLuint name) {
    if (elementBuffer_ == name) return;
    elementBuffer_ = name;
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    ++stats_.glStateCalls;
  }
  // `cached` has to belong to the unit that is active now; otherwise one unit's cache would record
  // a value that was given to another.
  void TexEnvi(GLint& cached, GLenum pname, GLint value) {
    if (cached == value) return;
    cached = value;
    glTexEnvi(GL_TEXTURE_ENV, pname, value);
    ++stats_.glStateCalls;
  }
  void TexEnvf(GLfloat& cached, GLenum pname, GLfloat value) {
    if (cached == value) return;
    cached = value;
    glTexEnvf(GL_TEXTURE_ENV, pname, value);
    ++stats_.glStateCalls;
  }
  // No transpose is needed. Direct3D stores rows for row vectors and GL stores columns for column
  // vectors, so the 16 floats have the same order, with the translation at floats 12 to 14 in
  // both. The comparison is by bytes, against the copy last loaded.
  void LoadMatrix(GLenum mode, const D3DMATRIX& m, bool& known, GLfloat* cache) {
    if (known && std::memcmp(cache, &m, sizeof(GLfloat) * 16) == 0) return;
    known = true;
    std::memcpy(cache, &m, sizeof(GLfloat) * 16);
    glMatrixMode(mode);
    glLoadMatrixf(&m._11);
    stats_.glStateCalls += 2;
  }

  // ---- buffers ------------------------------------------------------------------------------
  void EnsureBuffer(BufferData& b, GLenum target) {
    // GL storage is made at the first draw that uses the buffer, and the stale flag then forces a
    // full upload. After that DoUnlockBuffer keeps the copy current by sending changed ranges.
    if (b.glName == 0) {
      gl_.GenBuffers(1, &b.glName);
      b.glStale = true;
    }
    if (b.glStale) {
      if (target == GL_ARRAY_BUFFER)
        BindArrayBuffer(b.glName);
      else
        BindElementBuffer(b.glName);
      GLenum usage = (b.usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW;
      gl_.BufferData(target, static_cast<GLsizeiptr>(b.bytes.size()), b.bytes.data(), usage);
      b.glSize = b.bytes.size();
      b.glStale = false;
      ++stats_.bufferUploads;
    }
  }
  // Has to run before ApplyVertexPointers and the draw call, which use the GL names made here.
  void FlushBuffers() {
    EnsureBuffer(state_.stream->data(), GL_ARRAY_BUFFER);
    if (state_.indices != nullptr) EnsureBuffer(state_.indices->data(), GL_ELEMENT_ARRAY_BUFFER);
  }

  // ---- textures -----------------------------------------------------------------------------
  void UploadTexture(Texture* t) {
    // Works on the active unit's binding, so the caller must have chosen a unit with ActiveUnit;
    // after InvalidateCache there is none, and activeUnit_ is no valid index.
    GLFormat f = GLFormatFor(t->format());
    bool create = t->glName == 0;
    if (create) {
      glGenTextures(1, &t->glName);
      units_[activeUnit_].bound = 0xFFFFFFFFu;
    }
    BindTexture(t->glName);
    uint32_t dirty = t->TakeDirtyLevels();
    if (create) {
      // Without this GL treats a short mip chain as incomplete and samples black.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t->GetLevelCount() - 1));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      // A new texture needs storage for its whole chain, so the levels are sent whether or not
      // they were marked as written.
      dirty = 0xFFFFFFFFu;
    }
    if (f.compressed && !gl_.hasS3tc) {
      if (create) std::fprintf(stderr, "d3d9: no S3TC support; a compressed texture samples black\n");
      return;
    }
    for (UINT i = 0; i < t->GetLevelCount(); ++i) {
      // The mask has one bit per level and covers 32 of them. A higher level, if there were one,
      // would be sent each time, as its shift would be undefined.
      if (i < 32 && (dirty & (1u << i)) == 0) continue;
      const Texture::Level& l = t->level(i);
      const void* bytes = l.bytes.empty() ? nullptr : l.bytes.data();
      if (f.compressed) {
        if (bytes == nullptr) continue;
        // Compressed levels are given whole each time, with new storage, so they do not need the
        // split between creating and updating that follows.
        gl_.CompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLenum>(f.internal),
                                 static_cast<GLsizei>(l.width), static_cast<GLsizei>(l.height), 0,
                                 static_cast<GLsizei>(l.bytes.size()), bytes);
      } else if (create || !t->glStorageMade) {
        // The first upload allocates the level, and null bytes leave its content undefined. Later
        // uploads replace the pixels in the storage already there, which spares GL a new
        // allocation.
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), f.internal, static_cast<GLsizei>(l.width),
                     static_cast<GLsizei>(l.height), 0, f.format, f.type, bytes);
      } else {
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), 0, 0, static_cast<GLsizei>(l.width),
                        static_cast<GLsizei>(l.height), f.format, f.type, bytes);
      }
      ++stats_.textureUploads;
    }
    t->glStorageMade = true;
  }

  void BindTexture(GLuint name) {
    UnitState& u = units_[activeUnit_];
    if (u.bound == name) return;
    u.bound = name;
    glBindTexture(GL_TEXTURE_2D, name);
    ++stats_.glStateCalls;
  }

  // Sampler state of a stage: on the unit's sampler object, or on the texture object.
  void ApplySampler(int unit, Texture* t) {
    // Expects the unit to be active and its texture bound, because the fallback path and the mip
    // bias act on the current binding and unit. A null texture stands for the white one.
    const DWORD* s = state_.samplerState[unit];
    DWORD want[5] = {s[D3DSAMP_ADDRESSU], s[D3DSAMP_ADDRESSV], MinFilter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER]),
                     MagFilter(s[D3DSAMP_MAGFILTER]), s[D3DSAMP_BORDERCOLOR]};
    // A one-level texture must not ask for mip filtering (the white texture included).
    if (t == nullptr || t->GetLevelCount() == 1) want[2] = MinFilter(s[D3DSAMP_MINFILTER], D3DTEXF_NONE);
    if (gl_.hasSamplers) {
      DWORD* cache = samplerCache_[unit];
      GLuint so = samplers_[unit];
      if (cache[0] != want[0]) {
        gl_.SamplerParameteri(so, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(want[0])));
        ++stats_.glStateCalls;
      }
      if (cache[1] != want[1]) {
        gl_.SamplerParameteri(so, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(want[1])));
        ++stats_.glStateCalls;
      }
      if (cache[2] != want[2]) {
        gl_.SamplerParameteri(so, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(want[2]));
        ++stats_.glStateCalls;
      }
      if (cache[3] != want[3]) {
        gl_.SamplerParameteri(so, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(want[3]));
        ++stats_.glStateCalls;
      }
      if (cache[4] != want[4]) {
        float c[4];
        ColorToFloats(want[4], c);
        gl_.SamplerParameterfv(so, GL_TEXTURE_BORDER_COLOR, c);
        ++stats_.glStateCalls;
      }
      // Copied as a whole once the differences have been sent, so the entry again describes the
      // sampler object.
      std::memcpy(cache, want, sizeof(want));
    } else {
      // Per-texture parameters: the last stage that binds a texture decides.
      DWORD* cache = t ? t->glAppliedSampler : whiteSampler_;
      // This cache stores each value plus one, so that an entry of 0 means "not set yet" and
      // cannot be mistaken for a wanted value of 0.
      if (cache[0] != want[0] + 1) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(want[0])));
        cache[0] = want[0] + 1;
        ++stats_.glStateCalls;
      }
      if (cache[1] != want[1] + 1) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(want[1])));
        cache[1] = want[1] + 1;
        ++stats_.glStateCalls;
      }
      if (cache[2] != want[2] + 1) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(want[2]));
        cache[2] = want[2] + 1;
        ++stats_.glStateCalls;
      }
      if (cache[3] != want[3] + 1) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(want[3]));
        cache[3] = want[3] + 1;
        ++stats_.glStateCalls;
      }
    }
    // The mip bias is per unit in both APIs (the DWORD holds the float's bits).
    float bias = std::bit_cast<float>(s[D3DSAMP_MIPMAPLODBIAS]);
    // The application may store any bit pattern in this state. Infinity and NaN become 0, which
    // also keeps the comparison below meaningful, since NaN never equals itself.
    if (!std::isfinite(bias)) bias = 0.0f;
    if (units_[unit].env.lodBias != bias) {
      units_[unit].env.lodBias = bias;
      glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, bias);
      ++stats_.glStateCalls;
    }
  }

  // ---- state groups -------------------------------------------------------------------------
  void ApplyViewport() {
    // Used by draws and clears alike. Y goes to GL unchanged because the picture is kept top row
    // first.
    const D3DVIEWPORT9& vp = state_.viewport;
    if (viewportKnown_ && std::memcmp(&appliedViewport_, &vp, sizeof(vp)) == 0) return;
    viewportKnown_ = true;
    appliedViewport_ = vp;
    glViewport(static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLsizei>(vp.Width),
               static_cast<GLsizei>(vp.Height));
    glDepthRange(vp.MinZ, vp.MaxZ);
    stats_.glStateCalls += 2;
    projectionKnown_ = false;  // the half-pixel shift depends on the viewport size
  }

  void ApplyRaster(const VertexLayout&) {
    // The cached values below are still right when no render state of this group changed, so the
    // whole comparison can be skipped.
    if ((dirty_ & kDirtyRaster) == 0) return;
    const DWORD* rs = state_.renderState;
    bool blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
    SetCap(kBlend, blend);
    if (blend) {
      // Factors and equation are sent while blending is on; with blending off GL does not use
      // them, and the cache keeps what GL last got.
      GLint src = static_cast<GLint>(BlendFactor(rs[D3DRS_SRCBLEND], true));
      GLint dst = static_cast<GLint>(BlendFactor(rs[D3DRS_DESTBLEND], false));
      // The BOTH source factors ignore D3DRS_DESTBLEND: the destination becomes the complement of
      // the source factor.
      if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) dst = GL_ONE_MINUS_SRC_ALPHA;
      if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) dst = GL_SRC_ALPHA;
      if (src != blendSrc_ || dst != blendDst_) {
        blendSrc_ = src;
        blendDst_ = dst;
        glBlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
        ++stats_.glStateCalls;
      }
      GLint eq = static_cast<GLint>(BlendEquationFor(rs[D3DRS_BLENDOP]));
      if (eq != blendEq_) {
        blendEq_ = eq;
        gl_.BlendEquation(static_cast<GLenum>(eq));
        ++stats_.glStateCalls;
      }
    }
    bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != FALSE;
    SetCap(kAlphaTest, alphaTest);
    if (alphaTest) {
      GLint func = static_cast<GLint>(CompareFunc(rs[D3DRS_ALPHAFUNC]));
      // Direct3D's reference is a byte and GL's a fraction, so 128 becomes 128 / 255 = 0.502, on
      // the same scale as an 8-bit alpha.
      float ref = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f;
      if (func != alphaFunc_ || ref != alphaRef_) {
        alphaFunc_ = func;
        alphaRef_ = ref;
        glAlphaFunc(static_cast<GLenum>(func), ref);
        ++stats_.glStateCalls;
      }
    }
    bool depth = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    SetCap(kDepthTest, depth);
    if (depth) {
      GLint func = static_cast<GLint>(CompareFunc(rs[D3DRS_ZFUNC]));
      if (func != depthFunc_) {
        depthFunc_ = func;
        glDepthFunc(static_cast<GLenum>(func));
        ++stats_.glStateCalls;
      }
    }
    int mask = rs[D3DRS_ZWRITEENABLE] != FALSE ? 1 : 0;
    if (mask != depthMask_) {
      depthMask_ = mask;
      glDepthMask(mask ? GL_TRUE : GL_FALSE);
      ++stats_.glStateCalls;
    }
    DWORD cull = rs[D3DRS_CULLMODE];
    SetCap(kCullFace, cull != D3DCULL_NONE);
    if (cull != D3DCULL_NONE) {
      // InitGL makes clockwise the front face to allow for the mirrored picture. A triangle that
      // is clockwise in Direct3D is counter-clockwise to GL and so a back face, which is why
      // culling CW means GL_BACK.
      GLint face = cull == D3DCULL_CW ? GL_BACK : GL_FRONT;
      if (face != cullFace_) {
        cullFace_ = face;
        glCullFace(static_cast<GLenum>(face));
        ++stats_.glStateCalls;
      }
    }
    // Bits 1, 2, 4 and 8 are red, green, blue and alpha, in the order of glColorMask's arguments.
    int cm = static_cast<int>(rs[D3DRS_COLORWRITEENABLE] & 0xF);
    if (cm != colorMask_) {
      colorMask_ = cm;
      glColorMask(cm & 1 ? GL_TRUE : GL_FALSE, cm & 2 ? GL_TRUE : GL_FALSE, cm & 4 ? GL_TRUE : GL_FALSE,
                  cm & 8 ? GL_TRUE : GL_FALSE);
      ++stats_.glStateCalls;
    }
  }

  void ApplyTransforms(const VertexLayout& layout) {
    const D3DVIEWPORT9& vp = state_.viewport;
    float w = static_cast<float>(vp.Width), h = static_cast<float>(vp.Height);
    if (layout.pretransformed) {
      // Screen positions straight to the viewport (kept top row first): ndc x = 2(x + 0.5 - X)/w - 1,
      // ndc y = 2(y + 0.5 - Y)/h - 1, ndc z = 2z - 1.
      D3DMATRIX p{};
      p._11 = 2.0f / w;
      p._22 = 2.0f / h;
      p._33 = 2.0f;
      // In an 800 pixel wide viewport at X = 0, a vertex at x = 0 lands at 2 * 0.5 / 800 - 1 =
      // -0.99875, the centre of the first pixel in GL, where Direct3D has that centre at 0.
      p._41 = 2.0f * (0.5f - static_cast<float>(vp.X)) / w - 1.0f;
      p._42 = 2.0f * (0.5f - static_cast<float>(vp.Y)) / h - 1.0f;
      p._43 = -1.0f;
      p._44 = 1.0f;
      LoadMatrix(GL_PROJECTION, p, projectionKnown_, projection_);
      // The positions are on the screen already, so world and view must not touch them.
      LoadMatrix(GL_MODELVIEW, IdentityMatrix(), modelviewKnown_, modelview_);
      return;
    }
    // Projection x depth fix (z' = 2z - w) x the picture kept top row first (y negated) x
    // half-pixel shift (+1/w, +1/h in NDC).
    D3DMATRIX fix = IdentityMatrix();
    // Clip depth in Direct3D runs from 0 to w and in GL from -w to w. With w = 1, depth 0 becomes
    // -1 and depth 1 stays 1.
    fix._33 = 2.0f;
    fix._43 = -1.0f;
    D3DMATRIX shift = IdentityMatrix();
    shift._22 = -1.0f;
    // NDC is 2 units wide, so one pixel is 2/w and half a pixel 1/w. As the offset sits in the
    // fourth row it is multiplied by the clip w, and it remains half a pixel after the perspective
    // division.
    shift._41 = 1.0f / w;
    shift._42 = 1.0f / h;
    D3DMATRIX p = Multiply(Multiply(state_.projection, fix), shift);
    LoadMatrix(GL_PROJECTION, p, projectionKnown_, projection_);
    D3DMATRIX mv = Multiply(state_.world, state_.view);
    LoadMatrix(GL_MODELVIEW, mv, modelviewKnown_, modelview_);
  }

  void ApplyLighting(const VertexLayout& layout) {
    const DWORD* rs = state_.renderState;
    // Pretransformed vertices carry final colours and are not lit, whatever the render state says.
    bool lighting = rs[D3DRS_LIGHTING] != FALSE && !layout.pretransformed;
    SetCap(kLighting, lighting);
    // DoDraw clears dirty_ even when this draw is unlit. Keeping the fact in lightsStale_ makes
    // the next lit draw load the changed lights.
    if (dirty_ & kDirtyLights) lightsStale_ = true;
    if (!lighting) return;
    if (!ambientKnown_ || ambient_ != rs[D3DRS_AMBIENT]) {
      ambientKnown_ = true;
      ambient_ = rs[D3DRS_AMBIENT];
      float c[4];
      ColorToFloats(ambient_, c);
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
      ++stats_.glStateCalls;
    }
    if (lightsStale_ || !lightsLoadedOnce_) LoadLights();
    lightsStale_ = false;
    // Vertex colours feed the material where the states ask for it.
    bool fromVertex = rs[D3DRS_COLORVERTEX] != FALSE && layout.diffuse >= 0;
    bool diffuse = fromVertex && rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    bool ambient = fromVertex && rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
    GLint mode = diffuse && ambient ? GL_AMBIENT_AND_DIFFUSE : diffuse ? GL_DIFFUSE : ambient ? GL_AMBIENT : 0;
    if (mode != colorMaterial_) {
      if (colorMaterial_ > 0) materialKnown_ = false;  // GL's material was overwritten by the colours
      colorMaterial_ = mode;
      if (mode != 0) {
        // The mode is chosen before SetCap enables tracking, because GL starts copying the current
        // colour into the tracked material as soon as tracking is on.
        glColorMaterial(GL_FRONT_AND_BACK, static_cast<GLenum>(mode));
        ++stats_.glStateCalls;
      }
    }
    SetCap(kColorMaterial, mode != 0);
    if (!materialKnown_ || (dirty_ & kDirtyMaterial)) {
      if (!materialKnown_ || std::memcmp(&appliedMaterial_, &state_.material, sizeof(D3DMATERIAL9)) != 0 ||
          appliedSpecular_ != rs[D3DRS_SPECULARENABLE]) {
        const D3DMATERIAL9& m = state_.material;
        bool specular = rs[D3DRS_SPECULARENABLE] != FALSE;
        const GLfloat zero[4] = {0, 0, 0, 0};
        // A property that follows the vertex colour is left out, as the colour would overwrite it
        // anyway.
        if (mode != GL_AMBIENT && mode != GL_AMBIENT_AND_DIFFUSE)
          glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
        if (mode != GL_DIFFUSE && mode != GL_AMBIENT_AND_DIFFUSE)
          glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? &m.Specular.r : zero);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
        // GL rejects a shininess outside 0 to 128, so the power is clamped.
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.Power < 0 ? 0.0f : m.Power > 128 ? 128.0f : m.Power);
        stats_.glStateCalls += 5;
        appliedMaterial_ = m;
        appliedSpecular_ = rs[D3DRS_SPECULARENABLE];
        materialKnown_ = true;
      }
    }
  }

  // Lights are in world space: GL takes them through the modelview current when they are
  // given, so they are given under the view matrix alone.
  void LoadLights() {
    lightsLoadedOnce_ = true;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&state_.view._11);
    // The matrix was loaded past the cache. ApplyTransforms, which DoDraw runs next, must
    // therefore load the real modelview again.
    modelviewKnown_ = false;
    stats_.glStateCalls += 2;
    int slot = 0;
    for (const auto& [index, l] : state_.lights) {
      // Enabled lights are packed into GL's eight slots in the order of the container, so a
      // Direct3D index need not equal its slot. Disabled lights use no slot, and enabled ones
      // beyond the eighth are left out.
      if (!l.enabled || slot >= 8) continue;
      GLenum light = static_cast<GLenum>(GL_LIGHT0 + slot);
      SetCap(kLight0 + slot, true);
      const D3DLIGHT9& d = l.light;
      const GLfloat zero[4] = {0, 0, 0, 0};
      glLightfv(light, GL_AMBIENT, &d.Ambient.r);
      glLightfv(light, GL_DIFFUSE, &d.Diffuse.r);
      glLightfv(light, GL_SPECULAR, state_.renderState[D3DRS_SPECULARENABLE] ? &d.Specular.r : zero);
      if (d.Type == D3DLIGHT_DIRECTIONAL) {
        // Direct3D gives the direction in which the light travels, GL wants the direction towards
        // the light, hence the signs. The zero w marks it as directional, so a light shining along
        // (0, -1, 0) becomes (0, 1, 0, 0).
        GLfloat pos[4] = {-d.Direction.x, -d.Direction.y, -d.Direction.z, 0.0f};
        glLightfv(light, GL_POSITION, pos);
        // The slot may have held a spot light before; a cutoff of 180 turns the cone off.
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
        glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
        glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
      } else {
        GLfloat pos[4] = {d.Position.x, d.Position.y, d.Position.z, 1.0f};
        glLightfv(light, GL_POSITION, pos);
        glLightf(light, GL_CONSTANT_ATTENUATION, d.Attenuation0);
        glLightf(light, GL_LINEAR_ATTENUATION, d.Attenuation1);
        glLightf(light, GL_QUADRATIC_ATTENUATION, d.Attenuation2);
        if (d.Type == D3DLIGHT_SPOT) {
          glLightfv(light, GL_SPOT_DIRECTION, &d.Direction.x);
          // Phi is the full cone angle in radians and GL's cutoff is half of it in degrees: 1.5708
          // * 0.5 * 57.29578 = 45.
          glLightf(light, GL_SPOT_CUTOFF, d.Phi * 0.5f * 57.29578f);
          glLightf(light, GL_SPOT_EXPONENT, d.Falloff < 0 ? 0.0f : d.Falloff > 128 ? 128.0f : d.Falloff);
        } else {
          glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        }
      }
      stats_.glStateCalls += 9;
      ++slot;
    }
    // Slots left over from an earlier, longer list of lights must go dark.
    for (; slot < 8; ++slot) SetCap(kLight0 + slot, false);
  }

  void ApplyStages(const VertexLayout& layout) {
    // Uploads of textures written since they were last used (another thread may have written).
    bool stagesDirty =
        (dirty_ & (kDirtyStages | kDirtyTextures | kDirtySamplers | kDirtyVertexInput | kDirtyTransforms)) != 0;
    // Counts the stages before the first disabled one. If stage 1 is disabled, `active` is 1 even
    // when stage 2 still has an operation set.
    int active = 0;
    for (; active < kUnits; ++active)
      if (state_.stageState[active][D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    for (int unit = 0; unit < active; ++unit) {
      Texture* t = state_.textures[unit];
      if (t != nullptr && (t->glName == 0 || t->HasDirtyLevels())) {
        // Uploading binds the texture on this unit, and stagesDirty then makes the loop below look
        // at the bindings again.
        ActiveUnit(unit);
        UploadTexture(t);
        stagesDirty = true;
      }
    }
    // This test has to follow the uploads: a texture's content can change while no stage state
    // does.
    if (!stagesDirty) return;
    float factor[4];
    ColorToFloats(state_.renderState[D3DRS_TEXTUREFACTOR], factor);
    for (int unit = 0; unit < kUnits; ++unit) {
      UnitState& u = units_[unit];
      if (unit >= active) {
        // A disabled stage ends the cascade: every later unit is off, whatever it holds.
        if (u.enabled2D != 0 || u.genMode != 0) {
          ActiveUnit(unit);
          if (u.enabled2D != 0) {
            glDisable(GL_TEXTURE_2D);
            u.enabled2D = 0;
            ++stats_.glStateCalls;
          }
          // Generation is switched off too, as it would otherwise still be on when the unit is
          // used again with coordinates from an array.
          SetTexGen(unit, 0);
        }
        continue;
      }
      ActiveUnit(unit);
      const DWORD* ts = state_.stageState[unit];
      if (u.enabled2D != 1) {
        glEnable(GL_TEXTURE_2D);
        u.enabled2D = 1;
        ++stats_.glStateCalls;
      }
      Texture* t = state_.textures[unit];
      // A stage without a texture keeps its combiner running on opaque white.
      BindTexture(t != nullptr && t->glName != 0 ? t->glName : white_);
      // A texture that has no GL name is treated like a missing one, in step with the binding
      // above, so that the parameters go to the texture really bound.
      ApplySampler(unit, t != nullptr && t->glName != 0 ? t : nullptr);

      TexEnvState& e = u.env;
      if (!e.combineSet) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        e.combineSet = true;
        ++stats_.glStateCalls;
      }
      Combiner color = CombinerFor(ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], false);
      DWORD alphaOp = ts[D3DTSS_ALPHAOP];
      Combiner alpha =
          CombinerFor(alphaOp == D3DTOP_DISABLE ? 0 : alphaOp, ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], true);
      TexEnvi(e.modeRgb, GL_COMBINE_RGB, color.mode);
      TexEnvi(e.modeAlpha, GL_COMBINE_ALPHA, alpha.mode);
      // Sources beyond the count are not read by GL in that mode. They are not sent, and their
      // cache entries still match what GL holds.
      int nRgb = color.mode == GL_REPLACE ? 1 : color.mode == GL_INTERPOLATE ? 3 : 2;
      int nAlpha = alpha.mode == GL_REPLACE ? 1 : alpha.mode == GL_INTERPOLATE ? 3 : 2;
      static const GLenum kSrcRgb[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
      static const GLenum kOpRgb[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
      static const GLenum kSrcAlpha[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
      static const GLenum kOpAlpha[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
      for (int i = 0; i < nRgb; ++i) {
        TexEnvi(e.srcRgb[i], kSrcRgb[i], color.src[i].src);
        TexEnvi(e.opRgb[i], kOpRgb[i], color.src[i].operand);
      }
      for (int i = 0; i < nAlpha; ++i) {
        TexEnvi(e.srcAlpha[i], kSrcAlpha[i], alpha.src[i].src);
        TexEnvi(e.opAlpha[i], kOpAlpha[i], alpha.src[i].operand);
      }
      TexEnvf(e.scaleRgb, GL_RGB_SCALE, color.scale);
      TexEnvf(e.scaleAlpha, GL_ALPHA_SCALE, alpha.scale);
      // The texture factor is one value for all stages in Direct3D.
      if (std::memcmp(e.color, factor, sizeof(factor)) != 0) {
        std::memcpy(e.color, factor, sizeof(factor));
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        ++stats_.glStateCalls;
      }

      // Coordinate generation and the texture matrix.
      DWORD tci = ts[D3DTSS_TEXCOORDINDEX];
      // The upper half of the index state selects generated coordinates and the lower half the
      // coordinate set; 0 above means that the set from the vertex is used.
      DWORD gen = tci & 0xFFFF0000u;
      int genMode = gen == D3DTSS_TCI_CAMERASPACEPOSITION           ? 1
                    : gen == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR ? 2
                    : gen == D3DTSS_TCI_CAMERASPACENORMAL           ? 3
                                                                    : 0;
      SetTexGen(unit, genMode);
      DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS] & ~static_cast<DWORD>(D3DTTFF_PROJECTED);
      D3DMATRIX m = IdentityMatrix();
      if (flags != D3DTTFF_DISABLE) {
        m = state_.texture[unit];
        int set = static_cast<int>(tci & 0xFFFF);
        // Example: a scroll of 0.25 is stored in _31, which Direct3D multiplies by the implied 1.
        // In GL that third input is 0 and the fourth is 1, so the row moves down and s becomes u +
        // 0.25. Generated coordinates have a real third component and keep their rows.
        if (genMode == 0 && set < layout.texCount && layout.texSize[set] == 2) {
          // Two-component coordinates enter as (u, v, 1, 0) in Direct3D and (s, t, 0, 1) in GL.
          m._41 = m._31;
          m._42 = m._32;
          m._43 = m._33;
          m._44 = m._34;
        }
        // Direct3D does not divide by q unless asked to: keep q as it came in.
        m._14 = 0.0f;
        m._24 = 0.0f;
        m._34 = 0.0f;
        m._44 = 1.0f;
      }
      // The matrix is compared as finally adjusted, so two different Direct3D matrices that end up
      // equal cost no call.
      if (!u.matrixKnown || std::memcmp(u.matrix, &m, sizeof(u.matrix)) != 0) {
        u.matrixKnown = true;
        std::memcpy(u.matrix, &m, sizeof(u.matrix));
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(&m._11);
        stats_.glStateCalls += 2;
      }
    }
  }

  // Mode numbers are those listed at UnitState::genMode. The unit is made active here just when
  // something changes, so callers that go on using the unit must not count on this call to select
  // it.
  void SetTexGen(int unit, int mode) {
    UnitState& u = units_[unit];
    if (u.genMode == mode) return;
    ActiveUnit(unit);
    u.genMode = mode;
    if (mode == 0) {
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glDisable(GL_TEXTURE_GEN_R);
      glDisable(GL_TEXTURE_GEN_Q);
      stats_.glStateCalls += 4;
      return;
    }
    // GL's modelview holds Direct3D's world and view, so the generated position, reflection or
    // normal is in Direct3D's camera space.
    GLint glMode = mode == 1 ? GL_EYE_LINEAR : mode == 2 ? GL_REFLECTION_MAP : GL_NORMAL_MAP;
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, glMode);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, glMode);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, glMode);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    stats_.glStateCalls += 6;
    if (mode == 1) {
      // The reflection and normal modes have no q in GL, so just the eye position generates one.
      glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
      glEnable(GL_TEXTURE_GEN_Q);
    } else {
      glDisable(GL_TEXTURE_GEN_Q);  // q comes from the constant coordinate (1)
    }
    stats_.glStateCalls += 2;
  }

  // Turns a vertex array on or off. For coordinate arrays it acts on the client unit, so
  // ClientUnit must come first.
  void SetArray(int& cached, GLenum array, bool on) {
    int v = on ? 1 : 0;
    if (cached == v) return;
    cached = v;
    if (on)
      glEnableClientState(array);
    else
      glDisableClientState(array);
    ++stats_.glStateCalls;
  }

  void ApplyVertexPointers(const VertexLayout& layout, size_t base) {
    // A vertex array pointer keeps the buffer that was bound when it was set: with another
    // buffer behind the same offsets (the dynamic ring after a static pool) every pointer must be
    // set again.
    const GLuint buffer = state_.stream->data().glName;
    if (buffer != pointerBuffer_) {
      pointerBuffer_ = buffer;
      // A null pointer is also the valid offset 0, so the null alone would not force a new call.
      // The stride of -1 does that, as no real stride matches it.
      vertexPointer_ = normalPointer_ = colorPointer_ = nullptr;
      vertexStride_ = normalStride_ = colorStride_ = -1;
      for (UnitState& u : units_) {
        u.coordPointer = nullptr;
        u.coordStride = -1;
      }
    }
    BindArrayBuffer(buffer);
    GLsizei stride = static_cast<GLsizei>(state_.streamStride);
    // With a buffer bound GL reads a pointer argument as a byte offset. With a base of 64 and a
    // normal at 12 the value is 76.
    auto at = [base](int offset) { return reinterpret_cast<const void*>(base + static_cast<size_t>(offset)); };
    SetArray(vertexArray_, GL_VERTEX_ARRAY, true);
    if (vertexPointer_ != at(0) || vertexStride_ != stride) {
      vertexPointer_ = at(0);
      vertexStride_ = stride;
      glVertexPointer(3, GL_FLOAT, stride, at(0));  // rhw (always 1) is not used
      ++stats_.glStateCalls;
    }
    if (layout.normal >= 0) {
      SetArray(normalArray_, GL_NORMAL_ARRAY, true);
      if (normalPointer_ != at(layout.normal) || normalStride_ != stride) {
        normalPointer_ = at(layout.normal);
        normalStride_ = stride;
        glNormalPointer(GL_FLOAT, stride, at(layout.normal));
        ++stats_.glStateCalls;
      }
    } else {
      SetArray(normalArray_, GL_NORMAL_ARRAY, false);
      // Direct3D lights a vertex without a normal with the ambient term only.
      if (!currentNormalZero_) {
        glNormal3f(0.0f, 0.0f, 0.0f);
        currentNormalZero_ = true;
        ++stats_.glStateCalls;
      }
    }
    // A draw with a normal array leaves GL's current normal undefined, so a later draw without one
    // must set it to zero again.
    if (layout.normal >= 0) currentNormalZero_ = false;
    if (layout.diffuse >= 0) {
      SetArray(colorArray_, GL_COLOR_ARRAY, true);
      if (colorPointer_ != at(layout.diffuse) || colorStride_ != stride) {
        colorPointer_ = at(layout.diffuse);
        colorStride_ = stride;
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at(layout.diffuse));  // D3DCOLOR is B, G, R, A in memory
        ++stats_.glStateCalls;
      }
    } else {
      SetArray(colorArray_, GL_COLOR_ARRAY, false);
      if (!currentColorWhite_) {
        // A vertex without a diffuse colour counts as opaque white in Direct3D.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        currentColorWhite_ = true;
        ++stats_.glStateCalls;
      }
    }
    int active = 0;
    for (; active < kUnits; ++active)
      if (state_.stageState[active][D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    for (int unit = 0; unit < kUnits; ++unit) {
      UnitState& u = units_[unit];
      DWORD tci = state_.stageState[unit][D3DTSS_TEXCOORDINDEX];
      int set = static_cast<int>(tci & 0xFFFF);
      // Several stages may name the same coordinate set, and each unit then points at the same
      // bytes. A set number beyond the vertex's sets reads no array.
      bool fromArray = unit < active && (tci & 0xFFFF0000u) == 0 && set < layout.texCount;
      if (fromArray) {
        ClientUnit(unit);
        SetArray(u.coordArray, GL_TEXTURE_COORD_ARRAY, true);
        const void* p = at(layout.texOffset[set]);
        if (u.coordPointer != p || u.coordStride != stride || u.coordSize != layout.texSize[set]) {
          u.coordPointer = p;
          u.coordStride = stride;
          u.coordSize = layout.texSize[set];
          glTexCoordPointer(layout.texSize[set], GL_FLOAT, stride, p);
          ++stats_.glStateCalls;
        }
      } else if (u.coordArray != 0) {
        ClientUnit(unit);
        SetArray(u.coordArray, GL_TEXTURE_COORD_ARRAY, false);
      }
      if (!fromArray && unit < active) {
        // No such coordinate set (or generated coordinates, whose q is 1).
        const GLfloat c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (std::memcmp(u.constCoord, c, sizeof(c)) != 0) {
          std::memcpy(u.constCoord, c, sizeof(c));
          gl_.MultiTexCoord4f(static_cast<GLenum>(GL_TEXTURE0 + unit), 0.0f, 0.0f, 0.0f, 1.0f);
          ++stats_.glStateCalls;
        }
      }
    }
  }

  Window* window_;
  // Owned by the device and deleted last in its destructor; the window above belongs to someone
  // else and has to outlive the device.
  SDL_GLContext context_;
  GLFunctions gl_;
  std::thread::id mainThread_;
  bool vsync_ = false;
  bool pace_ = true;
  bool mappedUploads_ = true;
  int64_t nextFrame_ = 0;
  PresentClock clock_ = nullptr;
  PresentSleep sleep_ = nullptr;
  void* clockUser_ = nullptr;

  GLuint fbo_ = 0, colorRb_ = 0, depthRb_ = 0, white_ = 0;
  GLuint samplers_[kUnits] = {};
  DWORD samplerCache_[kUnits][5] = {};
  GLuint samplerApplied_[kUnits] = {};
  DWORD whiteSampler_[D3DSAMP_STATE_COUNT] = {};

  UnitState units_[kUnits];
  // Starts at 0, which would read as "off"; InvalidateCache, called at the end of InitGL, changes
  // the entries to unknown before the first draw.
  int caps_[kCapCount] = {};
  int activeUnit_ = -1, clientUnit_ = -1;
  GLint blendSrc_ = -1, blendDst_ = -1, blendEq_ = -1, alphaFunc_ = -1, depthFunc_ = -1, cullFace_ = -1;
  float alphaRef_ = -1.0f;
  int depthMask_ = -1;
  int colorMask_ = 0xF;
  GLint colorMaterial_ = -1;
  bool materialKnown_ = false;
  D3DMATERIAL9 appliedMaterial_{};
  DWORD appliedSpecular_ = 0;
  bool modelviewKnown_ = false, projectionKnown_ = false;
  GLfloat modelview_[16] = {}, projection_[16] = {};
  bool lightsStale_ = true, lightsLoadedOnce_ = false;
  bool ambientKnown_ = false;
  DWORD ambient_ = 0;
  bool viewportKnown_ = false;
  D3DVIEWPORT9 appliedViewport_{};
  GLuint arrayBuffer_ = 0xFFFFFFFFu, elementBuffer_ = 0xFFFFFFFFu;
  GLuint pointerBuffer_ = 0xFFFFFFFFu;  // the array buffer the cached pointers were set with
  const void* vertexPointer_ = nullptr;
  const void* normalPointer_ = nullptr;
  const void* colorPointer_ = nullptr;
  GLsizei vertexStride_ = -1, normalStride_ = -1, colorStride_ = -1;
  int vertexArray_ = -1, normalArray_ = -1, colorArray_ = -1;
  bool currentColorWhite_ = false, currentNormalZero_ = false;
};

// ---------------------------------------------------------------------------------------------

D3DDISPLAYMODE GLDirect3D::Desktop() const {
  SDL_DisplayMode m{};
  // Without video, or when SDL cannot tell, a plain 1024x768 mode at 60 Hz is reported, so callers
  // get a usable size. A refresh rate that SDL reports as 0 is unknown and also becomes 60.
  if (!videoOk_ || SDL_GetDesktopDisplayMode(0, &m) != 0) return {1024, 768, 60, D3DFMT_X8R8G8B8};
  return {static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate > 0 ? m.refresh_rate : 60),
          D3DFMT_X8R8G8B8};
}

D3DCAPS9 GLDirect3D::Caps() const {
  D3DCAPS9 caps = Direct3DBase::Caps();
  GLint units = 0, size = 0;
  // GL can be asked just while a context is current. Before a device exists the base class's
  // figures stand, so the answer may differ before and after CreateDevice.
  if (SDL_GL_GetCurrentContext() != nullptr) {
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // The cap of 8 matches the eight texture coordinate sets that a vertex layout can describe,
    // even if GL offers more units.
    if (units > 0)
      caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = static_cast<DWORD>(units < 8 ? units : 8);
    if (size > 0) caps.MaxTextureWidth = caps.MaxTextureHeight = static_cast<DWORD>(size < 16384 ? size : 16384);
  }
  return caps;
}

HRESULT GLDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
  // The result is nulled before the other checks, so a caller finds null after any later failure.
  if (device == nullptr) return D3DERR_INVALIDCALL;
  *device = nullptr;
  if (adapter != 0 || type != D3DDEVTYPE_HAL || params == nullptr || window == nullptr) return D3DERR_INVALIDCALL;
  if ((behaviour & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                    D3DCREATE_MIXED_VERTEXPROCESSING)) == 0)
    return D3DERR_INVALIDCALL;
  UINT w = params->BackBufferWidth, h = params->BackBufferHeight;
  // A missing size is taken from the window's client area, which is allowed for windowed mode
  // alone. If either dimension is 0, both are replaced.
  if (w == 0 || h == 0) {
    if (!params->Windowed) return D3DERR_INVALIDCALL;
    int ww = 0, wh = 0;
    window->GetClientSize(&ww, &wh);
    if (ww <= 0 || wh <= 0) return D3DERR_INVALIDCALL;
    w = static_cast<UINT>(ww);
    h = static_cast<UINT>(wh);
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(window->sdl());
  if (ctx == nullptr) {
    std::fprintf(stderr, "d3d9: no OpenGL context: %s\n", SDL_GetError());
    return D3DERR_NOTAVAILABLE;
  }
  SDL_GL_MakeCurrent(window->sdl(), ctx);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  // Reads one digit on each side of the dot: a string starting with "2.1" gives 2 and 1, and the
  // test below compares 21. A string that does not start with a digit stays at 0 and is refused.
  if (version != nullptr && version[0] >= '0' && version[0] <= '9') {
    major = version[0] - '0';
    if (version[1] == '.' && version[2] >= '0' && version[2] <= '9') minor = version[2] - '0';
  }
  GLFunctions gl;
  // The entry points are loaded only when the version suffices, because the test stops at its
  // first half otherwise. The context has no owner yet, so the failure path deletes it here.
  if (major * 10 + minor < 21 || !gl.Load()) {
    std::fprintf(stderr, "d3d9: OpenGL 2.1 with framebuffer objects is needed (have %s)\n", version ? version : "none");
    SDL_GL_DeleteContext(ctx);
    return D3DERR_NOTAVAILABLE;
  }
  // From here on the device owns the context. If it fails, releasing it also deletes the context,
  // and a separate delete would be a second one.
  GLDevice* dev = new GLDevice(this, *params, w, h, window, ctx, gl);
  if (!dev->ok()) {
    dev->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *device = dev;
  return D3D_OK;
}

}  // namespace

// Returns an object that the caller owns and must release, or null when SDL's video cannot start.
// On failure the object is released too, and its destructor then leaves SDL's video alone.
IDirect3D9* CreateGLDirect3D9() {
  GLDirect3D* d3d = new GLDirect3D();
  if (!d3d->videoOk()) {
    std::fprintf(stderr, "d3d9: SDL video unavailable: %s\n", SDL_GetError());
    d3d->Release();
    return nullptr;
  }
  return d3d;
}

}  // namespace qim::d3d9
