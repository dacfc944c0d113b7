/*
 * Checks how geometry finds its place in shared vertex and index buffers. The first tests run the
 * gap arithmetic and the range lists on plain objects without a device; the later ones use pools,
 * rings and triangle lists made on the recording device. There the evidence is the list of
 * recorded calls, whose lock offsets, sizes and flags show what the code decided, along with
 * buffer contents read back. The fixture builds fresh pools for each test, while ranges and list
 * references taken inside a test are given back by that test.
 */
#include "engine/render/geometry_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/shared_triangle_list.h"
#include "tests/engine/render/frame_fixture.h"

namespace {

using qim::d3d9::CallKind;
using RZ::CGeomGap;
using RZ::CGeomRange;

// Gap bounds are byte positions and both ends are inclusive. The out field is compared only when
// the case is expected to fit.
struct FitCase {
  const char* name;
  int32_t n, stride;
  CGeomGap gap;
  int32_t poolSize;
  bool fits;
  CGeomGap out;
};

// Ten elements of 24 bytes take 240 bytes, hence 0 to 239. The start must be a multiple of the
// stride, because draws address vertices by element number: 100 rounds up to 120, and a gap of 1
// to 24 rounds to 24, leaving a single byte. In the huge case the product taken in 32 bits would
// wrap to -64 and seem to fit.
TEST(FitRangeInGap, TableOfGaps) {
  const FitCase cases[] = {
      {"empty pool from 0", 10, 24, {0, 4194303}, 4194304, true, {0, 239}},
      {"start rounded up to the stride", 10, 24, {100, 1000}, 4194304, true, {120, 359}},
      {"exact fit", 4, 28, {0, 111}, 4194304, true, {0, 111}},
      {"one byte short", 4, 28, {0, 110}, 4194304, false, {}},
      {"rounding pushes past the end", 1, 24, {1, 24}, 4194304, false, {}},
      {"gap starts past the pool", 1, 2, {100, 200}, 100, false, {}},
      {"empty gap", 1, 2, {50, 49}, 100, false, {}},
      {"zero elements", 0, 24, {0, 100}, 4194304, false, {}},
      {"huge request does not overflow", 0x7FFFFFFF, 64, {0, 4194303}, 4194304, false, {}},
  };
  for (const FitCase& c : cases) {
    // FitRangeInGap narrows the gap it is given to the bytes the request will occupy, so each case
    // works on a copy.
    CGeomGap g = c.gap;
    EXPECT_EQ(RZ::FitRangeInGap(c.n, c.stride, g, c.poolSize), c.fits) << c.name;
    if (c.fits) {
      EXPECT_EQ(g.start, c.out.start) << c.name;
      EXPECT_EQ(g.end, c.out.end) << c.name;
    }
  }
}

// Builds a range that belongs to no pool yet, with inclusive byte ends.
CGeomRange Range(int32_t start, int32_t end, uint32_t age = 0) {
  CGeomRange r;
  r.start = start;
  r.end = end;
  r.ageStamp = age;
  return r;
}

TEST(GeomPool, FirstFitBeforeBetweenAndAfterRanges) {
  RZ::CVertexPool pool;
  // No buffer is needed here: searching for gaps uses just the size and the linked ranges.
  pool.size = 1000;
  CGeomGap gap;
  ASSERT_TRUE(pool.FindGap(10, 24, &gap));
  EXPECT_EQ(gap.start, 0);

  CGeomRange a = Range(0, 99), b = Range(400, 499), c = Range(48, 60);
  // Inserted in the wrong order on purpose of the check below: the list must come out sorted by
  // start byte, because the search walks the gaps between neighbours.
  pool.InsertRange(&b);
  pool.InsertRange(&a);
  // Linked by start byte.
  ASSERT_EQ(pool.firstRange, &a);
  ASSERT_EQ(a.next, &b);
  EXPECT_EQ(a.owner, &pool);

  ASSERT_TRUE(pool.FindGap(10, 24, &gap));  // between a and b: 120..359
  EXPECT_EQ(gap.start, 120);
  EXPECT_EQ(gap.end, 359);
  // The space after b starts at 500, which rounds up to 504; 504 + 480 = 984 still lies within the
  // 1000 bytes.
  ASSERT_TRUE(pool.FindGap(20, 24, &gap));  // 480 bytes: only after b
  EXPECT_EQ(gap.start, 504);
  EXPECT_FALSE(pool.FindGap(30, 24, &gap));  // 720 bytes fit nowhere

  pool.RemoveRange(&a);
  EXPECT_EQ(a.owner, nullptr);
  pool.InsertRange(&c);
  // With c starting at 48, the bytes 0 to 47 hold exactly two elements of 24.
  ASSERT_TRUE(pool.FindGap(2, 24, &gap));  // before the first range
  EXPECT_EQ(gap.start, 0);
  EXPECT_EQ(gap.end, 47);
  // The ranges are locals that are destroyed before the pool, so the links are cut while all of
  // them still exist.
  pool.DetachAll();
  EXPECT_EQ(pool.firstRange, nullptr);
  EXPECT_EQ(b.owner, nullptr);
  EXPECT_EQ(c.next, nullptr);
}

// The score is the mean age of a pool's ranges in frames, and the pool with the highest score is
// the one to recycle. Two ranges aged 90 and 70 score the same as a single one aged 80.
TEST(GeomPool, StalestPoolScoresMeanAgeAndPrefersTheHeadOnTies) {
  RZ::CIndexPool p1, p2;
  CGeomRange r1 = Range(0, 1, 10), r2 = Range(2, 3, 30), r3 = Range(0, 1, 20);
  p1.InsertRange(&r1);
  p1.InsertRange(&r2);  // mean age at frame 100: (90 + 70) / 2 = 80
  p2.InsertRange(&r3);  // 80
  EXPECT_EQ(p1.StaleScore(100), 80u);
  EXPECT_EQ(p2.StaleScore(100), 80u);
  RZ::CIndexPool empty;
  // A pool without ranges gets a fixed high score, far above the 80 of the pools in use.
  EXPECT_EQ(empty.StaleScore(100), 1000000u);
  // An age stamp newer than the frame wraps as an unsigned difference.
  CGeomRange future = Range(0, 1, 101);
  RZ::CIndexPool p3;
  p3.InsertRange(&future);
  // 100 - 101 wraps to 0xFFFFFFFF, so a stamp from a later frame makes the pool look staler than
  // even an empty one.
  EXPECT_EQ(p3.StaleScore(100), 0xFFFFFFFFu);
  p1.DetachAll();
  p2.DetachAll();
  p3.DetachAll();
}

// Several tests below need a second pool of each kind to choose from or move to. SetUp reads the
// override before it creates the pools.
class GeomPoolDeviceTest : public qimtest::RecordingRendererTest {
 protected:
  // 40 MiB: c = 13.2 MB, two vertex pools and three index pools.
  const char* TextureMemMiB() const override { return "40"; }
};

int CountVertexPools() {
  int n = 0;
  for (auto* p = RZ::FirstVertexPool(); p != nullptr; p = p->next) ++n;
  return n;
}
int CountIndexPools() {
  int n = 0;
  for (auto* p = RZ::FirstIndexPool(); p != nullptr; p = p->next) ++n;
  return n;
}

TEST_F(GeomPoolDeviceTest, PoolCountsFollowTheTextureMemory) {
  EXPECT_EQ(CountVertexPools(), 2);
  EXPECT_EQ(CountIndexPools(), 3);
  // The old pools are freed first; the new memory size takes effect only when the buffers are
  // created again.
  RZ::FreeGeomBuffers();
  setenv("QIM_TEXTURE_MEM_MIB", "64", 1);  // the worked example: 3 vertex pools, 6 index pools
  RZ::CreateGeomBuffers();
  EXPECT_EQ(CountVertexPools(), 3);
  EXPECT_EQ(CountIndexPools(), 6);
  ASSERT_NE(RZ::GetDynamicVertexBuffer(), nullptr);
  ASSERT_NE(RZ::GetDynamicIndexBuffer(), nullptr);
  ASSERT_NE(RZ::GetStaticQuadIndexList(), nullptr);
  // Two triangles per quad, so the list serves 512 quads.
  EXPECT_EQ(RZ::GetStaticQuadIndexList()->TriangleCount(), 1024);
  const uint16_t* t = RZ::GetStaticQuadIndexList()->Triangles();
  // Quad q uses the vertices 4q to 4q + 3 as a fan from its first corner. Skipping the six indices
  // of quad 0 reaches quad 1.
  const uint16_t quad1[6] = {4, 5, 6, 4, 6, 7};
  EXPECT_EQ(std::memcmp(t + 6, quad1, sizeof(quad1)), 0);
}

TEST_F(GeomPoolDeviceTest, FullPoolsRecycleTheStalestAndItsRangesLoseTheirOwner) {
  // Fill both vertex pools with 4 ranges of 1 MB each, the second pool's stamped older.
  std::vector<CGeomRange> ranges(8);
  RZ::CVertexPool* pools[8] = {};
  for (int i = 0; i < 8; ++i) {
    // 1048576 / 32 = 32768 vertices of 32 bytes make 1 MiB, so four ranges fill a pool and the
    // fifth has to go to the next.
    void* p = RZ::LockStaticVertices(&ranges[i], 1048576 / 32, 32, &pools[i]);
    ASSERT_NE(p, nullptr) << i;
    pools[i]->Unlock();
  }
  RZ::CVertexPool* head = RZ::FirstVertexPool();
  RZ::CVertexPool* second = head->next;
  EXPECT_EQ(pools[0], head);  // first fit walks from the head
  EXPECT_EQ(pools[4], second);
  // The second pool's ranges were last used 50 frames ago, the head's 10.
  for (int i = 0; i < 8; ++i) ranges[i].ageStamp = RZ::FrameCounter() - (i < 4 ? 10u : 50u);

  CGeomRange fresh;
  RZ::CVertexPool* got = nullptr;
  ASSERT_NE(RZ::LockStaticVertices(&fresh, 100, 24, &got), nullptr);
  got->Unlock();
  EXPECT_EQ(got, second);
  // Recycling empties the whole pool, so the new range starts at byte 0 even though it needs only
  // 2400 bytes. The four former occupants learn of it through their null owner, the sign that
  // their data must be uploaded again.
  EXPECT_EQ(fresh.start, 0);
  EXPECT_EQ(fresh.firstElement, 0);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(ranges[i].owner, nullptr) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ranges[i].owner, head) << i;
  fresh.Free();
  // Includes the four ranges that have already lost their pool.
  for (auto& r : ranges) r.Free();
}

