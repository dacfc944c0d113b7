// The OpenGL entry points beyond 1.1 that the GL backend uses, loaded from the current context.
#pragma once

#include <SDL_opengl.h>

namespace qim::d3d9 {

// Pointers start null and flags false, so nothing here may be called until Load has returned true.
// After that the required pointers are set, while an optional one may be called only if its flag
// is true. On some platforms the addresses hold only for the context that was current during the
// load.
struct GLFunctions {
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
  PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTexture = nullptr;
  PFNGLMULTITEXCOORD4FARBPROC MultiTexCoord4f = nullptr;
  PFNGLBLENDEQUATIONPROC BlendEquation = nullptr;
  PFNGLCOMPRESSEDTEXIMAGE2DPROC CompressedTexImage2D = nullptr;
  PFNGLDRAWRANGEELEMENTSPROC DrawRangeElements = nullptr;
  PFNGLGENBUFFERSPROC GenBuffers = nullptr;
  PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
  PFNGLBINDBUFFERPROC BindBuffer = nullptr;
  PFNGLBUFFERDATAPROC BufferData = nullptr;
  PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
  PFNGLMAPBUFFERRANGEPROC MapBufferRange = nullptr;                  // optional
  PFNGLDRAWELEMENTSBASEVERTEXPROC DrawElementsBaseVertex = nullptr;  // optional
  // Required although MapBufferRange is optional, so this pointer being set does not mean that
  // mapping is available.
  PFNGLUNMAPBUFFERPROC UnmapBuffer = nullptr;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
  // hasSamplers covers this pointer and the four after it as one group. Test the flag, since a
  // partly failed load can leave some of them non-null.
  PFNGLGENSAMPLERSPROC GenSamplers = nullptr;  // optional (sampler objects)
  PFNGLDELETESAMPLERSPROC DeleteSamplers = nullptr;
  PFNGLBINDSAMPLERPROC BindSampler = nullptr;
  PFNGLSAMPLERPARAMETERIPROC SamplerParameteri = nullptr;
  PFNGLSAMPLERPARAMETERFVPROC SamplerParameterfv = nullptr;

  bool hasSamplers = false;
  // No pointer stands behind this flag or the next: the extensions add formats and a component
  // order to existing calls.
  bool hasS3tc = false;
  bool hasBgraVertexArrays = false;
  bool hasMapBufferRange = false;
  bool hasBaseVertex = false;

  // Loads everything from the current context; false when a required entry point is missing.
  bool Load();
};

}  // namespace qim::d3d9
