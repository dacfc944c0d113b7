// Where each shading type reads its texture coordinates from, how stage 1 addresses its texture,
// and which stage-1 recipe a current projector replaces: checked per type against untouched
// markers, so a state a type must leave alone is seen as well as a state it must set.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/material.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shading_types.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_projector.h"
#include "tests/engine/render/device_fixture.h"

namespace {

// A value no coordinate or addressing state holds in these tests.
constexpr DWORD kMark = 77;
// The generated coordinate sources sit in the high word of the TEXCOORDINDEX state, while a plain
// 0 or 1 in the tables below picks a vertex coordinate set.
constexpr DWORD kPos = D3DTSS_TCI_CAMERASPACEPOSITION;
constexpr DWORD kRefl = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
constexpr DWORD kOff = D3DTTFF_DISABLE;
constexpr DWORD kC2 = D3DTTFF_COUNT2;
constexpr DWORD kC3 = D3DTTFF_COUNT3;
constexpr DWORD kWrap = D3DTADDRESS_WRAP;
constexpr DWORD kClamp = D3DTADDRESS_CLAMP;

constexpr uint8_t kPlain = RZ::kMaterialLighting | RZ::kMaterialZWrite | RZ::kMaterialDepthTest;
// The second-layer flag is the only difference from kPlain, so a type listed with both shows what
// that flag alone changes in stage 1.
constexpr uint8_t kMapped = kPlain | RZ::kMaterialSecondLayer;

// Gives each test a material with a base and a second texture, and a third texture kept for the
// projector, so that the texture bound to a stage tells which source won it.
class ReviewMaterialCoordsTest : public qimtest::DeviceSetUpTest {
 protected:
  void SetUp() override {
    DeviceSetUpTest::SetUp();
    base_ = RZ::GetTexture("base", D3DFMT_A8R8G8B8, 1, 1);
    second_ = RZ::GetTexture("second", D3DFMT_A8R8G8B8, 1, 1);
    picture_ = RZ::GetTexture("projected", D3DFMT_A8R8G8B8, 1, 1);
    material_.SetBaseTexture(base_);
    material_.SetSecondTexture(second_);
  }
  // The current projector is cleared before its reference is released, so the renderer is not left
  // pointing at it. The material then lets go of its textures before the fixture releases the
  // three records it fetched itself.
  void TearDown() override {
    RZ::SetCurrentProjector(nullptr);
    if (projector_ != nullptr) projector_->Release();
    material_.ReleaseTextures();
    for (auto* r : {base_, second_, picture_}) RZ::ReleaseTexture(r);
    DeviceSetUpTest::TearDown();
  }

  // Puts the marker in the stage 0 and 1 states and the sampler 1 addressing the tests read back.
  // Writing through the cached setters tells the cache about the marker too, so a later request
  // for the real value is seen as a change. Anything still 77 after Apply was left alone.
  void Mark() {
    for (DWORD s = 0; s < 2; ++s) {
      RZ::SetTextureStageStateCached(s, D3DTSS_TEXCOORDINDEX, kMark);
      RZ::SetTextureStageStateCached(s, D3DTSS_TEXTURETRANSFORMFLAGS, kMark);
      RZ::SetTextureStageStateCached(s, D3DTSS_ALPHAOP, kMark);
      RZ::SetTextureStageStateCached(s, D3DTSS_COLOROP, kMark);
    }
    RZ::SetSamplerStateCached(1, D3DSAMP_ADDRESSU, kMark);
    RZ::SetSamplerStateCached(1, D3DSAMP_ADDRESSV, kMark);
    // Unbinding stage 1 means that a texture found there afterwards was bound by Apply, not by an
    // earlier case.
    RZ::SetStageTexture(1, nullptr);
  }

  // Runs one case from a known start. Marking comes directly before Apply, so values set by the
  // previous case cannot pass for this one's.
  void ApplyType(int type, uint8_t flags) {
    material_.m_ShadingType = static_cast<uint8_t>(type);
    material_.m_Flags = flags;
    material_.m_AlphaRef = 2;
    Mark();
    material_.Apply();
  }

  // Returns null if creation fails, so the caller must assert on the result. The pointer is kept
  // in projector_ for TearDown to release; call this once per test, since a second call would
  // overwrite the only copy of the first pointer.
  RZ::CTextureProjector* MakeProjector() {
    projector_ = RZ::CTextureProjector::Create();
    if (projector_ != nullptr) projector_->SetTexture(picture_);
    return projector_;
  }

