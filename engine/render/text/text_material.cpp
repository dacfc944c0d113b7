#include "engine/render/text/text_material.h"

#include <memory>

#include "engine/render/material.h"
#include "engine/render/text/glyph_page_texture.h"

namespace RZ {
namespace {
std::unique_ptr<CMaterial> g_textMaterial;
}

void CreateTextMaterial() {
  DestroyTextMaterial();
  g_textMaterial = std::make_unique<CMaterial>();
  g_textMaterial->m_ShadingType = kShadingText;
  g_textMaterial->m_Flags = kMaterialTwoSided | kMaterialAlphaTest;  // unlit, no depth test, no z-write
  g_textMaterial->m_AlphaRef = 8;
}

void DestroyTextMaterial() {
  if (g_textMaterial == nullptr) return;
  g_textMaterial->ReleaseTextures();
  g_textMaterial.reset();
}

void ApplyTextMaterial(CFontPageTexture* page, uint32_t colour) {
  // Texts drawn outside a started font system (tools, tests) get the material on first use.
  if (g_textMaterial == nullptr) CreateTextMaterial();
  g_textMaterial->SetBaseTexture(FontPageRecord(page));
  g_textMaterial->m_FactorColor = colour;
  g_textMaterial->Apply();
}

}  // namespace RZ

namespace RZ {

void EndTextMaterial() {
  if (g_textMaterial != nullptr) g_textMaterial->SetBaseTexture(nullptr);
}

}  // namespace RZ
