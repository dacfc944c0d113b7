#pragma once
// One base for the engine's reference-counted resources (meshes, skeletons, animations, scenes)
// and the holder that keeps one reference. The count is atomic: the posing worker and the main
// thread may both hold a resource. A resource is deleted when its last reference goes.

#include <atomic>
#include <cstdint>
#include <utility>

namespace RZ {

class CRefCounted {
 public:
  CRefCounted() = default;
  CRefCounted(const CRefCounted&) = delete;
  CRefCounted& operator=(const CRefCounted&) = delete;

  void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; deletes the object and returns 0 when it was the last.
  int32_t Release() const {
    const int32_t left = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

 protected:
  virtual ~CRefCounted() = default;

 private:
  mutable std::atomic<int32_t> m_RefCount{0};
};

// Holds one reference to a CRefCounted (or to any class with AddRef/Release of the same meaning).
template <typename T>
class TRef {
 public:
  TRef() = default;
  TRef(T* object) : m_Object(object) {  // NOLINT(google-explicit-constructor): a holder of T*
    if (m_Object != nullptr) m_Object->AddRef();
  }
  TRef(const TRef& other) : TRef(other.m_Object) {}
  TRef(TRef&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
  template <typename U>
  TRef(const TRef<U>& other) : TRef(other.Get()) {}  // NOLINT(google-explicit-constructor)
  ~TRef() { Reset(); }

  TRef& operator=(const TRef& other) {
    TRef(other).Swap(*this);
    return *this;
  }
  TRef& operator=(TRef&& other) noexcept {
    TRef(std::move(other)).Swap(*this);
    return *this;
  }
  TRef& operator=(T* object) {
    TRef(object).Swap(*this);
    return *this;
  }

  // Takes over a reference the caller already owns (no AddRef).
  static TRef Adopt(T* object) {
    TRef ref;
    ref.m_Object = object;
    return ref;
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(m_Object, nullptr); }

  void Reset() {
    if (T* object = std::exchange(m_Object, nullptr)) object->Release();
  }
  void Swap(TRef& other) noexcept { std::swap(m_Object, other.m_Object); }

  T* Get() const { return m_Object; }
  T* operator->() const { return m_Object; }
  T& operator*() const { return *m_Object; }
  explicit operator bool() const { return m_Object != nullptr; }
  bool operator==(const TRef& other) const { return m_Object == other.m_Object; }
  bool operator==(const T* other) const { return m_Object == other; }

 private:
  T* m_Object = nullptr;
};

}  // namespace RZ