  RZ::CMaterial material_;
  RZ::CTextureRecord* base_ = nullptr;
  RZ::CTextureRecord* second_ = nullptr;
  RZ::CTextureRecord* picture_ = nullptr;
  RZ::CTextureProjector* projector_ = nullptr;
};

// Types 21 and 22 are absent because they use more stages than Mark covers; the water test below
// handles them.
TEST_F(ReviewMaterialCoordsTest, EachTypeReadsItsCoordinatesWhereItsRecipeSays) {
  struct Row {
    int type;
    uint8_t flags;
    // kMark in any column means the type must not touch that state. Type 3, for instance, leaves
    // all of stage 1 marked with kPlain, but with kMapped reads set 1 with no transform and clamps
    // both directions.
    DWORD tc0, ttff0;  // stage 0 coordinate source and transform flags
    DWORD tc1, ttff1;  // stage 1
    // The two directions are separate: type 38 clamps both without wrap flags, wraps only u with
    // kMaterialWrapU, and wraps both when kMaterialWrapV is added.
    DWORD u1, v1;      // sampler 1 addressing
  } rows[] = {
      {0, kPlain, kMark, kMark, kMark, kMark, kMark, kMark},
      {1, kPlain, kMark, kMark, kMark, kMark, kMark, kMark},
      {2, kPlain, kMark, kMark, kMark, kMark, kMark, kMark},
      {3, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {3, kMapped, 0, kOff, 1, kOff, kClamp, kClamp},
      {4, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {4, kMapped, 0, kOff, 1, kOff, kClamp, kClamp},
      {5, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {5, kMapped, 0, kOff, 1, kOff, kClamp, kClamp},
      {6, kMapped, 0, kOff, kMark, kMark, kMark, kMark},
      {7, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {8, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {9, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {10, kPlain, 0, kOff, 1, kOff, kMark, kMark},
      {11, kPlain, 0, kOff, 0, kOff, kMark, kMark},
      {12, kPlain, 0, kOff, 0, kOff, kMark, kMark},
      {13, kPlain, 0, kOff, 1, kOff, kMark, kMark},
      {14, kPlain, kMark, kMark, kMark, kMark, kMark, kMark},
      {15, kPlain, kPos, kC2, kMark, kMark, kMark, kMark},
      {16, kPlain, kRefl, kC3, kMark, kMark, kMark, kMark},
      {17, kPlain, kRefl, kC3, 0, kOff, kWrap, kWrap},
      {18, kPlain, kRefl, kC3, kMark, kMark, kMark, kMark},
      {19, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {20, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {23, kPlain, kMark, kMark, kMark, kMark, kMark, kMark},
      {24, kPlain, kMark, kMark, kMark, kMark, kMark, kMark},
      {25, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {26, kMapped, 0, kOff, kMark, kMark, kMark, kMark},
      {27, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {28, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {29, kPlain, 0, kOff, 0, kOff, kMark, kMark},
      {30, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {31, kPlain, 0, kOff, 1, kOff, kClamp, kClamp},
      {32, kPlain, 0, kOff, 1, kOff, kMark, kMark},
      {33, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {34, kPlain, 0, kOff, 0, kOff, kMark, kMark},
      {35, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {36, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {37, kPlain, 0, kOff, 1, kOff, kClamp, kClamp},
      {38, kPlain, 0, kOff, 0, kOff, kClamp, kClamp},
      {38, kPlain | RZ::kMaterialWrapU, 0, kOff, 0, kOff, kWrap, kClamp},
      {38, kPlain | RZ::kMaterialWrapU | RZ::kMaterialWrapV, 0, kOff, 0, kOff, kWrap, kWrap},
      {39, kPlain, 0, kOff, 1, kOff, kClamp, kClamp},
      {40, kPlain, kMark, kMark, kMark, kMark, kMark, kMark},
      {41, kPlain, 0, kOff, 1, kOff, kMark, kMark},
      {42, kPlain, 0, kOff, 1, kOff, kMark, kMark},
      {43, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {44, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {45, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {46, kPlain, 0, kOff, kMark, kMark, kMark, kMark},
      {47, kPlain, kMark, kMark, kMark, kMark, kMark, kMark},
  };
  for (const Row& r : rows) {
    ApplyType(r.type, r.flags);
    // The flags are part of the label because some types appear in more than one row.
    const std::string where = "type " + std::to_string(r.type) + " flags " + std::to_string(r.flags);
    EXPECT_EQ(Stage(0, D3DTSS_TEXCOORDINDEX), r.tc0) << where;
    EXPECT_EQ(Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS), r.ttff0) << where;
    EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), r.tc1) << where;
    EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), r.ttff1) << where;
    EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), r.u1) << where;
    EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSV), r.v1) << where;
  }
}

// The projector stays current for all rows, and each is applied with kMapped, so the second
// texture competes for stage 1. Types with the recipe must show the projector's picture there, the
// others the second texture.
TEST_F(ReviewMaterialCoordsTest, ACurrentProjectorTakesStageOneOnlyForTheTypesThatHaveTheRecipe) {
  ASSERT_NE(MakeProjector(), nullptr);
  RZ::SetCurrentProjector(projector_);
  struct Row {
    int type;
    bool projected;  // stage 1 is the projector's, else the type's own recipe
    DWORD alphaOp1;
    // Still marked where the alpha operation is disabled or untouched, since the argument is then
    // not set either.
    DWORD alphaArg1;
  } rows[] = {
      {3, true, D3DTOP_DISABLE, kMark},
      {5, true, D3DTOP_SELECTARG1, D3DTA_CURRENT},
      {16, true, D3DTOP_SELECTARG1, D3DTA_CURRENT},
      {26, true, D3DTOP_MODULATE, D3DTA_CURRENT},
      // No projector recipe: the light map stays the light map.
      {4, false, D3DTOP_DISABLE, kMark},
      {39, false, kMark, kMark},
  };
  for (const Row& r : rows) {
    // Mark does not cover this argument, so it is marked here for each row; otherwise the
    // D3DTA_CURRENT set for type 5 would still be there when a later row is checked.
    RZ::SetTextureStageStateCached(1, D3DTSS_ALPHAARG1, kMark);
    ApplyType(r.type, kMapped);
    const std::string where = "type " + std::to_string(r.type);
    if (r.projected) {
      EXPECT_EQ(BoundTexture(1), picture_->m_Texture) << where;
      EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), kPos) << where;
      EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), kC2) << where;
      EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), kClamp) << where;
      // A disabled colour operation ends the stage cascade, so nothing after the projector's stage
      // contributes to the pixel.
      EXPECT_EQ(Stage(2, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE)) << where;
    } else {
      EXPECT_EQ(BoundTexture(1), second_->m_Texture) << where;
      EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), 1u) << where;
    }
    EXPECT_EQ(Stage(1, D3DTSS_ALPHAOP), r.alphaOp1) << where;
    EXPECT_EQ(Stage(1, D3DTSS_ALPHAARG1), r.alphaArg1) << where;
  }
  // Type 26 over a projector still fades by the second colour.
  material_.m_SecondColor = 0x40000000u;
  // The projector is still current here. The row above expects type 26 to modulate alpha in stage
  // 1, so with the texture factor as second argument an alpha of 0x40 scales the current alpha by
  // 64 / 255, about a quarter.
  ApplyType(26, kPlain);
  EXPECT_EQ(Stage(1, D3DTSS_ALPHAARG2), D3DTA_TFACTOR);
  EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR), 0x40000000u);
}