TEST_F(GeomPoolDeviceTest, PlacingAPlacedRangeAgainMovesItOutOfItsOldPool) {
  CGeomRange r;
  RZ::CIndexPool* first = nullptr;
  ASSERT_NE(RZ::LockStaticIndices(&r, 6, &first), nullptr);
  first->Unlock();
  RZ::CIndexPool* other = first->next;
  ASSERT_NE(other, nullptr);
  CGeomGap gap;
  // Index pools need no stride argument, as the element is a 16-bit index.
  ASSERT_TRUE(other->FindGap(6, &gap));
  // Locking in a chosen pool directly skips the search, which would have settled for the first
  // pool again.
  ASSERT_NE(other->LockRange(&r, gap), nullptr);
  other->Unlock();
  // A range has one set of links, so it can be in one pool's list at a time; the old pool has to
  // let go of it before the new one links it.
  EXPECT_EQ(first->firstRange, nullptr);
  EXPECT_EQ(other->firstRange, &r);
  EXPECT_EQ(r.owner, other);
  r.Free();
}

// The size check has to come before any recycling. Otherwise a request that can never fit would
// throw out the ranges of a pool for nothing.
TEST_F(GeomPoolDeviceTest, ARequestLargerThanAPoolFailsWithoutRecyclingAnything) {
  CGeomRange held;
  RZ::CVertexPool* pool = nullptr;
  ASSERT_NE(RZ::LockStaticVertices(&held, 10, 24, &pool), nullptr);
  pool->Unlock();
  qim::d3d9::ClearRecordedCalls(dev_);
  CGeomRange huge;
  RZ::CVertexPool* none = nullptr;
  // 174763 vertices of 24 bytes take 4194312 bytes, eight more than the pool's 4 MiB.
  EXPECT_EQ(RZ::LockStaticVertices(&huge, 4194304 / 24 + 1, 24, &none), nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(huge.owner, nullptr);
  EXPECT_EQ(held.owner, pool);  // not evicted
  EXPECT_TRUE(Calls(CallKind::kLockBuffer).empty());
  CGeomRange hugeIndices;
  RZ::CIndexPool* ipool = nullptr;
  // 524289 indices take 1048578 bytes, two more than 1 MiB.
  EXPECT_EQ(RZ::LockStaticIndices(&hugeIndices, 524289, &ipool), nullptr);
  held.Free();
}

// The ring hands out space behind a byte cursor. Discard gives the buffer fresh memory, so draws
// still reading the old contents are not disturbed; the append flag promises to leave the bytes
// already handed out alone.
TEST_F(GeomPoolDeviceTest, VertexRingDiscardsFirstThenAppendsAndRestartsAtTheEnd) {
  RZ::CDynamicVertexBuffer* ring = RZ::GetDynamicVertexRing();
  int32_t first = -1;
  ASSERT_NE(RZ::LockDynamicVertices(4, &first, 28), nullptr);
  EXPECT_TRUE(RZ::AreDynamicVerticesLocked());
  RZ::UnlockDynamicVertices();
  EXPECT_FALSE(RZ::AreDynamicVerticesLocked());
  EXPECT_EQ(first, 0);
  ASSERT_NE(RZ::LockDynamicVertices(3, &first, 24), nullptr);  // 112 rounded up to 120
  RZ::UnlockDynamicVertices();
  // The first vertex counts in the new stride: 120 / 24 = 5.
  EXPECT_EQ(first, 5);
  // Moves the cursor by hand so that 304 bytes remain, too few for the next request.
  ring->cursor = ring->capacity - 304;
  ASSERT_NE(RZ::LockDynamicVertices(20, &first, 28), nullptr);  // 560 bytes do not fit
  RZ::UnlockDynamicVertices();
  EXPECT_EQ(first, 0);
  ASSERT_NE(RZ::LockDynamicVertices(1, &first, 28), nullptr);
  RZ::UnlockDynamicVertices();
  // 560 / 28 = 20, directly behind the twenty vertices placed at the restart.
  EXPECT_EQ(first, 20);

  auto locks = Calls(CallKind::kLockBuffer);
  ASSERT_EQ(locks.size(), 4u);
  const DWORD discard = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK, append = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
  // For a recorded buffer lock, a is the byte offset, b the size and c the flags.
  EXPECT_EQ(locks[0].c, discard);
  EXPECT_EQ(locks[1].a, 120u);
  EXPECT_EQ(locks[1].c, append);
  EXPECT_EQ(locks[2].a, 0u);
  EXPECT_EQ(locks[2].b, 560u);
  EXPECT_EQ(locks[2].c, discard);
  EXPECT_EQ(locks[3].c, append);

  qim::d3d9::ClearRecordedCalls(dev_);
  const int32_t cursor = ring->cursor;
  // 149797 vertices of 28 bytes take 4194316 bytes, 12 more than 4 MiB. The refusal must leave the
  // cursor where it was and never reach the device.
  EXPECT_EQ(RZ::LockDynamicVertices(4194304 / 28 + 1, &first, 28), nullptr);
  RZ::UnlockDynamicVertices();
  EXPECT_EQ(ring->cursor, cursor);
  EXPECT_TRUE(Calls(CallKind::kLockBuffer).empty());
}

TEST_F(GeomPoolDeviceTest, IndexRingRestartsWhenARequestReachesTheEnd) {
  RZ::CDynamicIndexBuffer* ring = RZ::GetDynamicIndexRing();
  int32_t first = -1;
  ASSERT_NE(ring->Lock(6, &first), nullptr);
  ring->Unlock();
  EXPECT_EQ(first, 0);
  ASSERT_NE(ring->Lock(6, &first), nullptr);
  ring->Unlock();
  EXPECT_EQ(first, 6);
  // This cursor counts indices, unlike the byte cursor of the vertex ring. Exactly six are left,
  // and a request that would end right at the capacity already restarts.
  ring->cursor = ring->capacity - 6;
  ASSERT_NE(ring->Lock(6, &first), nullptr);  // k + n == C restarts
  ring->Unlock();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(ring->Lock(ring->capacity + 1, &first), nullptr);
  auto locks = Calls(CallKind::kLockBuffer);
  // Three locks for four requests: the one larger than the ring was turned down before locking.
  ASSERT_EQ(locks.size(), 3u);
  EXPECT_EQ(locks[0].c, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
  // The second lock starts at byte 12 because six 16-bit indices precede it.
  EXPECT_EQ(locks[1].a, 12u);
  EXPECT_EQ(locks[1].c, D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK);
  EXPECT_EQ(locks[2].c, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
}

TEST_F(GeomPoolDeviceTest, LostDeviceDetachesRangesAndTheListUploadsAgainAfterTheReset) {
  RZ::CSharedTriangleList* quads = RZ::GetStaticQuadIndexList();
  ASSERT_TRUE(quads->MakeCurrent());
  RZ::CIndexPool* owner = static_cast<RZ::CIndexPool*>(quads->Range().owner);
  ASSERT_NE(owner, nullptr);
  // True lets go of the buffers and false makes them again. Direct3D 9 refuses to reset a device
  // while default-pool resources are alive, hence the check for a live count of 0.
  RZ::ReleaseGeomBuffers(true);
  EXPECT_EQ(quads->Range().owner, nullptr);
  EXPECT_EQ(RZ::GetDynamicVertexBuffer(), nullptr);
  EXPECT_EQ(qim::d3d9::LiveResourceCount(dev_), 0);
  EXPECT_FALSE(quads->MakeCurrent());  // no buffers while lost
  RZ::ReleaseGeomBuffers(false);
  ASSERT_NE(RZ::GetDynamicVertexBuffer(), nullptr);
  qim::d3d9::ClearRecordedCalls(dev_);
  ASSERT_TRUE(quads->MakeCurrent());
  EXPECT_EQ(Calls(CallKind::kLockBuffer).size(), 1u);  // uploaded again
  EXPECT_EQ(Calls(CallKind::kSetIndices).size(), 1u);
  // The range still has its owner this time, so the list finds its data in place and does not lock
  // again.
  ASSERT_TRUE(quads->MakeCurrent());
  EXPECT_EQ(Calls(CallKind::kLockBuffer).size(), 1u);  // and only once
}

// Lists are shared when byte size and key both match. The key -1 opts out, so c and d stay
// separate, and e differs from a by its size of 14 alone.
TEST_F(GeomPoolDeviceTest, SharedTriangleListsShareByByteSizeAndKey) {
  const uint16_t tris[6] = {0, 1, 2, 2, 1, 3};
  RZ::CSharedTriangleList* a = RZ::CSharedTriangleList::Get(12, 77, 2, tris);
  RZ::CSharedTriangleList* b = RZ::CSharedTriangleList::Get(12, 77, 2, tris);
  RZ::CSharedTriangleList* c = RZ::CSharedTriangleList::Get(12, -1, 2, tris);
  RZ::CSharedTriangleList* d = RZ::CSharedTriangleList::Get(12, -1, 2, tris);
  RZ::CSharedTriangleList* e = RZ::CSharedTriangleList::Get(14, 77, 2, tris);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_NE(c, d);
  EXPECT_NE(c, a);
  EXPECT_NE(e, a);
  EXPECT_EQ(RZ::CSharedTriangleList::Get(0, 5, 0, tris), nullptr);

  ASSERT_TRUE(a->MakeCurrent());
  auto* pool = static_cast<RZ::CIndexPool*>(a->Range().owner);
  ASSERT_NE(pool, nullptr);
  std::vector<uint8_t> bytes = Contents(pool->buffer, static_cast<UINT>(a->Range().start), 12);
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(std::memcmp(bytes.data(), tris, 12), 0);
  // The range is kept in bytes while a draw wants an index number, two bytes each.
  EXPECT_EQ(a->StartIndex(), a->Range().start / 2);
  a->Release();
  EXPECT_EQ(a->Range().owner, pool);
  b->Release();  // the last reference frees the list and its range
  EXPECT_EQ(pool->firstRange, nullptr);
  // Only the address of a is compared, as the list itself is gone by now.
  int count = 0;
  for (auto* l = RZ::CSharedTriangleList::First(); l != nullptr; l = l->Next()) {
    EXPECT_NE(l, a);
    ++count;
  }
  EXPECT_EQ(count, 4);  // c, d, e and the quad list
  c->Release();
  d->Release();
  e->Release();
}

// One row per vertex layout. By the Direct3D 9 format flags, 322 is position, colour and one
// texture coordinate pair (12 + 4 + 8 = 24 bytes); 324 swaps in a transformed position with rhw
// (28 bytes); 580 adds a second pair (36 bytes).
struct FreeFormCase {
  const char* name;
  uint32_t flags;
  int shadingType;
  DWORD fvf;
  UINT stride;
};

class FreeFormTest : public qimtest::RecordingRendererTest, public ::testing::WithParamInterface<FreeFormCase> {};

TEST_P(FreeFormTest, PathsWriteTheirVertexFormat) {
  const FreeFormCase& c = GetParam();
  RZ::CMaterial material;
  material.m_ShadingType = static_cast<uint8_t>(c.shadingType);
  // This mapping outlives the draw and the fixture does not reset it, so the test puts back a
  // neutral one at its end.
  RZ::SetRefractionScreenMapping(10.0f, 20.0f, 0.5f, 0.25f);

  const RZ::CFreeFormVertex verts[3] = {
      {1, 2, 3, 0xFF112233u, 0.1f, 0.2f}, {4, 5, 6, 0xFF445566u, 0.3f, 0.4f}, {7, 8, 9, 0xFF778899u, 0.5f, 0.6f}};
  const uint16_t tris[3] = {0, 2, 1};
  RZ::CFreeFormTriangles form;
  form.vertexCount = 3;
  form.triangleCount = 1;
  form.vertices = verts;
  form.triangles = tris;
  form.flags = c.flags;
  form.material = &material;
  RZ::DrawFreeFormTriangles(form);

  auto fvf = Calls(CallKind::kSetFVF);
  ASSERT_EQ(fvf.size(), 1u) << c.name;
  EXPECT_EQ(fvf[0].a, c.fvf) << c.name;
  auto stream = Calls(CallKind::kSetStreamSource);
  ASSERT_EQ(stream.size(), 1u);
  EXPECT_EQ(stream[0].c, c.stride) << c.name;
  auto draws = Calls(CallKind::kDrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].d, 3u);
  EXPECT_EQ(draws[0].f, 1u);
  // The material was applied before the draw: its depth function reached the device.
  bool zfunc = false;
  for (const auto& call : Calls(CallKind::kSetRenderState)) zfunc |= call.a == D3DRS_ZFUNC;
  EXPECT_TRUE(zfunc) << c.name;

  // The recorded b is the base vertex, so multiplying by the stride gives the byte position in the
  // ring.
  std::vector<uint8_t> bytes = Contents(RZ::GetDynamicVertexBuffer(), draws[0].b * c.stride, 3 * c.stride);
  ASSERT_EQ(bytes.size(), 3 * c.stride);
  float f[9];
  // The copy is capped at 36 bytes, the size of the nine floats. The colour sits among them as raw
  // bits and is not compared.
  std::memcpy(f, bytes.data() + c.stride, c.stride < 36 ? c.stride : 36);  // second vertex
  if (c.stride == 24) {
    EXPECT_EQ(f[2], 6.0f);  // the world path keeps z
  } else {
    EXPECT_EQ(f[0], 4.0f);
    EXPECT_EQ(f[2], 0.0f);  // the screen paths drop z
    EXPECT_EQ(f[3], 1.0f);  // rhw
  }
  if (c.stride == 36) {
    // The second coordinate pair is the screen position plus offset, times scale: (4 + 10) * 0.5 =
    // 7 and (5 + 20) * 0.25 = 6.25. It follows four position floats, the colour and the first
    // pair, hence the slots 7 and 8.
    EXPECT_FLOAT_EQ(f[7], (4.0f + 10.0f) * 0.5f);
    EXPECT_FLOAT_EQ(f[8], (5.0f + 20.0f) * 0.25f);
  }
  std::vector<uint8_t> idx = Contents(RZ::GetDynamicIndexBuffer(), draws[0].e * 2, 6);
  ASSERT_EQ(idx.size(), 6u);
  EXPECT_EQ(std::memcmp(idx.data(), tris, 6), 0);
  RZ::SetRefractionScreenMapping(0, 0, 1, 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, FreeFormTest,
                         ::testing::Values(FreeFormCase{"world", 0, 37, 322, 24},
                                           FreeFormCase{"screen", 0x4, 5, 324, 28},
                                           FreeFormCase{"refraction", 0x4, 37, 580, 36}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
