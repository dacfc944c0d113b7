// The process-wide cache of loaded animations: a list keyed by lower-cased base name, reference
// counts, and a ring that keeps the 50 most recently loaded animations alive, all under one
// re-entrant lock (the only lock both posing threads share: Release may run on the worker when a
// cross-fade ends during posing). Files come through the file-data cache, from
// "Data\Animations" (names beginning "aa_" from its "AutoAnimated" folder).
//
// Loading runs on the main thread. A file is parsed completely before the animation is entered
// in the list and the ring, so no half-made animation is ever visible.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/objects/animation.h"

namespace RZ {

inline constexpr int kAnimationRingSize = 50;
inline constexpr const char* kAnimationFolder = "Data\\Animations";

// Engine start: sets the animation folder to "Data\Animations" and the file-data cache budget.
void InitAnimations();
// Engine stop: releases the 50 ring entries (emptying the ring) and clears the file-data cache.
void ShutdownAnimations();

// The animation of a file name with one reference for the caller, or null (missing file, short
// read, bad contents). The same base name in any letter case or folder gives the same animation
// with one more reference and reads no file; a fresh load also enters the ring (one reference
// more), releasing the ring slot's previous occupant.
CAnimation* LoadAnimation(const char* name);
// The file path LoadAnimation reads for a name: the name itself when the folder is empty or the
// name starts with a drive ("X:\"), else "<folder>\<name>" or "<folder>\AutoAnimated\<name>" for
// names beginning "aa_".
std::string AnimationPath(const char* name);

// The animation lock: guards the list of loaded animations, their reference counts and the ring.
std::recursive_mutex& AnimationLock();

namespace testing {
// Replaces the animation folder (empty: names are paths as they stand).
void SetAnimationFolder(const char* folder);
// Animations in the list.
int LoadedAnimationCount();
// The animation in the list with this key (lower-cased base name), or null; no reference taken.
CAnimation* FindLoadedAnimation(const char* key);
// Ring slot i (0..49), or null; no reference taken.
CAnimation* RingEntry(int i);
int RingNextIndex();
}  // namespace testing

}  // namespace RZ
