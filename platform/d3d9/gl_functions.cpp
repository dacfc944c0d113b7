/*
 * Resolves OpenGL function pointers through SDL in two stages. Required names come first and share
 * one result, so a single null pointer ends the load with false before any feature flag is set.
 * Optional names and extension strings follow, and their outcomes go into flags that tell callers
 * which pointers and formats they may use. SDL answers for the current context, so one must be
 * current before the load.
 */
#include "platform/d3d9/gl_functions.h"

#include <SDL_video.h>

#include <cstdlib>
#include <cstring>

namespace qim::d3d9 {

namespace {

bool HasExtension(const char* name) { return SDL_GL_ExtensionSupported(name) == SDL_TRUE; }

template <class T>
bool LoadOne(T& fn, const char* name) {
  fn = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return fn != nullptr;
}

}  // namespace

bool GLFunctions::Load() {
  bool ok = true;
  // &= does not short-circuit, so the remaining required names are still looked up after a
  // failure.
  ok &= LoadOne(ActiveTexture, "glActiveTexture");
  ok &= LoadOne(ClientActiveTexture, "glClientActiveTexture");
  ok &= LoadOne(MultiTexCoord4f, "glMultiTexCoord4f");
  ok &= LoadOne(BlendEquation, "glBlendEquation");
  ok &= LoadOne(CompressedTexImage2D, "glCompressedTexImage2D");
  ok &= LoadOne(DrawRangeElements, "glDrawRangeElements");
  ok &= LoadOne(GenBuffers, "glGenBuffers");
  ok &= LoadOne(DeleteBuffers, "glDeleteBuffers");
  ok &= LoadOne(BindBuffer, "glBindBuffer");
  ok &= LoadOne(BufferData, "glBufferData");
  ok &= LoadOne(BufferSubData, "glBufferSubData");
  ok &= LoadOne(UnmapBuffer, "glUnmapBuffer");
  ok &= LoadOne(GenFramebuffers, "glGenFramebuffers");
  ok &= LoadOne(DeleteFramebuffers, "glDeleteFramebuffers");
  ok &= LoadOne(BindFramebuffer, "glBindFramebuffer");
  ok &= LoadOne(FramebufferRenderbuffer, "glFramebufferRenderbuffer");
  ok &= LoadOne(CheckFramebufferStatus, "glCheckFramebufferStatus");
  ok &= LoadOne(GenRenderbuffers, "glGenRenderbuffers");
  ok &= LoadOne(DeleteRenderbuffers, "glDeleteRenderbuffers");
  ok &= LoadOne(BindRenderbuffer, "glBindRenderbuffer");
  ok &= LoadOne(RenderbufferStorage, "glRenderbufferStorage");
  ok &= LoadOne(BlitFramebuffer, "glBlitFramebuffer");
  if (!ok) return false;

  hasMapBufferRange = LoadOne(MapBufferRange, "glMapBufferRange");
  // QIM_GL_NO_BASE_VERTEX=1 takes the path of GL 2.1 drivers, which lack base-vertex draws.
  const char* noBase = std::getenv("QIM_GL_NO_BASE_VERTEX");
  // With the variable set to 1, && skips the lookup and the pointer keeps its earlier value.
  hasBaseVertex = !(noBase != nullptr && std::strcmp(noBase, "1") == 0) &&
                  LoadOne(DrawElementsBaseVertex, "glDrawElementsBaseVertex");
  // The extension is checked first because some platforms return a non-null address for functions
  // the driver lacks. The chain stops at the first failure, so earlier pointers may be set while
  // the flag is false.
  hasSamplers = HasExtension("GL_ARB_sampler_objects") && LoadOne(GenSamplers, "glGenSamplers") &&
                LoadOne(DeleteSamplers, "glDeleteSamplers") && LoadOne(BindSampler, "glBindSampler") &&
                LoadOne(SamplerParameteri, "glSamplerParameteri") &&
                LoadOne(SamplerParameterfv, "glSamplerParameterfv");
  hasS3tc = HasExtension("GL_EXT_texture_compression_s3tc");
  hasBgraVertexArrays = HasExtension("GL_ARB_vertex_array_bgra") || HasExtension("GL_EXT_vertex_array_bgra");
  return true;
}

}  // namespace qim::d3d9
