/*
 * Builds the sets of random animations and shares them by mesh name. EnsureVariantSet searches a
 * global list of live sets, and only when none matches does it ask the name index for a count,
 * load the variants and link a new set. The list does not own its sets: a set releases its
 * variants and unlinks itself when destroyed.
 */
#include "engine/objects/anim_variant_set.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/objects/animation.h"
#include "engine/objects/animation_cache.h"
#include "engine/objects/mesh_record.h"
#include "engine/render/device.h"

namespace RZ {
namespace {
CAnimVariantSet* g_First = nullptr;
int32_t g_Live = 0;
}  // namespace

CAnimVariantSet::CAnimVariantSet() { ++g_Live; }

CAnimVariantSet::~CAnimVariantSet() {
  for (CAnimation* a : m_Variants) {
    if (a != nullptr) a->Release();
  }
  // Walking the links instead of the sets lets one assignment remove either the head or a later
  // set.
  CAnimVariantSet** link = &g_First;
  while (*link != nullptr && *link != this) link = &(*link)->m_Next;
  if (*link == this) *link = m_Next;
  --g_Live;
}

CAnimation* CAnimVariantSet::Variant(int32_t i) const {
  return (i >= 0 && i < VariantCount()) ? m_Variants[static_cast<size_t>(i)] : nullptr;
}

int32_t CAnimVariantSet::LiveCount() { return g_Live; }

void EnsureVariantSet(CMeshRecord& mesh) {
  if ((mesh.m_Flags & kMeshRandomAnimations) == 0 || mesh.m_VariantSet) return;
  for (CAnimVariantSet* s = g_First; s != nullptr; s = s->m_Next) {
    if (std::strcmp(s->m_Name, mesh.m_Name) == 0) {
      mesh.m_VariantSet = s;
      return;
    }
  }
  char name[64];
  std::snprintf(name, sizeof name, "aa_%s_v00.anm", mesh.m_Name);
  const int32_t count = GetAutoAnimatedIndex().GetCount(name);
  // The mesh stays without a set, so a later call asks the index again.
  if (count <= 0) return;
  auto* set = new (std::nothrow) CAnimVariantSet;
  if (set == nullptr) return;
  std::snprintf(set->m_Name, sizeof set->m_Name, "%s", mesh.m_Name);
  set->m_Variants.resize(static_cast<size_t>(count), nullptr);
  // A count of 3 loads v00 to v02. A failed load keeps its slot, so variant indexes still match
  // the file numbers.
  for (int32_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "aa_%s_v%02d.anm", mesh.m_Name, i);
    set->m_Variants[static_cast<size_t>(i)] = LoadAnimation(name);  // null when it does not load
  }
  set->m_Next = g_First;
  g_First = set;
  mesh.m_VariantSet = set;
}

}  // namespace RZ
