/*
 * Applies one material after another to a device that records its calls, then reads the resulting
 * states, bindings and transforms back from it. The table-driven tests first write marker values
 * through the cached setters, so a state that Apply leaves alone is told apart from one it sets.
 * The renderer's caches, default cull mode, material lock, current projector and water record are
 * global, so tests that change the cull mode, lock or projector put it back. Further tests follow
 * texture reference counts, type changes caused by thumbnail textures, scrolling materials and the
 * refilling of the caches after a device reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shading_types.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_projector.h"
#include "engine/render/texture_record.h"
#include "engine/render/water.h"
#include "tests/engine/render/device_fixture.h"

namespace {

using qim::d3d9::CallKind;

// A value no state holds in these tests: a state left at it was not touched by Apply.
constexpr DWORD kUntouched = 77;

// Fixture with one material that holds a base and a second texture. The third record, other_, is
// never given to the material by SetUp: it is the binding that stands for "not touched". CheckType
// runs the whole cycle of marking, applying and comparing for one shading type.
class MaterialTest : public qimtest::DeviceSetUpTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the texture lookups and the material setters below work
    // on the renderer it has prepared.
    DeviceSetUpTest::SetUp();
    base_ = RZ::GetTexture("base", D3DFMT_A8R8G8B8, 1, 1);
    second_ = RZ::GetTexture("second", D3DFMT_A8R8G8B8, 1, 1);
    other_ = RZ::GetTexture("other", D3DFMT_A8R8G8B8, 1, 1);
    material_.SetBaseTexture(base_);
    material_.SetSecondTexture(second_);
  }
  void TearDown() override {
    // SetBaseTexture and SetSecondTexture take references of their own, apart from those
    // GetTexture gave the test. The material's are dropped first, then the test's one per record,
    // and only then does the base fixture tear down.
    material_.ReleaseTextures();
    for (auto* r : {base_, second_, other_}) RZ::ReleaseTexture(r);
    DeviceSetUpTest::TearDown();
  }

  // Every state a type may set, at the untouched value on the device and in the caches.
  void Baseline() {
    // Three stages are enough for the tables, which describe stages 0 to 2. The markers go through
    // the cached setters so that cache and device agree; if only the device were written, a later
    // set equal to the old cached value would be dropped and the state would look untouched.
    for (DWORD s = 0; s < 3; ++s) {
      for (auto t :
           {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2})
        RZ::SetTextureStageStateCached(s, t, kUntouched);
      // Binding a real texture, not null, lets a type that clears a stage be told from a type that
      // leaves the stage as it was.
      RZ::SetStageTexture(s, other_->m_Texture);
    }
    for (auto r : {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP})
      RZ::SetRenderStateCached(r, kUntouched);
    // The marker writes are themselves recorded, so they are dropped before Apply runs.
    ClearCalls();
  }

  // Turns a table's one-letter argument into the Direct3D value. The lookup uses at(), so an
  // unknown letter throws and fails the test instead of comparing against a default.
  static DWORD Arg(const std::string& a) {
    static const std::map<std::string, DWORD> args = {
        {"T", D3DTA_TEXTURE}, {"D", D3DTA_DIFFUSE}, {"C", D3DTA_CURRENT}, {"F", D3DTA_TFACTOR}};
    return args.at(a);
  }
  // The same for blend factors, again throwing on an unknown name.
  static DWORD Blend(const std::string& b) {
    static const std::map<std::string, DWORD> blends = {{"ZERO", D3DBLEND_ZERO},   {"ONE", D3DBLEND_ONE},
                                                        {"SC", D3DBLEND_SRCCOLOR}, {"ISC", D3DBLEND_INVSRCCOLOR},
                                                        {"SA", D3DBLEND_SRCALPHA}, {"ISA", D3DBLEND_INVSRCALPHA},
                                                        {"DC", D3DBLEND_DESTCOLOR}};
    return blends.at(b);
  }

  // Checks one stage's colour or alpha against "MOD,T,D", "SEL,T", "SEL2,F", "off" or untouched.
  void CheckOp(int type, DWORD stage, bool alpha, const std::string& want) {
    // The one check serves both halves of a stage: the flag picks either the colour or the alpha
    // triple of operation and arguments.
    const auto op = alpha ? D3DTSS_ALPHAOP : D3DTSS_COLOROP;
    const auto a1 = alpha ? D3DTSS_ALPHAARG1 : D3DTSS_COLORARG1;
    const auto a2 = alpha ? D3DTSS_ALPHAARG2 : D3DTSS_COLORARG2;
    // All three expectations start as the marker, so an operation that names one argument also
    // demands that the other was left alone. "SEL,T" expects SELECTARG1, the texture as argument
    // 1, and 77 still in argument 2.
    DWORD eop = kUntouched, e1 = kUntouched, e2 = kUntouched;
    std::vector<std::string> parts;
    std::stringstream ss(want);
    // Splits at commas. An empty text gives no parts, so the operation and both arguments are all
    // expected at the marker.
    for (std::string p; std::getline(ss, p, ',');) parts.push_back(p);
    if (!parts.empty()) {
      const std::string& o = parts[0];
      if (o == "off") {
        eop = D3DTOP_DISABLE;
      } else if (o == "SEL") {
        eop = D3DTOP_SELECTARG1;
        e1 = Arg(parts[1]);
      } else if (o == "SEL2") {
        eop = D3DTOP_SELECTARG2;
        e2 = Arg(parts[1]);
      } else {
        // Whatever is not "MOD" or "MOD2X" here is read as MODULATE4X, and these forms need both
        // arguments: "MOD2X,T,C" gives texture and current.
        eop = o == "MOD" ? D3DTOP_MODULATE : o == "MOD2X" ? D3DTOP_MODULATE2X : D3DTOP_MODULATE4X;
        e1 = Arg(parts[1]);
        e2 = Arg(parts[2]);
      }
    }
    const std::string where =
        "type " + std::to_string(type) + " stage " + std::to_string(stage) + (alpha ? " alpha" : " colour");
    EXPECT_EQ(Stage(stage, op), eop) << where;
    // A disabled stage does not use its arguments, so what they hold is left unchecked for "off".
    if (eop != D3DTOP_DISABLE) {
      EXPECT_EQ(Stage(stage, a1), e1) << where << " arg1";
      EXPECT_EQ(Stage(stage, a2), e2) << where << " arg2";
    }
  }

  // Maps a table's texture name to the pointer expected on the device. Names other than the three
  // listed mean the binding Baseline left, which is why a row without the key passes "-".
  IDirect3DBaseTexture9* TextureNamed(const std::string& name) {
    if (name == "base") return base_->m_Texture;
    if (name == "second") return second_->m_Texture;
    if (name == "null") return nullptr;
    return other_->m_Texture;  // "-": untouched
  }

  // want: space-separated key=value: c0 a0 c1 a1 c2 a2 blend tex0 tex1 op.
  void CheckType(int type, uint8_t flags, const std::string& want) {
    // The row overwrites both type and flags, and Baseline then marks the states again, so the
    // rows do not depend on their order.
    material_.m_ShadingType = static_cast<uint8_t>(type);
    material_.m_Flags = flags;
    Baseline();
    material_.Apply();
    std::map<std::string, std::string> e;
    std::stringstream ss(want);
    // Tokens are split at blanks and then at the first equals sign, so values may hold commas but
    // no spaces: "c1=MOD2X,T,C" gives key c1 and value MOD2X,T,C.
    for (std::string token; ss >> token;) e[token.substr(0, token.find('='))] = token.substr(token.find('=') + 1);
    for (DWORD s = 0; s < 3; ++s) {
      // Reading a missing key from the map yields an empty string, which CheckOp takes as
      // "untouched". A row therefore pins every stage it leaves out as well as those it lists.
      CheckOp(type, s, false, e["c" + std::to_string(s)]);
      CheckOp(type, s, true, e["a" + std::to_string(s)]);
    }
    const std::string where = "type " + std::to_string(type);
    // Three cases: no key means the blend switch must keep its marker, "none" means blending is
    // switched off without the source factor being written, and a pair such as "SA,ISA" means it
    // is on with source and destination factors in that order.
    if (e["blend"].empty()) {
      EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), kUntouched) << where;
    } else if (e["blend"] == "none") {
      EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 0u) << where;
      EXPECT_EQ(Render(D3DRS_SRCBLEND), kUntouched) << where;
    } else {
      const std::string b = e["blend"];
      EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 1u) << where;
      EXPECT_EQ(Render(D3DRS_SRCBLEND), Blend(b.substr(0, b.find(',')))) << where;
      EXPECT_EQ(Render(D3DRS_DESTBLEND), Blend(b.substr(b.find(',') + 1))) << where;
    }
    // The blend operation has a rule of its own: types below 43 get ADD even when their row is
    // empty, and from 43 on it stays untouched unless the row names it. So type 2 expects ADD,
    // type 47 expects 77 and type 46 expects REVSUBTRACT.
    DWORD op = type < 43 ? static_cast<DWORD>(D3DBLENDOP_ADD) : kUntouched;
    if (e["op"] == "ADD") op = D3DBLENDOP_ADD;
    if (e["op"] == "REVSUB") op = D3DBLENDOP_REVSUBTRACT;
    EXPECT_EQ(Render(D3DRS_BLENDOP), op) << where;
    // count() tells a missing key from a given one. Type 1 says tex0=null and must clear the
    // stage, while type 33 has no tex0 and must leave other_ bound.
    EXPECT_EQ(BoundTexture(0), TextureNamed(e.count("tex0") ? e["tex0"] : "-")) << where << " stage 0 texture";
    EXPECT_EQ(BoundTexture(1), TextureNamed(e.count("tex1") ? e["tex1"] : "-")) << where << " stage 1 texture";
  }

  RZ::CMaterial material_;
  // Each record carries one reference owned by the test, which TearDown gives back.
  RZ::CTextureRecord* base_ = nullptr;
  RZ::CTextureRecord* second_ = nullptr;
  RZ::CTextureRecord* other_ = nullptr;
};

// The same three flags a newly made material carries. Adding the second-layer flag makes types 3,
// 4 and 5 use the second texture as a light map in stage 1.
constexpr uint8_t kDefault = RZ::kMaterialLighting | RZ::kMaterialZWrite | RZ::kMaterialDepthTest;
constexpr uint8_t kLightMapped = kDefault | RZ::kMaterialSecondLayer;

// One row per type and flag set. Light-mapped type 3, for example, multiplies texture by diffuse
// in stage 0, multiplies that by the second texture and doubles it in stage 1, and ends the chain
// by disabling stage 2. Types 14, 21 and 22 are absent because they need more than three stages or
// other inputs, and have tests of their own; 47 and 200 show that a type without a recipe sets no
// stage.
TEST_F(MaterialTest, EveryShadingTypeSetsItsStages) {
  struct Row {
    int type;
    uint8_t flags;
    const char* want;
  } rows[] = {
      {0, kDefault, "tex0=null c0=MOD,D,F a0=off c1=off blend=none"},
      {1, kDefault, "tex0=null c0=SEL,D a0=SEL,D c1=off a1=off blend=SA,ISA"},
      {2, kDefault, ""},
      {3, kDefault, "tex0=base c0=MOD,T,D a0=off c1=off a1=off blend=none"},
      {3, kLightMapped, "tex0=base c0=MOD,T,D a0=off tex1=second c1=MOD2X,T,C a1=off c2=off a2=off blend=none"},
      {4, kDefault, "tex0=base c0=MOD,T,D a0=SEL,D c1=off a1=off blend=SA,ISA"},
      {4, kLightMapped, "tex0=base c0=MOD,T,D a0=SEL,D tex1=second c1=MOD2X,T,C a1=off c2=off a2=off blend=SA,ISA"},
      {5, kDefault, "tex0=base c0=MOD,T,D a0=SEL,T c1=off a1=off blend=SA,ISA"},
      {5, kLightMapped, "tex0=base c0=MOD,T,D a0=SEL,T tex1=second c1=MOD2X,T,C a1=SEL,C c2=off a2=off blend=SA,ISA"},
      {6, kDefault, "tex0=base c0=MOD,T,D a0=MOD,D,T c1=off a1=off blend=SA,ISA"},
      {7, kDefault, "tex0=base c0=MOD,T,D a0=MOD,D,T c1=off a1=off blend=SA,ONE"},
      {8, kDefault, "tex0=base c0=SEL,T a0=off c1=off a1=off blend=ZERO,SC"},
      {9, kDefault, "tex0=base c0=SEL,T a0=off c1=off a1=off blend=DC,SC"},
      {10, kDefault, "tex0=base c0=SEL,C a0=SEL,T tex1=second c1=SEL,T a1=SEL,C c2=off a2=off blend=ZERO,SC"},
      {11, kDefault, "tex0=base c0=SEL,T a0=SEL,T tex1=second c1=SEL,C a1=MOD,T,C c2=off a2=off blend=SA,ISA"},
      {12, kDefault, "tex0=base c0=MOD,T,D a0=SEL,D tex1=second c1=SEL,C a1=MOD,T,C c2=off a2=off blend=SA,ISA"},
      {13, kDefault, "tex0=base c0=SEL,T a0=SEL,T tex1=second c1=SEL,C a1=MOD,T,D c2=off a2=off blend=SA,ISA"},
      {15, kDefault, "tex0=base c0=SEL,T a0=SEL,T c1=off a1=off blend=SA,ISA"},
      {16, kDefault, "tex0=base c0=SEL,T a0=SEL,T c1=off a1=off blend=SA,ISA"},
      {17, kDefault, "tex0=base c0=SEL,T a0=SEL,T tex1=second c1=SEL,C a1=MOD,T,C c2=off a2=off blend=SA,ISA"},
      {18, kDefault, "tex0=base c0=SEL,T a0=SEL,T c1=SEL,C a1=MOD,C,F c2=off a2=off blend=SA,ISA"},
      {19, kDefault, "tex0=base c0=SEL,D a0=SEL,T c1=off a1=off blend=ZERO,SC"},
      {20, kDefault, "tex0=null c0=SEL,D a0=SEL,D c1=off a1=off blend=SC,ISC"},
      {23, kDefault, ""},
      {24, kDefault, ""},
      {25, kDefault, "tex0=base c0=SEL,T a0=off c1=off a1=off blend=ZERO,SC"},
      {26, kDefault, "tex0=base c0=MOD,T,D a0=SEL,T c1=SEL,C a1=MOD,C,F c2=off a2=off blend=SA,ISA"},
      {27, kDefault, "tex0=base c0=SEL,T a0=SEL,T c1=off a1=off blend=ZERO,ONE"},
      {28, kDefault, "tex0=base c0=SEL,D a0=MOD,T,D c1=off a1=off blend=SA,ISA"},
      {29, kDefault, "tex0=base c0=SEL,T a0=SEL,T c1=SEL,C a1=MOD,C,T c2=off a2=off blend=SA,ISA"},
      {30, kDefault, "tex0=base c0=MOD,T,D a0=MOD,T,D c1=off a1=off blend=SA,ISA"},
      {31, kDefault, "tex0=base c0=SEL,T a0=SEL,T tex1=second c1=SEL,C a1=MOD,C,T c2=off a2=off blend=SA,ISA"},
      {32, kDefault, "tex0=base c0=SEL,T a0=MOD,D,T tex1=second c1=MOD,C,T a1=MOD,C,T c2=off a2=off blend=SA,ISA"},
      {33, kDefault, "c0=SEL,D a0=SEL,D c1=off a1=off blend=ONE,ZERO"},
      {34, kDefault, "tex0=base c0=SEL,T a0=SEL,D tex1=second c1=SEL,C a1=MOD,T,C c2=off a2=off blend=SA,ISA"},
      {35, kDefault, "tex0=base c0=SEL2,F a0=MOD,F,T c1=off a1=off blend=SA,ISA"},
      {36, kDefault, "tex0=base c0=SEL,T a0=SEL,F c1=off a1=off blend=SA,ISA"},
      {37, kDefault, "tex0=base c0=MOD,T,D a0=MOD,D,T tex1=null c1=SEL,C a1=MOD,C,T c2=off a2=off blend=SA,ISA"},
      {38, kDefault, "tex0=base c0=MOD,T,D a0=SEL,D tex1=second c1=SEL,C a1=MOD,C,T c2=off a2=off blend=SA,ISA"},
      {39, kDefault, "tex0=base c0=MOD,T,D a0=off tex1=second c1=MOD,T,C c2=off a2=off blend=none"},
      {40, kDefault, ""},
      {41, kDefault, "tex0=base c0=SEL,T a0=SEL,T tex1=second c1=SEL,C a1=SEL,T c2=off a2=off blend=SA,ISA"},
      {42, kDefault, "tex0=base c0=MOD,T,D a0=SEL,T tex1=second c1=SEL,C a1=MOD,T,C c2=off a2=off blend=SA,ISA"},
      {43, kDefault, "tex0=base c0=MOD4X,T,D a0=MOD2X,D,T c1=off a1=off blend=SA,ISA op=ADD"},
      {44, kDefault, "tex0=base c0=MOD2X,T,D a0=off c1=off a1=off blend=ONE,ONE op=ADD"},
      {45, kDefault, "tex0=base c0=MOD4X,T,D a0=off c1=off a1=off blend=ONE,ISC op=ADD"},
      {46, kDefault, "tex0=base c0=MOD4X,T,D a0=off c1=off a1=off blend=ONE,ISC op=REVSUB"},
      {47, kDefault, ""},
      {200, kDefault, ""},
  };
  for (const Row& r : rows) CheckType(r.type, r.flags, r.want);
}

// The texture factor comes from a different field depending on the type: the factor colour for 0,
// 35 and 36, the second colour for 26, and for 18 the extra alpha placed over white, so 0x30
// becomes 0x30FFFFFF.
TEST_F(MaterialTest, TextureFactorsAndCoordinateSources) {
  material_.m_FactorColor = 0x80112233u;
  material_.m_SecondColor = 0x40445566u;
  material_.m_ExtraAlpha = 0x30;
  struct Row {
    int type;
    DWORD factor;
  } factors[] = {{0, 0x80112233u}, {35, 0x80112233u}, {36, 0x80112233u}, {26, 0x40445566u}, {18, 0x30FFFFFFu}};
  for (const Row& r : factors) {
    material_.m_ShadingType = static_cast<uint8_t>(r.type);
    material_.Apply();
    EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR), r.factor) << r.type;
  }
  material_.m_ShadingType = 15;
  material_.Apply();
  EXPECT_EQ(Stage(0, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACEPOSITION);
  EXPECT_EQ(Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT2));
  for (int type : {16, 17, 18}) {
    material_.m_ShadingType = static_cast<uint8_t>(type);
    // Cleared in every round so that the count below is this type's own: exactly one transform, on
    // texture stage 0, is expected for each reflection type.
    ClearCalls();
    material_.Apply();
    EXPECT_EQ(Stage(0, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR) << type;
    EXPECT_EQ(Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT3)) << type;
    ASSERT_EQ(Calls(CallKind::kSetTransform).size(), 1u) << type;
    EXPECT_EQ(Calls(CallKind::kSetTransform)[0].a, static_cast<uint32_t>(D3DTS_TEXTURE0));
  }
  // Type 18 ran last but leaves sampler 1 alone, so the value read here is still the one type 17
  // set.
  EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));  // type 17
  // Type 38 takes stage 1's addressing from the wrap bits.
  material_.m_ShadingType = 38;
  // With only the V bit set, U must clamp while V wraps, which shows that the two bits are read
  // separately.
  material_.m_Flags = kDefault | RZ::kMaterialWrapV;
  material_.Apply();
  EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_WRAP));
  // Light-mapped parts read the map at coordinate set 1, clamped.
  material_.m_ShadingType = 3;
  material_.m_Flags = kLightMapped;
  material_.Apply();
  EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), 1u);
  EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE));
  EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
}

// Type 14 reads m_AlphaRef as the number of stages in use. With 3, stage 0 selects its first
// argument, stages 1 and 2 each multiply the running colour by their texture, and stage 3 is
// disabled. It binds no textures, so whoever draws with it must have bound them before.
TEST_F(MaterialTest, ShadowReceiverUsesTheAlphaReferenceAsStageCount) {
  material_.m_ShadingType = 14;
  material_.m_AlphaRef = 3;
  Baseline();
  material_.Apply();
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_EQ(Stage(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
  for (DWORD s : {1u, 2u}) {
    EXPECT_EQ(Stage(s, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE)) << s;
    EXPECT_EQ(Stage(s, D3DTSS_COLORARG1), D3DTA_CURRENT) << s;
    EXPECT_EQ(Stage(s, D3DTSS_COLORARG2), D3DTA_TEXTURE) << s;
  }
  EXPECT_EQ(Stage(3, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(Stage(3, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(BoundTexture(0), other_->m_Texture);  // the caller's textures stay
  EXPECT_EQ(Render(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_SRCCOLOR));
  // As many stages as the device has: none to turn off, and no stage beyond the device's.
  material_.m_AlphaRef = 200;
  // A count of 200 must be cut to the device's stages: every recorded stage index has to stay
  // below 8.
  ClearCalls();
  material_.Apply();
  for (const auto& c : Calls(CallKind::kSetTextureStageState)) EXPECT_LT(c.a, 8u);
}

// Applies each type twice and looks only at the calls of the second time. This holds only if cache
// and device still agree after the first Apply and no recipe sets a cached state to two values in
// turn.
TEST_F(MaterialTest, RepeatedMaterialSendsNoStateTheSecondTime) {
  for (int type = 0; type <= 47; ++type) {
    material_.m_ShadingType = static_cast<uint8_t>(type);
    // Odd types get the light-map flag and even ones do not, so both flag sets take part in the
    // sweep. The alpha reference of 3 gives type 14 a three-stage chain.
    material_.m_Flags = type % 2 ? kLightMapped : kDefault;
    material_.m_AlphaRef = 3;
    material_.Apply();
    ClearCalls();
    material_.Apply();
    for (const auto& c : qim::d3d9::RecordedCalls(dev_)) {
      // Textures and transforms may be sent again, and so may stage states beyond the cached
      // stages, because those have no cached value to compare with. The water types reach that
      // range when they disable stage 4.
      const bool allowed = c.kind == CallKind::kSetTexture || c.kind == CallKind::kSetTransform ||
                           (c.kind == CallKind::kSetTextureStageState && c.a >= RZ::kCachedStages);
      EXPECT_TRUE(allowed) << "type " << type << ": " << qim::d3d9::Describe(c);
    }
  }
}

// Each row varies the flags that all types share. Two-sided wins over the default cull mode, and
// without the depth-test flag the comparison is ALWAYS even when the depth-greater flag is set, as
// the fifth row shows. Depth writing follows its own flag, whatever the comparison is.
TEST_F(MaterialTest, CommonStates) {
  struct Row {
    uint8_t flags;
    uint32_t second;
    bool mirror;
    DWORD cull, zfunc, zwrite, lighting, alphaTest;
  } rows[] = {
      {kDefault, 0, false, D3DCULL_CW, D3DCMP_LESSEQUAL, 1, 1, 0},
      {kDefault, 0, true, D3DCULL_CCW, D3DCMP_LESSEQUAL, 1, 1, 0},
      {kDefault | RZ::kMaterialTwoSided, 0, true, D3DCULL_NONE, D3DCMP_LESSEQUAL, 1, 1, 0},
      {kDefault, RZ::kMaterialDepthGreater, false, D3DCULL_CW, D3DCMP_GREATER, 1, 1, 0},
      {RZ::kMaterialZWrite, RZ::kMaterialDepthGreater, false, D3DCULL_CW, D3DCMP_ALWAYS, 1, 0, 0},
      {RZ::kMaterialDepthTest | RZ::kMaterialAlphaTest, 0, false, D3DCULL_CW, D3DCMP_LESSEQUAL, 0, 0, 1},
  };
  // Type 2 has no stage recipe, so what is read back comes from the common part of Apply.
  material_.m_ShadingType = 2;
  material_.m_AlphaRef = 42;
  for (const Row& r : rows) {
    // Materials without the two-sided flag take their cull mode from this global default, which
    // stands for a mirrored or a normal view.
    RZ::SetDefaultCullMode(r.mirror ? D3DCULL_CCW : D3DCULL_CW);
    material_.m_Flags = r.flags;
    material_.m_SecondFlags = r.second;
    material_.Apply();
    EXPECT_EQ(Render(D3DRS_CULLMODE), r.cull);
    EXPECT_EQ(Render(D3DRS_ZFUNC), r.zfunc);
    EXPECT_EQ(Render(D3DRS_ZWRITEENABLE), r.zwrite);
    EXPECT_EQ(Render(D3DRS_LIGHTING), r.lighting);
    EXPECT_EQ(Render(D3DRS_ALPHATESTENABLE), r.alphaTest);
    // The reference value is compared only in the row that turns the alpha test on, as it has no
    // effect otherwise.
    if (r.alphaTest) {
      EXPECT_EQ(Render(D3DRS_ALPHAREF), 42u);
    }
  }
  // The default cull mode outlives the test, so the normal one is put back after the mirrored
  // rows.
  RZ::SetDefaultCullMode(D3DCULL_CW);
  material_.m_Flags = RZ::kMaterialWrapU;
  material_.Apply();
  EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
}

TEST_F(MaterialTest, CommonOnlyTypesTouchOnlyTheCommonStates) {
  for (int type : {2, 23, 24, 40, 47, 255}) {
    material_.m_ShadingType = static_cast<uint8_t>(type);
    // With the caches invalidated, a set is not dropped for matching a remembered value, so the
    // recorded calls show everything Apply tries to set for this type.
    RZ::InvalidateRenderStateCache();
    ClearCalls();
    material_.Apply();
    for (const auto& c : qim::d3d9::RecordedCalls(dev_)) {
      if (c.kind == CallKind::kSetSamplerState) {
        // Sampler writes may concern stage 0's two address modes only; anything else must be one
        // of the listed render states.
        EXPECT_EQ(c.a, 0u) << type;
        EXPECT_TRUE(c.b == D3DSAMP_ADDRESSU || c.b == D3DSAMP_ADDRESSV) << type;
        continue;
      }
      ASSERT_EQ(c.kind, CallKind::kSetRenderState) << type << ": " << qim::d3d9::Describe(c);
      const std::vector<DWORD> common = {D3DRS_LIGHTING, D3DRS_CULLMODE,     D3DRS_ALPHATESTENABLE,
                                         D3DRS_ZFUNC,    D3DRS_ZWRITEENABLE, D3DRS_BLENDOP};
      EXPECT_NE(std::find(common.begin(), common.end(), c.a), common.end()) << type << ": " << qim::d3d9::Describe(c);
      // The blend operation counts as common only below type 43, so 47 and 255 must not set it at
      // all.
      if (c.a == D3DRS_BLENDOP) {
        EXPECT_LT(type, 43);
      }
    }
  }
}

// While the lock is on, Apply must send nothing. Type 4 is used because it would otherwise set
// stages and blending, and the caches are invalidated so that silence cannot come from matching
// values.
TEST_F(MaterialTest, LockedMaterialsChangeNothing) {
  RZ::SetMaterialLock(true);
  material_.m_ShadingType = 4;
  RZ::InvalidateRenderStateCache();
  ClearCalls();
  material_.Apply();
  // The lock is global, so it is lifted before the result is checked.
  RZ::SetMaterialLock(false);
  EXPECT_TRUE(qim::d3d9::RecordedCalls(dev_).empty());
}

// A current projector takes over stage 1 for these types: it binds its texture, multiplies it in
// with coordinates made from camera-space positions, and ends the chain at stage 2.
TEST_F(MaterialTest, ProjectorStageTakesStageOne) {
  RZ::CTextureProjector* p = RZ::CTextureProjector::Create();
  ASSERT_NE(p, nullptr);
  p->SetTexture(other_);
  // A non-zero translation entry. Row 3, column 0 of the projector's matrix is what D3DMATRIX
  // calls _41, which is the entry compared below.
  p->m_Source.m[3][0] = 5.0f;
  RZ::SetCurrentProjector(p);
  for (int type : {3, 5, 16, 26}) {
    material_.m_ShadingType = static_cast<uint8_t>(type);
    // Only type 5 runs with the doubling flag, so both the plain and the doubled multiply are
    // covered by the one loop.
    p->m_Flags = type == 5 ? static_cast<uint32_t>(RZ::kProjectorModulate2x) : 0u;
    Baseline();
    // Baseline has just bound other_ to stage 1, and that is also the projector's texture. Without
    // clearing the stage, the binding check would pass even if Apply bound nothing.
    RZ::SetStageTexture(1, nullptr);
    material_.Apply();
    EXPECT_EQ(BoundTexture(1), other_->m_Texture) << type;
    EXPECT_EQ(Stage(1, D3DTSS_COLOROP), static_cast<DWORD>(type == 5 ? D3DTOP_MODULATE2X : D3DTOP_MODULATE)) << type;
    EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACEPOSITION);
    EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT2));
    EXPECT_EQ(Stage(2, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    D3DMATRIX m{};
    dev_->GetTransform(D3DTS_TEXTURE1, &m);
    EXPECT_EQ(m._41, p->GetMatrix().m[3][0]);
  }
  EXPECT_EQ(Stage(1, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE));  // type 26: MOD(C, F)
  // The projector is global state as well: it is withdrawn before the test gives up its reference,
  // so that no later Apply uses it.
  RZ::SetCurrentProjector(nullptr);
  p->Release();
}

TEST_F(MaterialTest, GivingAMaterialTheTextureItHoldsKeepsIt) {
  RZ::CTextureRecord* picture = RZ::GetTexture("WebCam", D3DFMT_A8R8G8B8, 4, 4);
  RZ::CMaterial m;
  m.SetBaseTexture(picture);
  RZ::ReleaseTexture(picture);  // the material now holds the only reference
  ASSERT_EQ(picture->m_RefCount, 1);
  // Setting the held texture again while its count is 1 is the critical case: releasing the old
  // reference before taking the new one would bring the count to 0 and lose the record.
  m.SetBaseTexture(picture);
  EXPECT_EQ(m.m_BaseTexture, picture);
  EXPECT_EQ(picture->m_RefCount, 1);
  m.SetSecondTexture(picture);
  m.SetSecondTexture(picture);
  // One reference for the base slot and one for the second slot; the repeated set must not add a
  // third.
  EXPECT_EQ(picture->m_RefCount, 2);
  // This drops the last two references, so afterwards only the material's pointer is read and no
  // longer the record.
  m.ReleaseTextures();
  EXPECT_EQ(m.m_BaseTexture, nullptr);
}

TEST_F(MaterialTest, ThumbnailTexturesMakeTheThumbnailType) {
  RZ::CTextureRecord* thumb = RZ::GetTexture("thumbs\\sets\\garden.dds");
  RZ::CMaterial m;
  m.m_ShadingType = 3;
  m.SetSecondTexture(second_);
  // The second texture is set before the base on purpose: giving the material a thumbnail as base
  // changes its type to 38 and drops the second texture it already holds.
  m.SetBaseTexture(thumb);
  EXPECT_EQ(m.m_ShadingType, 38);
  EXPECT_EQ(m.m_SecondTexture, nullptr);
  m.ReleaseTextures();
  RZ::ReleaseTexture(thumb);
}

TEST_F(MaterialTest, SwappingTheThirdTexture) {
  RZ::CMaterial m;
  m.SwapThirdTexture(true);  // no third texture: nothing
  EXPECT_EQ(m.m_ShadingType, 0);
  // The pointers are stored directly, not through the setters, so no reference is taken and
  // ReleaseTextures must not be called on this material.
  m.m_BaseTexture = base_;
  m.m_ThirdTexture = other_;
  struct Row {
    // Types 3 and 5 both become 26, and 26 becomes 5, so the way back cannot be worked out from
    // the swapped type alone. Swapping back must still return 3 for 3 and 5 for 5, which means the
    // material remembers its former type.
    uint8_t type, swapped;
  } rows[] = {{3, 26}, {5, 26}, {26, 5}, {6, 6}};
  for (const Row& r : rows) {
    m.m_ShadingType = r.type;
    m.SwapThirdTexture(true);
    EXPECT_EQ(m.m_ShadingType, r.swapped) << int(r.type);
    EXPECT_EQ(m.m_BaseTexture, other_);
    m.SwapThirdTexture(false);
    EXPECT_EQ(m.m_ShadingType, r.type);
    EXPECT_EQ(m.m_BaseTexture, base_);
  }
  EXPECT_TRUE([] {
    RZ::CMaterial a;
    a.m_ShadingType = 5;
    return a.IsSortedAlphaType();
  }());
}

// Preparing a new material for a quad removes lighting and adds two-sided, keeping depth write and
// depth test. The result tells whether it can be drawn: true without a base texture, false while
// the base texture is not ready.
TEST_F(MaterialTest, QuadMaterialsBecomeTwoSidedAndUnlit) {
  RZ::CMaterial m;
  EXPECT_TRUE(RZ::PrepareQuadMaterial(&m));
  EXPECT_EQ(m.m_Flags, RZ::kMaterialTwoSided | RZ::kMaterialZWrite | RZ::kMaterialDepthTest);
  RZ::CTextureRecord* waiting = RZ::GetTexture("waiting", D3DFMT_A8R8G8B8, 1, 1);
  // Clearing the ready flag by hand makes this record look like one whose picture has not arrived.
  waiting->m_Flags &= ~RZ::kTextureReady;
  m.SetBaseTexture(waiting);
  EXPECT_FALSE(RZ::PrepareQuadMaterial(&m));
  m.ReleaseTextures();
  RZ::ReleaseTexture(waiting);
}

TEST_F(MaterialTest, FillReadsTheDeviceBackThenSetsTheEngineDefaults) {
  // A reset puts the device back to Direct3D's defaults; the caches must follow it.
  dev_->Reset(&params_);
  // Comes after the reset, when the caches still describe the device as it was before. The loops
  // below then require every defined state to be equal in cache and device.
  RZ::FillRenderStateCache();
  for (DWORD s = 0; s < 210; ++s) {
    // The state numbers have gaps, and only defined ones are compared. The bounds are one past the
    // last number of each enumeration: 209 for render states, 32 for stage states and 13 for
    // sampler states.
    if (!RZ::IsDefinedRenderState(s)) continue;
    EXPECT_EQ(RZ::CachedRenderState(static_cast<D3DRENDERSTATETYPE>(s)), Render(static_cast<D3DRENDERSTATETYPE>(s)))
        << s;
  }
  for (DWORD stage = 0; stage < 4; ++stage) {
    for (DWORD t = 0; t < 33; ++t) {
      if (!RZ::IsDefinedTextureStageState(t)) continue;
      EXPECT_EQ(RZ::CachedTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t)),
                Stage(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t)))
          << stage << "," << t;
    }
    for (DWORD t = 0; t < 14; ++t) {
      if (!RZ::IsDefinedSamplerState(t)) continue;
      EXPECT_EQ(RZ::CachedSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(t)),
                Sampler(stage, static_cast<D3DSAMPLERSTATETYPE>(t)))
          << stage << "," << t;
    }
  }
  // These differ from what a reset leaves, since Direct3D itself starts with counter-clockwise
  // culling, an ALWAYS alpha comparison and a reference of 0. They therefore prove that the
  // engine's own values were set after the read-back.
  EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  EXPECT_EQ(Render(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATER));
  EXPECT_EQ(Render(D3DRS_ALPHAREF), 100u);
  EXPECT_EQ(Render(D3DRS_AMBIENT), 0u);
  EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  // The level-of-detail bias is a float handed over as the bits of a DWORD, so the expected value
  // is converted by bits and not by value.
  EXPECT_EQ(Sampler(3, D3DSAMP_MIPMAPLODBIAS), std::bit_cast<DWORD>(-1.0f));
  // Samplers 5 and 7 lie beyond the cached stages, yet the defaults must reach them too.
  EXPECT_EQ(Sampler(5, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  EXPECT_EQ(Sampler(7, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
  D3DMATERIAL9 mat{};
  dev_->GetMaterial(&mat);
  EXPECT_EQ(mat.Diffuse.r, 1.0f);
  EXPECT_EQ(mat.Ambient.a, 1.0f);
  EXPECT_EQ(mat.Specular.r, 0.0f);
  EXPECT_NE(RZ::GetWaterRecord(), nullptr);
  // A set with the cached value reaches no device call; stages 4 and above always do.
  ClearCalls();
  RZ::SetRenderStateCached(D3DRS_ALPHAREF, 100);
  RZ::SetSamplerStateCached(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  EXPECT_EQ(qim::d3d9::RecordedCalls(dev_).size(), 0u);
  RZ::SetTextureStageStateCached(4, D3DTSS_COLOROP, D3DTOP_DISABLE);
  RZ::SetTextureStageStateCached(4, D3DTSS_COLOROP, D3DTOP_DISABLE);
  RZ::SetSamplerStateCached(4, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  // Three calls: the stage state sent twice with the same value, plus the sampler state, none of
  // them filtered at stage 4.
  EXPECT_EQ(qim::d3d9::RecordedCalls(dev_).size(), 3u);
}

// Meshes of the object floor, as the animated-material list sees them.
struct FakeMesh {
  // Two references stand for the list plus another holder. A count of 1 means that only the list
  // still holds the mesh.
  int32_t refs = 2;
  bool released = false;
  RZ::CMaterial material;
  float u = 0.0f, v = 0.0f, rotation = 0.0f;
};

// The object floor's side of the list: the fake meshes behind the renderer's mesh handles.
class CFakeMeshServices final : public RZ::CNullObjectServices {
 public:
  static FakeMesh& Of(const RZ::CMeshRecord& m) {
    // A handle is just the address of a FakeMesh under another pointer type. It must be turned
    // back here before use and never read as a real CMeshRecord; the const_cast is needed because
    // the count is asked through a const reference.
    return *reinterpret_cast<FakeMesh*>(const_cast<RZ::CMeshRecord*>(&m));
  }
  static RZ::CMeshRecord* Handle(FakeMesh& m) { return reinterpret_cast<RZ::CMeshRecord*>(&m); }
  int32_t MeshReferenceCount(const RZ::CMeshRecord& m) override { return Of(m).refs; }
  // Only notes the release, so the test can still look at the mesh, which lives on its stack.
  void ReleaseMesh(RZ::CMeshRecord* m) override { Of(*m).released = true; }
  void ScrollMeshMaterials(RZ::CMeshRecord& m, float dtMs) override {
    FakeMesh& mesh = Of(m);
    // The offsets and the angle are passed by reference, so the scroll accumulates in the mesh
    // from one frame to the next.
    RZ::AnimateTextureScroll(mesh.material, dtMs, mesh.u, mesh.v, mesh.rotation);
  }
};

// AnimateMaterials does two things in one pass: it scrolls the meshes in the list and lets go of
// those that nobody else holds.
TEST_F(MaterialTest, AnimatedMaterialsScrollAndMeshesHeldOnlyByTheListGo) {
  CFakeMeshServices objects;
  RZ::SetObjectServices(&objects);
  FakeMesh kept, dropped;
  // With the list as sole holder, this mesh must be released and removed at the first pass,
  // leaving one entry.
  dropped.refs = 1;
  kept.material.m_USpeed = 128;
  kept.material.m_VSpeed = 255;
  kept.material.m_RotationSpeed = 100;
  kept.u = 0.9f;
  RZ::AddAnimatedMaterialMesh(CFakeMeshServices::Handle(kept));
  RZ::AddAnimatedMaterialMesh(CFakeMeshServices::Handle(dropped));
  RZ::AnimateMaterials();  // dt of the frame before: 0 after start
  EXPECT_TRUE(dropped.released);
  EXPECT_EQ(RZ::AnimatedMaterialMeshCount(), 1);
  EXPECT_FLOAT_EQ(kept.u, 0.9f);
  // The next frame scrolls by the frame clock's dt.
  RZ::testing::SetFrameClock(1, 100016, 16);
  RZ::AnimateMaterials();
  // Speed times milliseconds over 256000: 128 x 16 / 256000 = 0.008, so 0.9 becomes 0.908.
  EXPECT_NEAR(kept.u, 0.9f + 128 * 16 / 256000.0f, 1e-6);
  kept.u = 0.9f;

  float u = 0.9f, v = 0.0f, r = 6.28f;
  // Long enough to wrap. U gains 0.1, reaches 1 and returns to 0; V gains about 0.199 and does not
  // wrap; the angle gains 0.625 and has a full turn taken off, leaving about 0.622.
  RZ::AnimateTextureScroll(kept.material, 200.0f, u, v, r);
  EXPECT_NEAR(u, 0.9f + 128 * 200 / 256000.0f - 1.0f, 1e-6);  // wrapped
  EXPECT_NEAR(v, 255 * 200 / 256000.0f, 1e-6);
  EXPECT_NEAR(r, 6.28f + 100 * 200 * 0.00003125f - 6.2831855f, 1e-5);
  // Emptying the list releases a mesh whatever its count is, so the kept one with 2 references is
  // let go as well.
  RZ::ReleaseAnimatedMaterialMeshes();
  EXPECT_TRUE(kept.released);
  EXPECT_EQ(RZ::AnimatedMaterialMeshCount(), 0);
}

TEST_F(MaterialTest, WaterStagesAndMatrices) {
  material_.m_ShadingType = 21;
  material_.m_Flags = RZ::kMaterialTwoSided;
  // The camera is placed before AnimateWater, and the factor colour is checked for this view:
  // alpha 150 in the top byte over black.
  RZ::GetCamera().SetLookAt(CVector3(0, 0, 10), CVector3(0, 0, 0), 0.0f);  // straight down
  RZ::AnimateWater();
  RZ::CWaterRecord* w = RZ::GetWaterRecord();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->m_FactorColor >> 24, 150u);
  EXPECT_EQ(w->m_FactorColor & 0xFFFFFFu, 0u);
  material_.Apply();
  EXPECT_EQ(BoundTexture(0), nullptr);  // the bump slot stays empty
  EXPECT_EQ(BoundTexture(1), base_->m_Texture);
  EXPECT_EQ(BoundTexture(2), base_->m_Texture);
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_BUMPENVMAP));
  // The bump matrix entries are floats, and the stage state carries their bits unchanged.
  EXPECT_EQ(Stage(0, D3DTSS_BUMPENVMAT00), std::bit_cast<DWORD>(w->m_Bump[0][0]));
  EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACEPOSITION);
  EXPECT_EQ(Stage(2, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_EQ(Stage(2, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
  EXPECT_EQ(Stage(3, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE));
  EXPECT_EQ(Stage(3, D3DTSS_ALPHAARG2), D3DTA_TFACTOR);
  EXPECT_EQ(Stage(4, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR), w->m_FactorColor);
  EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  D3DMATRIX t0{};
  dev_->GetTransform(D3DTS_TEXTURE0, &t0);
  // The whole matrix is compared byte for byte, so the transform must be the record's own and not
  // one calculated again.
  EXPECT_EQ(std::memcmp(&t0, &w->m_A, sizeof(t0)), 0);
  // The still-water flag is tested together with type 22: stage 1 then gets the record's m_D
  // matrix, and the second texture is read in stage 3 at coordinate set 1.
  material_.m_SecondFlags = RZ::kMaterialStillWater;
  material_.m_ShadingType = 22;
  material_.Apply();
  dev_->GetTransform(D3DTS_TEXTURE1, &t0);
  EXPECT_EQ(std::memcmp(&t0, &w->m_D, sizeof(t0)), 0);
  EXPECT_EQ(BoundTexture(3), second_->m_Texture);
  EXPECT_EQ(Stage(3, D3DTSS_TEXCOORDINDEX), 1u);
  // Without the record the water types set only the common states.
  RZ::ReleaseWaterResources();
  // Invalidated so that the zero count below means no stage state was attempted, not that the
  // values happened to match the cache.
  RZ::InvalidateRenderStateCache();
  ClearCalls();
  material_.Apply();
  EXPECT_EQ(Count(CallKind::kSetTextureStageState), 0u);
  RZ::AnimateWater();
}

TEST_F(MaterialTest, WaterMaterialsFollowTheAdaptersBumpSupport) {
  // The expected type 22 depends on an adapter that offers the V8U8 bump format, so this is
  // required first.
  ASSERT_NE(RZ::TextureFormatBits() & RZ::kTextureFormatV8U8, 0u);
  RZ::CMaterial m;
  // Starting with every bit set shows what the call clears as well as what it keeps: lighting,
  // depth write, alpha test and the second layer must go. Of the second flags 0x3, only 0x1
  // remains.
  m.m_Flags = 0xFF;
  m.m_SecondFlags = 0x3;
  RZ::MakeWaterMaterial(m);
  EXPECT_EQ(m.m_ShadingType, 22);
  EXPECT_EQ(m.m_Flags, RZ::kMaterialDepthTest | RZ::kMaterialTwoSided | RZ::kMaterialWrapU | RZ::kMaterialWrapV);
  EXPECT_EQ(m.m_SecondFlags, 0x1u);
  EXPECT_EQ(m.m_AlphaRef, 255);
  EXPECT_EQ(m.m_TextureIndex[1], 255);
}

// The material record as it is made, and what its base texture's thumbnail flags do to it.

class MaterialRecordTest : public qimtest::DeviceSetUpTest {};

TEST_F(MaterialRecordTest, ANewMaterialHoldsTheDefaults) {
  const RZ::CMaterial m;
  EXPECT_EQ(m.m_FactorColor, 0xFFFFFFFFu);
  EXPECT_EQ(m.m_SecondColor, 0u);
  for (uint8_t index : m.m_TextureIndex) EXPECT_EQ(index, 255);
  EXPECT_EQ(m.m_ShadingType, 0);
  EXPECT_EQ(m.m_AlphaRef, 100);
  EXPECT_EQ(m.m_USpeed, 0);
  EXPECT_EQ(m.m_VSpeed, 0);
  EXPECT_EQ(m.m_RotationSpeed, 0);
  // Written as plain numbers, so that a change to the flag constants' values is noticed too.
  EXPECT_EQ(m.m_Flags, 0x01 | 0x40 | 0x80);  // lighting, z-write, depth test
  // Only the low nine bits are checked; nothing is demanded of the bits above them.
  EXPECT_EQ(m.m_SecondFlags & 0x1FFu, 0u);
  EXPECT_EQ(m.m_BaseTexture, nullptr);
  EXPECT_EQ(m.m_SecondTexture, nullptr);
  EXPECT_EQ(m.m_ThirdTexture, nullptr);
  EXPECT_FALSE(m.IsSortedAlphaType());
}

// The folder decides, with either slash and in any letter case. A name that merely begins with the
// same letters but has no separator, as in the third row, stays an ordinary texture.
TEST_F(MaterialRecordTest, EitherThumbnailFlagMakesTheThumbnailTypeAndDropsTheSecondTexture) {
  RZ::CTextureRecord* mask = RZ::GetTexture("mask", D3DFMT_A8R8G8B8, 1, 1);
  struct Row {
    const char* name;
    int type;  // the type afterwards (it was 5)
    bool keepsSecond;
  } rows[] = {
      {"thumbs/films/intro.dds", 38, false},
      {"Thumbs\\Sets\\garden.dds", 38, false},
      {"thumbsfilms.dds", 5, true},
      {"bd_sky.dds", 5, true},
  };
  for (const Row& r : rows) {
    RZ::CTextureRecord* picture = RZ::GetTexture(r.name);
    ASSERT_NE(picture, nullptr) << r.name;
    RZ::CMaterial m;
    m.m_ShadingType = 5;
    m.SetSecondTexture(mask);
    // Counted after the material has taken its reference, so a dropped second texture shows as
    // exactly one less and a kept one as the same number.
    const int32_t maskRefs = mask->m_RefCount;
    m.SetBaseTexture(picture);
    EXPECT_EQ(m.m_ShadingType, r.type) << r.name;
    EXPECT_EQ(m.m_BaseTexture, picture) << r.name;
    EXPECT_EQ(m.m_SecondTexture, r.keepsSecond ? mask : nullptr) << r.name;
    EXPECT_EQ(mask->m_RefCount, r.keepsSecond ? maskRefs : maskRefs - 1) << r.name;
    m.ReleaseTextures();
    RZ::ReleaseTexture(picture);
  }
  RZ::ReleaseTexture(mask);
}

// Where each shading type reads its texture coordinates from, how stage 1 addresses its texture,
// and which stage-1 recipe a current projector replaces: checked per type against untouched
// markers, so a state a type must leave alone is seen as well as a state it must set.

// A value no coordinate or addressing state holds in these tests.
constexpr DWORD kMark = 77;
// Generated coordinate sources have their bits above the low word, where the index of a vertex
// coordinate set is kept. In the table below, 0 and 1 therefore mean a set of the vertex and
// cannot be confused with these.
constexpr DWORD kPos = D3DTSS_TCI_CAMERASPACEPOSITION;
constexpr DWORD kRefl = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
constexpr DWORD kOff = D3DTTFF_DISABLE;
constexpr DWORD kC2 = D3DTTFF_COUNT2;
constexpr DWORD kC3 = D3DTTFF_COUNT3;
constexpr DWORD kWrap = D3DTADDRESS_WRAP;
constexpr DWORD kClamp = D3DTADDRESS_CLAMP;

constexpr uint8_t kPlain = RZ::kMaterialLighting | RZ::kMaterialZWrite | RZ::kMaterialDepthTest;
constexpr uint8_t kMapped = kPlain | RZ::kMaterialSecondLayer;

// Fixture for coordinate sources and stage 1 addressing. ApplyType marks the states and applies
// the material in one step; a projector made by a test is owned here and released in TearDown.
class MaterialCoordinatesTest : public qimtest::DeviceSetUpTest {
 protected:
  void SetUp() override {
    DeviceSetUpTest::SetUp();
    base_ = RZ::GetTexture("base", D3DFMT_A8R8G8B8, 1, 1);
    second_ = RZ::GetTexture("second", D3DFMT_A8R8G8B8, 1, 1);
    picture_ = RZ::GetTexture("projected", D3DFMT_A8R8G8B8, 1, 1);
    material_.SetBaseTexture(base_);
    material_.SetSecondTexture(second_);
  }
  void TearDown() override {
    // Done first, so that the current projector is no longer in use when it is released, and for
    // tests that never made one it does no harm.
    RZ::SetCurrentProjector(nullptr);
    if (projector_ != nullptr) projector_->Release();
    material_.ReleaseTextures();
    for (auto* r : {base_, second_, picture_}) RZ::ReleaseTexture(r);
    DeviceSetUpTest::TearDown();
  }

  void Mark() {
    // Only stages 0 and 1 are marked. Tests that look at further states, such as the alpha
    // arguments or stages 2 and 3, must mark those themselves.
    for (DWORD s = 0; s < 2; ++s) {
      RZ::SetTextureStageStateCached(s, D3DTSS_TEXCOORDINDEX, kMark);
      RZ::SetTextureStageStateCached(s, D3DTSS_TEXTURETRANSFORMFLAGS, kMark);
      RZ::SetTextureStageStateCached(s, D3DTSS_ALPHAOP, kMark);
      RZ::SetTextureStageStateCached(s, D3DTSS_COLOROP, kMark);
    }
    RZ::SetSamplerStateCached(1, D3DSAMP_ADDRESSU, kMark);
    RZ::SetSamplerStateCached(1, D3DSAMP_ADDRESSV, kMark);
    // Left empty, so a texture found in stage 1 afterwards was bound by Apply.
    RZ::SetStageTexture(1, nullptr);
  }

  void ApplyType(int type, uint8_t flags) {
    material_.m_ShadingType = static_cast<uint8_t>(type);
    material_.m_Flags = flags;
    // Gives type 14 two stages, which are the ones marked here.
    material_.m_AlphaRef = 2;
    Mark();
    material_.Apply();
  }

  // The returned pointer is borrowed: projector_ keeps the reference. It may be null, so callers
  // check it before making it current, and a test should call this once at most, as a second call
  // would overwrite the first pointer.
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

// Rows of markers matter as much as the others: types such as 2, 14 and 40 must not write a
// coordinate source. Types 6 and 26 run with the second-layer flag to show that it gives them no
// light map, and the three rows of type 38 take the addressing from no, one and both wrap bits.
TEST_F(MaterialCoordinatesTest, EachTypeReadsItsCoordinatesWhereItsRecipeSays) {
  struct Row {
    int type;
    uint8_t flags;
    DWORD tc0, ttff0;  // stage 0 coordinate source and transform flags
    DWORD tc1, ttff1;  // stage 1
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
    const std::string where = "type " + std::to_string(r.type) + " flags " + std::to_string(r.flags);
    EXPECT_EQ(Stage(0, D3DTSS_TEXCOORDINDEX), r.tc0) << where;
    EXPECT_EQ(Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS), r.ttff0) << where;
    EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), r.tc1) << where;
    EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), r.ttff1) << where;
    EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), r.u1) << where;
    EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSV), r.v1) << where;
  }
}

// The second-layer flag is on for every row, so for types 3 and 5 the projector has to win over
// the light map, while types 4 and 39 keep their second texture although a projector is current.
TEST_F(MaterialCoordinatesTest, ACurrentProjectorTakesStageOneOnlyForTheTypesThatHaveTheRecipe) {
  ASSERT_NE(MakeProjector(), nullptr);
  RZ::SetCurrentProjector(projector_);
  struct Row {
    int type;
    bool projected;  // stage 1 is the projector's, else the type's own recipe
    DWORD alphaOp1;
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
    // Mark does not cover this argument, so it is reset per row. For type 3 the alpha operation is
    // disabled and the argument must still read 77.
    RZ::SetTextureStageStateCached(1, D3DTSS_ALPHAARG1, kMark);
    ApplyType(r.type, kMapped);
    const std::string where = "type " + std::to_string(r.type);
    if (r.projected) {
      EXPECT_EQ(BoundTexture(1), picture_->m_Texture) << where;
      EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), kPos) << where;
      EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), kC2) << where;
      EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), kClamp) << where;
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
  // The projector takes over the colour of stage 1, but its alpha must still multiply by the
  // texture factor, which here carries the second colour's alpha of 0x40.
  ApplyType(26, kPlain);
  EXPECT_EQ(Stage(1, D3DTSS_ALPHAARG2), D3DTA_TFACTOR);
  EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR), 0x40000000u);
}

TEST_F(MaterialCoordinatesTest, WaterStagesReadCameraPositionsThenTheBaseAndSecondSets) {
  for (int type : {21, 22}) {
    // Mark handles two stages only, while the water chain uses four, so all four are marked here
    // for each type.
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
    // The two types part at stage 3: type 22 reads its second texture there through coordinate set
    // 1, while type 21 leaves the stage's coordinate states alone.
    EXPECT_EQ(Stage(3, D3DTSS_TEXCOORDINDEX), type == 22 ? 1u : kMark) << where;
    EXPECT_EQ(Stage(3, D3DTSS_TEXTURETRANSFORMFLAGS), type == 22 ? kOff : kMark) << where;
    EXPECT_EQ(Stage(4, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE)) << where;
    EXPECT_EQ(Stage(4, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE)) << where;
    EXPECT_EQ(BoundTexture(1), base_->m_Texture) << where;
    EXPECT_EQ(BoundTexture(2), base_->m_Texture) << where;
    EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), kWrap) << where;
    EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSV), kWrap) << where;
  }
}

}  // namespace
