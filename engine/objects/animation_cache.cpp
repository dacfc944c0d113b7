/*
 * Keeps loaded animations in an intrusive linked list, so that one key maps to one shared object.
 * The list itself holds no reference: an animation stays listed while callers or the ring hold it,
 * and the last Release unlinks and deletes it. LoadAnimation looks the key up under the lock,
 * reads and parses with the lock free, then locks again to publish. Find, Link, Unlink and Count
 * take no lock themselves, so their callers must already hold it.
 */
#include "engine/objects/animation_cache.h"

#include <cstring>
#include <memory>
#include <string>

#include "engine/foundation/file_cache.h"
#include "engine/foundation/files.h"
#include "engine/foundation/log.h"
#include "engine/foundation/to_lower_ascii.h"

namespace RZ {

namespace {

struct AnimationCacheState {
  // Recursive because LoadAnimation and ShutdownAnimations call AddRef or Release, which lock
  // again, while already holding it.
  std::recursive_mutex lock;
  CAnimation* head = nullptr;
  CAnimation* ring[kAnimationRingSize] = {};
  int ringNext = 0;
  std::string folder = kAnimationFolder;
};

AnimationCacheState& State() {
  // Never destroyed: animations released during static destruction still find their lock.
  static AnimationCacheState* state = new AnimationCacheState();
  return *state;
}

// The cache key of a name: its base name without folders or extension, lower-cased.
std::string AnimationKey(const char* name) {
  // Holds a base name of at most 255 characters plus the terminator; a longer one yields an empty
  // key, which LoadAnimation turns into null.
  char base[256] = {};
  // Both separators count: names come from data files written on either kind of system.
  const char* file = name;
  for (const char* p = name; *p != 0; ++p) {
    if (*p == '\\' || *p == '/') file = p + 1;
  }
  const size_t length = std::strlen(file);
  if (length >= sizeof(base)) return {};
  SplitFileName(file, base, nullptr);
  ToLowerAscii(base);
  return base;
}

}  // namespace

class CAnimationCacheAccess {
 public:
  static CAnimation* Find(const std::string& key) {
    for (CAnimation* a = State().head; a != nullptr; a = a->m_Next) {
      if (a->m_Name == key) return a;
    }
    return nullptr;
  }
  static void Link(CAnimation* a) {
    a->m_Next = State().head;
    State().head = a;
    a->m_Listed = true;
  }
  static void Unlink(CAnimation* a) {
    if (!a->m_Listed) return;
    // Walks the links rather than the nodes, so removing the head needs no special case.
    for (CAnimation** p = &State().head; *p != nullptr; p = &(*p)->m_Next) {
      if (*p == a) {
        *p = a->m_Next;
        break;
      }
    }
    a->m_Next = nullptr;
    a->m_Listed = false;
  }
  static void AddRef(const CAnimation* a) {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    ++a->m_RefCount;
  }
  static void Release(const CAnimation* a) {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    QIM_ASSERT(a->m_RefCount > 0);
    if (--a->m_RefCount > 0) return;
    CAnimation* self = const_cast<CAnimation*>(a);
    // Unlinking comes before the delete and under the same lock, so Find can't reach a freed node.
    // An animation that was never listed passes through Unlink unchanged.
    Unlink(self);
    delete self;
  }
  static int32_t RefCount(const CAnimation* a) {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    return a->m_RefCount;
  }
  static int Count() {
    int n = 0;
    for (CAnimation* a = State().head; a != nullptr; a = a->m_Next) ++n;
    return n;
  }
};

void CAnimation::AddRef() const { CAnimationCacheAccess::AddRef(this); }
void CAnimation::Release() const { CAnimationCacheAccess::Release(this); }
int32_t CAnimation::GetRefCount() const { return CAnimationCacheAccess::RefCount(this); }

std::recursive_mutex& AnimationLock() { return State().lock; }

void InitAnimations() {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  State().folder = kAnimationFolder;
  SetCacheBudget();
}

void ShutdownAnimations() {
  {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    for (CAnimation*& slot : State().ring) {
      if (CAnimation* a = slot) {
        // The slot is emptied before its reference is dropped, so the ring never points at a
        // deleted animation. Animations still referenced elsewhere survive this and stay in the
        // list.
        slot = nullptr;
        a->Release();
      }
    }
    State().ringNext = 0;
  }
  ClearFileCache();
}

std::string AnimationPath(const char* name) {
  std::string folder;
  {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    folder = State().folder;
  }
  // The tests run left to right, so a name of one or two characters is never read past its
  // terminator.
  const bool absolute = name[0] != 0 && name[1] == ':' && name[2] == '\\';
  if (folder.empty() || absolute) return name;
  // For example, "aa_walk.anm" becomes "Data\Animations\AutoAnimated\aa_walk.anm" with the default
  // folder.
  if (std::strncmp(name, "aa_", 3) == 0) return folder + "\\AutoAnimated\\" + name;
  return folder + "\\" + name;
}

CAnimation* LoadAnimation(const char* name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  const std::string key = AnimationKey(name);
  if (key.empty()) return nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    if (CAnimation* found = CAnimationCacheAccess::Find(key)) {
      // The reference is taken before the lock is let go; otherwise a Release on the other thread
      // could delete the animation in between.
      found->AddRef();
      return found;
    }
  }
  const std::string path = AnimationPath(name);
  const int32_t length = GetCachedFileLength(path.c_str());
  if (length <= 0) return nullptr;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(length)]);
  if (ReadCachedFile(path.c_str(), buffer.get(), length) != length) {
    QIM_LOG("anim", "Can't load anim %s", name);
    return nullptr;
  }
  const char* why = "";
  CAnimation* animation = ParseAnimation(buffer.get(), static_cast<size_t>(length), key.c_str(), &why);
  buffer.reset();
  if (animation == nullptr) {
    QIM_LOG("anim", "%s: %s", name, why);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  // Loading runs on the main thread, but should another load have published the name meanwhile,
  // that one is the animation of the name.
  if (CAnimation* found = CAnimationCacheAccess::Find(key)) {
    // The duplicate holds only the reference from ParseAnimation and was never listed, so this
    // deletes it at once.
    animation->Release();
    found->AddRef();
    return found;
  }
  CAnimationCacheAccess::Link(animation);
  AnimationCacheState& s = State();
  // The new animation ends up with two references, the caller's and the ring's. The slot is
  // overwritten before its previous occupant is released, since that may delete it. After slot 49
  // the index returns to 0, so the oldest load is replaced first.
  CAnimation* previous = s.ring[s.ringNext];
  s.ring[s.ringNext] = animation;
  animation->AddRef();
  s.ringNext = (s.ringNext + 1) % kAnimationRingSize;
  if (previous != nullptr) previous->Release();
  return animation;
}

namespace testing {

void SetAnimationFolder(const char* folder) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  State().folder = folder != nullptr ? folder : "";
}

int LoadedAnimationCount() {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  return CAnimationCacheAccess::Count();
}

// The lock ends with the call, so the pointer stays good only while a reference is held elsewhere.
CAnimation* FindLoadedAnimation(const char* key) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  return CAnimationCacheAccess::Find(key != nullptr ? key : "");
}

CAnimation* RingEntry(int i) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  return i >= 0 && i < kAnimationRingSize ? State().ring[i] : nullptr;
}

int RingNextIndex() {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  return State().ringNext;
}

}  // namespace testing

}  // namespace RZ