TEST_F(ReviewMaterialCoordsTest, WaterStagesReadCameraPositionsThenTheBaseAndSecondSets) {
  for (int type : {21, 22}) {
    // Four stages are marked by hand because Mark stops at stage 1. This happens again for each
    // type, so what type 21 set cannot satisfy the checks for type 22.
    for (DWORD s = 0; s < 4; ++s) {
      RZ::SetTextureStageStateCached(s, D3DTSS_TEXCOORDINDEX, kMark);
      RZ::SetTextureStageStateCached(s, D3DTSS_TEXTURETRANSFORMFLAGS, kMark);
    }
    material_.m_ShadingType = static_cast<uint8_t>(type);
    material_.Apply();
    const std::string where = "type " + std::to_string(type);
    EXPECT_EQ(Stage(0, D3DTSS_TEXCOORDINDEX), kPos) << where;
    EXPECT_EQ(Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS), kC2) << where;
    EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), kPos) << where;
    EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), kC2) << where;
    EXPECT_EQ(Stage(2, D3DTSS_TEXCOORDINDEX), 0u) << where;
    EXPECT_EQ(Stage(2, D3DTSS_TEXTURETRANSFORMFLAGS), kOff) << where;
    // Only type 22 goes on to stage 3, reading set 1 without a transform; for type 21 the marker
    // must survive.
    EXPECT_EQ(Stage(3, D3DTSS_TEXCOORDINDEX), type == 22 ? 1u : kMark) << where;
    EXPECT_EQ(Stage(3, D3DTSS_TEXTURETRANSFORMFLAGS), type == 22 ? kOff : kMark) << where;
    // Stage 4 is expected to be disabled for both types, although type 21 leaves the stage 3
    // coordinates alone.
    EXPECT_EQ(Stage(4, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE)) << where;
    EXPECT_EQ(Stage(4, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE)) << where;
    // The base texture is bound twice: stage 1 samples it by camera-space position, stage 2 by the
    // vertex's own set 0.
    EXPECT_EQ(BoundTexture(1), base_->m_Texture) << where;
    EXPECT_EQ(BoundTexture(2), base_->m_Texture) << where;
    // Camera-space positions run well outside 0 to 1, so the texture has to repeat; clamping would
    // smear its edge texels.
    EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), kWrap) << where;
    EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSV), kWrap) << where;
  }
}

}  // namespace
