#include "engine/objects/free_form.h"

#include <gtest/gtest.h>

namespace {

using RZ::CFreeForm;

// Holds a description for a test and gives it back at the end.
struct CHeldDesc {
  CHeldDesc() : desc(CFreeForm::CreateDesc()) {}
  ~CHeldDesc() {
    if (desc != nullptr) desc->Release();
  }
  CFreeForm::CDesc* desc;
};

TEST(FreeForm, ANewDescriptionIsEmptyWithTheConstructionFlag) {
  CHeldDesc held;
  ASSERT_NE(held.desc, nullptr);
  EXPECT_EQ(held.desc->m_VertexCount, 0);
  EXPECT_EQ(held.desc->m_TriangleCount, 0);
  EXPECT_EQ(held.desc->m_FormFlags, 0x8u);
  EXPECT_EQ(held.desc->RefCount(), 1);
  EXPECT_FALSE(held.desc->IsObject());
}

TEST(FreeForm, ArraysGrowOnlyWhenTooSmallAndNeverShrink) {
  CHeldDesc held;
  CFreeForm::CDesc& d = *held.desc;
  ASSERT_TRUE(d.Allocate(4, 2));
  RZ::CFreeFormVertex* vertices = d.Vertices();
  uint16_t* triangles = d.Triangles();
  EXPECT_EQ(vertices[3].color, 0xFFFFFFFFu);  // a new vertex is opaque white, at the origin
  EXPECT_EQ(vertices[3].x, 0.0f);
  vertices[0].x = 5.0f;
  triangles[5] = 3;

  ASSERT_TRUE(d.Allocate(3, 1));
  EXPECT_EQ(d.m_VertexCount, 3);
  EXPECT_EQ(d.m_TriangleCount, 1);
  EXPECT_EQ(d.m_VertexCapacity, 4);
  EXPECT_EQ(d.m_TriangleCapacity, 2);
  EXPECT_EQ(d.Vertices(), vertices);
  EXPECT_EQ(d.Vertices()[0].x, 5.0f);

  ASSERT_TRUE(d.Allocate(8, 2));
  EXPECT_EQ(d.m_VertexCapacity, 8);
  EXPECT_EQ(d.Vertices()[0].x, 0.0f);   // replaced, zero-filled
  EXPECT_EQ(d.Triangles(), triangles);  // the triangle array was large enough
  EXPECT_EQ(d.Triangles()[5], 3);
}

TEST(FreeForm, EmptyOneShotDescriptionIsNeitherDrawnNorReleased) {
  CHeldDesc held;
  held.desc->m_FormFlags |= CFreeForm::kOneShot;
  held.desc->AddRef();
  held.desc->Draw();  // no triangles: nothing drawn, the extra reference stays
  EXPECT_EQ(held.desc->RefCount(), 2);
  held.desc->Allocate(3, 1);
  held.desc->Draw();  // drawn (nowhere, without a device), then its reference given back
  EXPECT_EQ(held.desc->RefCount(), 1);
  RZ::DrawFreeForm(nullptr);  // nothing to draw
}

TEST(FreeForm, TheGlobalDescriptionLivesFromInitToShutdown) {
  EXPECT_EQ(CFreeForm::GetGlobalDesc(), nullptr);
  CFreeForm::Init();
  ASSERT_NE(CFreeForm::GetGlobalDesc(), nullptr);
  CFreeForm::Shutdown();
  EXPECT_EQ(CFreeForm::GetGlobalDesc(), nullptr);
}

}  // namespace
