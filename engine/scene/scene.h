// A loaded film: the names, tracks, float channels, timeline elements and set objects of one
// ".flm" file, its child scenes, its placement and the main object it drives. The game scene
// driver loads one per scored game, steps it in ticks of 100 ms and evaluates it every frame;
// the games talk to it through named float channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/damped_value.h"
#include "engine/foundation/matrix.h"
#include "engine/foundation/ref_counted.h"
#include "engine/scene/scene_element.h"
#include "engine/scene/scene_object.h"

namespace RZ {

class CPropElement;
class CSceneItem;
class Object;
class CSetupElement;

// Scene flag bits.
constexpr uint32_t kSceneOwnTick = 0x100;
constexpr uint32_t kSceneNeedsSetup = 0x1000;
constexpr uint32_t kSceneAi = 0x40000;
constexpr uint32_t kSceneSubScene = 0x80000;
constexpr uint32_t kSceneLinkedChild = 0x100000;
constexpr uint32_t kSceneBeingDeleted = 0x1000000;
constexpr uint32_t kSceneDollyRider = 0x8000000;
constexpr uint32_t kSceneCraneRider = 0x4000000;

// Scene option bits.
constexpr uint32_t kOptionTrailer = 1u << 1;
constexpr uint32_t kOptionDolly = 1u << 2;
constexpr uint32_t kOptionCrane = 1u << 3;

// Creation flag bits.
constexpr uint32_t kCreationDolly = 1u << 0;
constexpr uint32_t kCreationCrane = 1u << 1;

// Sub-scenes and linked children nest at most this deep.
constexpr int kMaxSceneDepth = 8;

struct CSceneVariable {
  float value = 0.0f;
  uint32_t flags = 0;  // bit 1: extras leave
  uint32_t extra = 0xFFFFFFFFu;
  std::vector<int32_t> keys;
  int32_t index = -1;
};
constexpr uint32_t kChannelExtrasLeave = 1u << 1;

struct CSceneTrack {
  int32_t name = -1;
  uint8_t shared = 0;
  uint8_t dummy = 0;
};

// The 60-byte file header, field by field.
struct CSceneHeader {
  uint32_t reserved0 = 0;
  uint32_t version = 0;
  uint32_t nameBlockSize = 0;
  int32_t linkedChild = -1;
  uint8_t skipA = 0;
  uint8_t skipB = 0;
  uint8_t names = 0;
  uint8_t channels = 0;
  int16_t startTick = 0;
  uint16_t elements = 0;
  uint8_t tracks = 0;
  uint8_t fileFlags = 0;
  uint8_t setObjects = 0;
  uint8_t subScenes = 0;
  int32_t label = -1;
};

struct CFoundItem {
  int32_t index = -1;
  int32_t child = -1;
};

class CScene {
 public:
  CScene();
  ~CScene();
  CScene(const CScene&) = delete;
  CScene& operator=(const CScene&) = delete;

  // Raises the being-deleted flag and destroys the scene.
  void Delete();

  // Reading (the file reader fills an empty scene).
  void ReadFromImage(const uint8_t* data, size_t size, const char* name);

  // The ticks and the frame step.
  void Tick();
  void UpdateFrame();

  // Channels.
  float GetVariable(const char* name) const;
  bool SetVariable(const char* name, float value);
  float GetChannelValue(int32_t index) const;
  bool HaveExtrasLeft() const;

  // Random numbers: the engine generator for AI scenes, the scene's own otherwise.
  float Random(float lo, float hi);
  // The first i with r <= weight i (weights at a stride of `stride` floats); the fallback pick when
  // none matches.
  int32_t WeightedPick(float r, const float* weights, int32_t n, int32_t stride = 1);

