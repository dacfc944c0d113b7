// The two families of scene records (timeline elements and set objects) share one base, so the
// reader can ask a record of either family which table it joins and resolve its links; and the
// bounds-checked view of one record that every record reader goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace RZ {

class CScene;

// Element kinds of the record head.
enum ESceneKind : uint32_t {
  kKindPlain = 0,
  kKindSequence = 1,
  kKindAnim = 2,
  kKindChoice = 3,
  kKindSetup = 4,
  kKindProp = 5,
  kKindActor = 6,
  kKindShot = 7,
  kKindCamera = 8,
  kKindCommand = 9,
};

// Name index of the fixed name "look_at".
constexpr int32_t kLookAtNameIndex = -10;

// One record of a scene file: reads give the field at an offset from the record start, or the
// fallback when the field does not lie wholly inside the record. Records may start at any byte,
// so every read copies.
class CRecordView {
 public:
  CRecordView(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  size_t Size() const { return m_Size; }
  bool Has(size_t offset, size_t count) const { return offset <= m_Size && count <= m_Size - offset; }
  uint8_t U8(size_t offset, uint8_t fallback = 0) const { return Get(offset, fallback); }
  uint16_t U16(size_t offset, uint16_t fallback = 0) const { return Get(offset, fallback); }
  uint32_t U32(size_t offset, uint32_t fallback = 0) const { return Get(offset, fallback); }
  int32_t I32(size_t offset, int32_t fallback = 0) const { return Get(offset, fallback); }
  float F32(size_t offset, float fallback = 0.0f) const { return Get(offset, fallback); }

 private:
  template <typename T>
  T Get(size_t offset, T fallback) const {
    if (!Has(offset, sizeof(T))) return fallback;
    T v;
    std::memcpy(&v, m_Data + offset, sizeof(T));
    return v;
  }
  const uint8_t* m_Data;
  size_t m_Size;
};

class CSceneItem {
 public:
  virtual ~CSceneItem() = default;
  // True for timeline elements, false for set objects.
  virtual bool IsTimelineElement() const = 0;
  // Turns the ids read from the record into elements of the scene.
  virtual void ResolveLinks() = 0;
  // Reads the record; false when the record is too short for the kind's fixed part.
  virtual bool Read(const CRecordView& record, uint32_t fileVersion) = 0;
  uint32_t GetKind() const { return m_Kind; }
  void SetKind(uint32_t kind) { m_Kind = kind; }

 protected:
  uint32_t m_Kind = 0;
};

// Constructs the item of a record's kind and lets it read the record: null for a kind outside
// 0..9 and for a record too short for its kind.
CSceneItem* CreateSceneItem(uint32_t kind, const CRecordView& record, uint32_t fileVersion);

}  // namespace RZ