  // Set objects and objects.
  CFoundItem FindItem(int32_t role, int32_t n) const;
  void BindObject(int32_t role, int32_t n, ISceneObject* object);
  void Place(const CVector3& position, float heading, ISceneObject* mainObject);
  // The same for the game's objects (the presenter), seen through their scene bodies.
  void BindObject(int32_t role, int32_t n, Object* object);
  void Place(const CVector3& position, float heading, Object* mainObject);
  void BindObject(int32_t role, int32_t n, std::nullptr_t) { BindObject(role, n, static_cast<ISceneObject*>(nullptr)); }
  void Place(const CVector3& position, float heading, std::nullptr_t) {
    Place(position, heading, static_cast<ISceneObject*>(nullptr));
  }
  void ActivateAll();
  void SetGlobalAltitude(float altitude, float seconds);
  void PlaceTarget(CVector3& position, float& heading, bool keepHeight, const CPropElement* setObject) const;
  // Where the dolly stands: the position (and yaw) of the 3-D object of the first set object
  // flagged dolly that has one; the origin (yaw 0) when none has.
  CVector3 GetDollyPlace(float* yaw = nullptr) const;

  // For the elements.
  const char* GetName(int32_t index) const;
  void PushActive(CSceneElement* element);
  CSceneElement* FindElement(int32_t id) const;
  CPropElement* FindSetObject(int32_t id) const;
  CPropElement* FindSetObjectByObject(const ISceneObject* object) const;
  void SetDrawable(int32_t index, ISceneObject* object);
  void AddCountdown(int32_t delay, CSceneElement* element);
  void QueueCommand(const CSceneCommand& command, ISceneObject* object, const CSetupElement* lookAtSource);
  bool IsTrackDone(int32_t track) const;
  int32_t FindTrack(const char* name) const;
  CDampedValue& GetPhaseRateMover() { return m_PhaseRateMover; }
  CScene* GetTopScene() { return m_Parent ? m_Parent : this; }

  // Counts and tables, bounds-checked.
  int32_t GetElementCount() const { return static_cast<int32_t>(m_Elements.size()); }
  CSceneElement* GetElement(int32_t i) const;
  int32_t GetSetObjectCount() const { return static_cast<int32_t>(m_SetObjects.size()); }
  CPropElement* GetSetObject(int32_t i) const;
  ISceneObject* GetDrawable(int32_t i) const;
  int32_t GetNameCount() const { return static_cast<int32_t>(m_Names.size()); }
  int32_t GetChannelCount() const { return static_cast<int32_t>(m_Channels.size()); }
  const CSceneVariable& GetChannel(int32_t i) const { return m_Channels[static_cast<size_t>(i)]; }
  CSceneVariable& Channel(int32_t i) { return m_Channels[static_cast<size_t>(i)]; }
  int32_t GetTrackCount() const { return static_cast<int32_t>(m_Tracks.size()); }
  const CSceneTrack& GetTrack(int32_t i) const { return m_Tracks[static_cast<size_t>(i)]; }
  const std::vector<int32_t>& GetSubSceneNames() const { return m_SubSceneNames; }
  int32_t GetChildCount() const { return static_cast<int32_t>(m_Children.size()); }
  CScene* GetChild(int32_t i) const;
  CScene* GetParent() const { return m_Parent; }
  const CSceneHeader& GetHeader() const { return m_Header; }
  uint32_t GetFlags() const { return m_SceneFlags; }
  void SetSceneFlag(uint32_t bits, bool on) { m_SceneFlags = on ? (m_SceneFlags | bits) : (m_SceneFlags & ~bits); }
  uint32_t GetOptions() const { return m_Options; }
  uint32_t GetCreationFlags() const { return m_CreationFlags; }
  int32_t GetCameraIndex() const { return m_CameraIndex; }
  int32_t GetTickCount() const { return m_TickCount; }
  int32_t GetFrameDelta() const { return m_FrameDelta; }
  float GetPhase() const { return m_Phase; }
  float GetPhaseRate() const { return m_PhaseRate; }
  ISceneObject* GetMainObject() const { return m_MainObject.Get(); }
  const CMatrix43& GetPlacement() const { return m_Placement; }
  float GetHeading() const { return m_Heading; }
  float GetPlacedHeight() const { return m_PlacedHeight; }
  float GetGlobalAltitude() const { return m_GlobalAltitude.Value(); }
  uint32_t GetFileVersion() const { return m_Header.version; }
  const std::string& GetFileName() const { return m_FileName; }
  int32_t CountActive() const;
  bool IsAi() const { return (m_SceneFlags & kSceneAi) != 0; }

  // Loading as a child (the file reader's sub-scene and linked-child steps).
  void LinkChild(CScene* child, bool linkedChild);
  // Loads the sub-scenes and the linked child; refuses cycles and nesting past kMaxSceneDepth.
  void LoadChildren(int depth);

  // The run budget of one tick: a cycle of instant elements cannot hang the game.
  int64_t GetRunBudget() const { return 64 * static_cast<int64_t>(m_Elements.size()) + 1024; }

 private:
  friend class CSceneReader;
  friend CScene* LoadSceneAt(const char* name, bool ownTick, int depth);

  bool LoadChildAllowed(const char* name, int depth);
  void CountDownNodes();
  void CountDownCommands();
  void UpdateTracks();
  bool IsTrackDoneHere(int32_t track) const;
  void ClearTrack(int32_t track);
  void ReleaseMainObject();
  void DeleteContents();
  void SetUpProps();

  struct CCountdownNode {
    int32_t remaining;
    CSceneElement* element;
  };
  struct CQueuedCommand {
    CSceneCommand command;
    TRef<ISceneObject> object;
    const CSetupElement* lookAtSource;
  };

  uint32_t m_RandomState = 0;
  CScene* m_Parent = nullptr;
  std::vector<std::unique_ptr<CScene>> m_Children;
  CSceneHeader m_Header;
  uint32_t m_SceneFlags = kSceneNeedsSetup;
  uint32_t m_Options = 0;
  std::vector<char> m_NameBlock;     // the file's name block plus one terminating zero
  std::vector<const char*> m_Names;  // into m_NameBlock; null for a name that is not there
  std::vector<std::unique_ptr<CPropElement>> m_SetObjects;
  std::vector<std::unique_ptr<CSceneElement>> m_Elements;
  std::unordered_map<int32_t, CSceneElement*> m_ElementIds;  // id -> first element with it
  std::vector<CSceneTrack> m_Tracks;
  std::vector<TRef<ISceneObject>> m_Drawables;
  std::vector<int32_t> m_SubSceneNames;
  CSceneElement* m_ActiveHead = nullptr;
  std::vector<CCountdownNode> m_Countdown;  // oldest first
  std::vector<CQueuedCommand> m_Commands;   // oldest first
  std::vector<CQueuedCommand> m_CommandsDue;
  int32_t m_LastFrameTime = 0;
  int32_t m_FrameDelta = 0;
  int32_t m_TickCount = 0;
  CMatrix43 m_Placement;
  float m_Heading = 0.0f;
  float m_PlacedHeight = 0.0f;
  std::vector<CSceneVariable> m_Channels;
  TRef<ISceneObject> m_MainObject;
  CDampedValue m_PhaseRateMover;
  float m_Phase = 0.0f;
  float m_PhaseRate = 0.0f;
  int32_t m_CameraIndex = -1;
  uint32_t m_CreationFlags = 0;
  CDampedValue m_GlobalAltitude;
  std::string m_FileName;
  bool m_BudgetTraced = false;
};

// Loads a scene by name ("x.flm"): null for a missing "None.flm" or a missing three-digit name;
// any other missing scene loads "ai_donothing.flm" instead (an empty scene when that is missing
// too). Sub-scenes are loaded with own tick.
CScene* LoadScene(const char* name, bool ownTick = false);
// The same at a nesting depth (children of a scene being loaded).
CScene* LoadSceneAt(const char* name, bool ownTick, int depth);

}  // namespace RZ
