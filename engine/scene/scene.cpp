/*
 * Steps a film's timeline in ticks of 100 ms and places its set objects and objects between ticks.
 * A tick first ticks the child scenes, then counts down timed finishes and queued commands, clears
 * finished tracks, and runs elements off an intrusive active list until it is empty; the set
 * objects tick last. The frame step reads the tick count and phase that the tick leaves behind.
 * Tracks and channels are matched between a scene and its children by name, since the scenes have
 * separate name tables. The scene owns its elements, set objects and children, while the queues
 * and lists point into them, so teardown empties those first.
 */
#include "engine/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/angle.h"
#include "engine/foundation/files.h"
#include "engine/foundation/log.h"
#include "engine/foundation/random.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene_command.h"
#include "engine/scene/scene_file.h"

namespace RZ {

namespace {
// Brings a phase into [0, 1): 1.05 gives 0.05 and -0.25 gives 0.75. The last test is needed
// because adding 1 to a tiny negative rounds to exactly 1, which must read as 0.
float WrapToUnit(float x) {
  if (!std::isfinite(x)) return 0.0f;
  float f = x - std::trunc(x);
  if (f < 0.0f) f += 1.0f;
  return f >= 1.0f ? 0.0f : f;
}
bool SameName(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }
// A track is one bit of a 32-bit mask. Outside 0 to 31 the shift would be undefined, so the answer
// is 0, which callers take as "no such track".
uint32_t TrackBit(int32_t track) { return (track >= 0 && track < 32) ? (1u << track) : 0u; }
}  // namespace

CScene::CScene() {
  m_Countdown.reserve(16);
  m_Commands.reserve(8);
  m_CommandsDue.reserve(8);
}

CScene::~CScene() { DeleteContents(); }

// For scenes the caller owns. A linked child sits in its parent's list of unique pointers, which
// would delete it a second time.
void CScene::Delete() {
  m_SceneFlags |= kSceneBeingDeleted;
  delete this;
}

// The order matters: the main object goes first, while the set objects still hold the objects to
// unlink from it, and the queues are emptied before the elements they point to are destroyed.
// Children are flagged before their own destructors run this same path.
void CScene::DeleteContents() {
  m_SceneFlags |= kSceneBeingDeleted;
  ReleaseMainObject();
  for (auto& d : m_Drawables) d.Reset();
  m_Countdown.clear();
  m_Commands.clear();
  m_CommandsDue.clear();
  m_ActiveHead = nullptr;
  for (auto& p : m_SetObjects) p->Release();
  m_SetObjects.clear();
  m_Elements.clear();
  m_ElementIds.clear();
  for (auto& c : m_Children) c->m_SceneFlags |= kSceneBeingDeleted;
  m_Children.clear();
}

// --- lookups -------------------------------------------------------------------------------

const char* CScene::GetName(int32_t index) const {
  // Answered before the range check, so the look-at name needs no entry in the file's table.
  if (index == kLookAtNameIndex) return "look_at";
  if (index < 0 || index >= static_cast<int32_t>(m_Names.size())) return nullptr;
  return m_Names[static_cast<size_t>(index)];
}

CSceneElement* CScene::FindElement(int32_t id) const {
  auto it = m_ElementIds.find(id);
  return it == m_ElementIds.end() ? nullptr : it->second;
}

CPropElement* CScene::FindSetObject(int32_t id) const {
  for (auto& p : m_SetObjects)
    if (p->GetId() == id) return p.get();
  return nullptr;
}

CPropElement* CScene::FindSetObjectByObject(const ISceneObject* object) const {
  if (object == nullptr) return nullptr;
  for (auto& p : m_SetObjects)
    if (p->GetObject() == object) return p.get();
  return nullptr;
}

CSceneElement* CScene::GetElement(int32_t i) const {
  return (i >= 0 && i < GetElementCount()) ? m_Elements[static_cast<size_t>(i)].get() : nullptr;
}
CPropElement* CScene::GetSetObject(int32_t i) const {
  return (i >= 0 && i < GetSetObjectCount()) ? m_SetObjects[static_cast<size_t>(i)].get() : nullptr;
}
ISceneObject* CScene::GetDrawable(int32_t i) const {
  return (i >= 0 && i < static_cast<int32_t>(m_Drawables.size())) ? m_Drawables[static_cast<size_t>(i)].Get() : nullptr;
}
CScene* CScene::GetChild(int32_t i) const {
  return (i >= 0 && i < GetChildCount()) ? m_Children[static_cast<size_t>(i)].get() : nullptr;
}

void CScene::SetDrawable(int32_t index, ISceneObject* object) {
  if (index >= 0 && index < static_cast<int32_t>(m_Drawables.size())) m_Drawables[static_cast<size_t>(index)] = object;
}

int32_t CScene::CountActive() const {
  int32_t n = 0;
  for (auto& e : m_Elements) n += e->GetState() == kRunning;
  return n;
}

// Compares the text, not the name index, because an index means something only within its own
// scene. A track without a name is never found.
int32_t CScene::FindTrack(const char* name) const {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < GetTrackCount(); ++i)
    if (SameName(GetName(m_Tracks[static_cast<size_t>(i)].name), name)) return i;
  return -1;
}

// --- children ------------------------------------------------------------------------------

void CScene::LinkChild(CScene* child, bool linkedChild) {
  // Takes ownership of the child. The child's tracks must already be read, as tracks with the same
  // name on both sides are marked shared here; UpdateTracks relies on that mark to let the parent
  // clear them for both.
  child->m_SceneFlags |= kSceneSubScene | (linkedChild ? kSceneLinkedChild : 0);
  child->m_Parent = this;
  for (auto& ct : child->m_Tracks) {
    const char* name = child->GetName(ct.name);
    const int32_t mine = FindTrack(name);
    if (mine >= 0) {
      ct.shared = 1;
      m_Tracks[static_cast<size_t>(mine)].shared = 1;
    }
  }
  m_Children.emplace_back(child);
}

// --- the active list, countdown and command queue ------------------------------------------

void CScene::PushActive(CSceneElement* element) {
  // The list runs through the elements themselves, so an element can stand in it only once; the
  // flag keeps a second push from overwriting its link and losing the rest of the list. The last
  // one pushed runs first.
  if (element == nullptr || (element->GetFlags() & kElemOnActiveList)) return;
  element->SetFlags(element->GetFlags() | kElemOnActiveList);
  element->m_NextActive = m_ActiveHead;
  m_ActiveHead = element;
}

void CScene::AddCountdown(int32_t delay, CSceneElement* element) { m_Countdown.push_back({delay, element}); }

// A delay of 2 drops to 1, then to 0, where the element is asked to finish if it still runs; the
// node is dropped one countdown later, at -1. A node added with delay 0 goes straight to -1 and
// finishes nothing. Kept nodes move forward in place, so their order stays.
void CScene::CountDownNodes() {
  size_t kept = 0;
  for (size_t i = 0; i < m_Countdown.size(); ++i) {
    CCountdownNode node = m_Countdown[i];
    --node.remaining;
    if (node.remaining == 0 && node.element->GetState() == kRunning) node.element->RequestFinish();
    if (node.remaining < 0) continue;
    m_Countdown[kept++] = node;
  }
  m_Countdown.resize(kept);
}

void CScene::QueueCommand(const CSceneCommand& command, ISceneObject* object, const CSetupElement* lookAtSource) {
  m_Commands.push_back({command, TRef<ISceneObject>(object), lookAtSource});
}

// Due commands are moved to a list of their own before the first one runs, so a command queued by
// a running one joins the waiting queue without disturbing this pass. Delays of 0 and 1 both fall
// due at the next countdown.
void CScene::CountDownCommands() {
  m_CommandsDue.clear();
  size_t kept = 0;
  for (size_t i = 0; i < m_Commands.size(); ++i) {
    CQueuedCommand& q = m_Commands[i];
    if (--q.command.delay <= 0) {
      q.command.delay = 0;
      m_CommandsDue.push_back(std::move(q));
    } else {
      // An entry that keeps its place is left alone, as moving it onto itself could lose its
      // contents.
      if (kept != i) m_Commands[kept] = std::move(q);
      ++kept;
    }
  }
  while (m_Commands.size() > kept) m_Commands.pop_back();
  // The newest first, as they stand in the queue.
  for (auto it = m_CommandsDue.rbegin(); it != m_CommandsDue.rend(); ++it)
    RunSceneCommand(GetName(it->command.name), GetName(it->command.argument), this, it->object.Get(), it->command,
                    it->lookAtSource);
  m_CommandsDue.clear();
}

// --- tracks --------------------------------------------------------------------------------

bool CScene::IsTrackDoneHere(int32_t track) const {
  // Only role-7 set objects and actors are waited for. When none of them carries the track, it
  // counts as done at once, and so does an index without a bit.
  const uint32_t bit = TrackBit(track);
  if (bit == 0) return true;
  for (auto& p : m_SetObjects) {
    if (p->GetRole() != 7 && !p->IsActor()) continue;
    if ((p->GetTrackMask() & bit) && !(p->GetDoneMask() & bit)) return false;
  }
  return true;
}

bool CScene::IsTrackDone(int32_t track) const {
  // Direct children that have a track of the same name must be done too; a child without it does
  // not hold the track back.
  if (track < 0 || track >= GetTrackCount() || !IsTrackDoneHere(track)) return false;
  const char* name = GetName(m_Tracks[static_cast<size_t>(track)].name);
  for (auto& c : m_Children) {
    const int32_t t = c->FindTrack(name);
    if (t >= 0 && !c->IsTrackDoneHere(t)) return false;
  }
  return true;
}

// Resets the done bits so the track can be waited for again, and asks the running elements that
// carry it to finish.
void CScene::ClearTrack(int32_t track) {
  const uint32_t bit = TrackBit(track);
  if (bit == 0) return;
  for (auto& p : m_SetObjects)
    if ((p->GetRole() == 7 || p->IsActor()) && (p->GetTrackMask() & bit)) p->ClearDone(bit);
  for (auto& e : m_Elements)
    if (e->GetState() == kRunning && (e->GetTrackMask() & bit)) e->RequestFinish();
}

void CScene::UpdateTracks() {
  for (int32_t i = 0; i < GetTrackCount(); ++i) {
    if (!IsTrackDone(i)) continue;
    const CSceneTrack& t = m_Tracks[static_cast<size_t>(i)];
    // A shared track is left to the parent, which checks both sides and clears both; clearing it
    // here could let the child go on before the parent's objects are done.
    if ((m_SceneFlags & kSceneSubScene) && t.shared) continue;
    const char* name = GetName(t.name);
    // Without children this track is left uncleared, even when it counts as done.
    if (SameName(name, "dummy_extra") && m_Children.empty()) continue;
    ClearTrack(i);
    for (auto& c : m_Children) {
      const int32_t ct = c->FindTrack(name);
      if (ct >= 0) c->ClearTrack(ct);
    }
  }
}

// --- the tick and the frame step -----------------------------------------------------------

void CScene::SetUpProps() {
  // The set-up flag keeps a prop from being set up twice. Role-4 actors count as props here; the
  // camera passes the test too, but its set-up does nothing.
  for (auto& p : m_SetObjects)
    if (p->IsProp() && !(p->GetFlags() & kPropSetUp)) p->SetupByMeshName(nullptr);
  for (auto& c : m_Children) c->SetUpProps();
}

void CScene::Tick() {
  m_PhaseRateMover.Update(100.0f);
  // Advances by the rate of the previous tick, before the new one is taken. UpdateFrame draws
  // ahead with that same stored rate, so the phase drawn at the end of a tick meets the one
  // computed here: phase 0.95 at rate 1 becomes 0.05.
  m_Phase = WrapToUnit(m_Phase + m_PhaseRate * 0.1f);
  m_PhaseRate = m_PhaseRateMover.Value();

  // Done on the first tick. The props must get their objects before the linking loop, which skips
  // set objects without one.
  if (m_SceneFlags & kSceneNeedsSetup) {
    SetUpProps();
    if (m_MainObject) {
      for (auto& p : m_SetObjects)
        if (ISceneObject* o = p->GetObject()) o->LinkTo(m_MainObject.Get(), this);
    }
    m_SceneFlags &= ~kSceneNeedsSetup;
  }

  // Children go first, so the done bits they set in this tick already count when this scene checks
  // its tracks.
  for (auto& c : m_Children) c->Tick();
  CountDownNodes();
  CountDownCommands();

  m_ActiveHead = nullptr;
  UpdateTracks();
  for (auto& e : m_Elements) e->Activate();

  // A cycle of elements that finish at once (a choice whose outcome leads back to itself) would
  // run for ever: the tick stops after a budget no real scene comes near.
  int64_t budget = GetRunBudget();
  while (m_ActiveHead != nullptr) {
    if (budget-- <= 0) {
      if (!m_BudgetTraced) QIM_LOG("scene", "%s: elements run in a cycle; the tick stops", m_FileName.c_str());
      m_BudgetTraced = true;
      // Clears the list flag of the elements left over; otherwise PushActive would refuse them in
      // later ticks.
      for (CSceneElement* e = m_ActiveHead; e != nullptr;) {
        CSceneElement* next = e->m_NextActive;
        e->SetFlags(e->GetFlags() & ~kElemOnActiveList);
        e->m_NextActive = nullptr;
        e = next;
      }
      m_ActiveHead = nullptr;
      break;
    }
    CSceneElement* e = m_ActiveHead;
    // The element is taken off the list completely before it runs, so it may push itself or others
    // again. What it pushes lands at the head and runs next. With 10 elements the budget allows
    // 1664 such runs in a tick.
    m_ActiveHead = e->m_NextActive;
    e->m_NextActive = nullptr;
    e->SetFlags(e->GetFlags() & ~kElemOnActiveList);
    e->RunTick();
  }

  // The camera ticks ahead of the others and is skipped in the loop. Without a camera index the
  // lookup gives null, and the loop ticks them all.
  CPropElement* camera = GetSetObject(m_CameraIndex);
  if (camera != nullptr) camera->Tick();
  for (auto& p : m_SetObjects)
    if (p.get() != camera) p->Tick();
  ++m_TickCount;
}

void CScene::UpdateFrame() {
  // Summed in 64 bits so that the tick count times 100 cannot overflow on the way. The difference
  // from the last frame is in milliseconds, and the altitude mover is fed in seconds.
  const int32_t sceneTime =
      static_cast<int32_t>(static_cast<int64_t>(GetSceneTickTime()) + static_cast<int64_t>(m_TickCount) * 100);
  m_FrameDelta = sceneTime - m_LastFrameTime;
  m_LastFrameTime = sceneTime;
  m_GlobalAltitude.Update(static_cast<float>(m_FrameDelta) * 0.001f);
  // Place hands the children the same main object, so only the top scene sets its phase.
  if (!(m_SceneFlags & kSceneSubScene) && m_MainObject)
    m_MainObject->SetPhase(WrapToUnit(m_Phase + m_PhaseRate * 0.1f * GetSceneTickFraction()), 0.0f);
  for (auto& c : m_Children) c->UpdateFrame();
  for (auto& p : m_SetObjects) p->UpdateFrame();
}

// --- channels ------------------------------------------------------------------------------

float CScene::GetVariable(const char* name) const {
  // Channel i carries name i, so the channels use the front of the name table. An unknown name
  // reads as 0, the same as a channel at rest.
  if (name == nullptr) return 0.0f;
  for (int32_t i = 0; i < GetChannelCount(); ++i)
    if (SameName(GetName(i), name)) return m_Channels[static_cast<size_t>(i)].value;
  return 0.0f;
}

bool CScene::SetVariable(const char* name, float value) {
  if (name == nullptr) return false;
  if (!(value > 0.0f)) value = 0.0f;  // NaN too
  if (value > 1.0f) value = 1.0f;
  // Children receive the value even when this scene has no such channel. The result speaks for
  // this scene alone: a match in a child still returns false.
  for (auto& c : m_Children) c->SetVariable(name, value);
  for (int32_t i = 0; i < GetChannelCount(); ++i) {
    if (SameName(GetName(i), name)) {
      m_Channels[static_cast<size_t>(i)].value = value;
      return true;
    }
  }
  return false;
}

float CScene::GetChannelValue(int32_t index) const {
  if (m_Channels.empty()) return 0.0f;
  // An index out of range falls back to channel 0. In a child scene, a channel with the
  // extras-leave flag ignores its stored value and answers from the parent's set objects.
  if (index < 0 || index >= GetChannelCount()) index = 0;
  const CSceneVariable& c = m_Channels[static_cast<size_t>(index)];
  if ((c.flags & kChannelExtrasLeave) && m_Parent != nullptr) return m_Parent->HaveExtrasLeft() ? 1.0f : 0.0f;
  return c.value;
}

// An object has left once it has no current element. A scene with a parent answers false, so only
// the top scene can say yes.
bool CScene::HaveExtrasLeft() const {
  if (m_Parent != nullptr) return false;
  for (auto& p : m_SetObjects)
    if (p->GetRole() == 0 && p->GetCurrentElement() != nullptr) return false;
  for (auto& c : m_Children) {
    if (c->m_Parent == nullptr || (c->m_SceneFlags & kSceneOwnTick)) continue;
    for (auto& p : c->m_SetObjects) {
      switch (p->GetRole()) {
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
        case 10:
        case 11:
        case 12:
        case 13:
          if (p->GetCurrentElement() != nullptr) return false;
          break;
        default:
          break;
      }
    }
    // Only the first child without its own tick is looked at; later ones do not count.
    break;
  }
  return true;
}

// --- random numbers ------------------------------------------------------------------------

float CScene::Random(float lo, float hi) {
  if (IsAi()) return RandomFloat(lo, hi);
  // Takes 23 bits of the state and scales them by 2^-23, giving a fraction from 0 to just under 1.
  // Random(2, 4) with a fraction of 0.5 gives 3.
  m_RandomState = m_RandomState * 1664525u + 1013904223u;
  return lo + static_cast<float>((m_RandomState >> 6) & 0x7FFFFFu) * 1.1920930e-07f * (hi - lo);
}

int32_t CScene::WeightedPick(float r, const float* weights, int32_t n, int32_t stride) {
  // The weights are running totals: with 0.2, 0.7, 1.0 and r = 0.5 the pick is 1. Returning early
  // for a single choice also keeps the modulo at the end from dividing by zero.
  if (n <= 1 || weights == nullptr) return 0;
  for (int32_t i = 0; i < n; ++i)
    if (r <= weights[static_cast<size_t>(i) * static_cast<size_t>(stride)]) return i;
  if (IsAi()) return static_cast<int32_t>(RandomInt(0, static_cast<uint32_t>(n - 1)));
  m_RandomState = m_RandomState * 1664525u + 1013904223u;
  return static_cast<int32_t>(m_RandomState % static_cast<uint32_t>(n - 1));
}

// --- set objects, binding and placement ----------------------------------------------------

CFoundItem CScene::FindItem(int32_t role, int32_t n) const {
  int32_t c = 0;
  for (int32_t i = 0; i < GetSetObjectCount(); ++i) {
    if (m_SetObjects[static_cast<size_t>(i)]->GetRole() != role) continue;
    if (c == n) return {i, -1};
    ++c;
  }
  // The count runs on into the children, while c keeps this scene's own number for the crane and
  // dolly cases below.
  int32_t met = c;
  for (int32_t k = 0; k < GetChildCount(); ++k) {
    const CScene& child = *m_Children[static_cast<size_t>(k)];
    for (int32_t i = 0; i < child.GetSetObjectCount(); ++i) {
      if (child.m_SetObjects[static_cast<size_t>(i)]->GetRole() != role) continue;
      if (met == n) return {i, k};
      ++met;
    }
  }
  auto firstOfRole = [this](int32_t r) -> CFoundItem {
    for (int32_t i = 0; i < GetSetObjectCount(); ++i)
      if (m_SetObjects[static_cast<size_t>(i)]->GetRole() == r) return {i, -1};
    return {-1, -1};
  };
  // The crane and dolly stand in as extra members of a role, numbered after this scene's own. With
  // two own role-2 objects and both flags, n = 2 gives the first role-10 object and n = 3 the
  // first role-11 one, unless a child's role-2 object took that number above.
  if (role == 2 && (m_CreationFlags & kCreationCrane)) {
    if (n == c) return firstOfRole(10);
    ++c;
  }
  if (role == 2 && (m_CreationFlags & kCreationDolly) && n == c) return firstOfRole(11);
  if (role == 6 && (m_CreationFlags & kCreationDolly) && n == c) return firstOfRole(12);
  return {-1, -1};
}

void CScene::BindObject(int32_t role, int32_t n, ISceneObject* object) {
  const CFoundItem f = FindItem(role, n);
  CScene* owner = f.child >= 0 ? GetChild(f.child) : this;
  CPropElement* p = owner ? owner->GetSetObject(f.index) : nullptr;
  if (p == nullptr) return;
  if (object != nullptr) {
    object->SetProjectedTexture(true);
    object->SetCastsShadow(true);
  }
  // Binding the same object again keeps its set-up and its place in the timeline. A different
  // object replaces the old one, and null only lets the old one go; both then activate the set
  // object.
  if (p->GetObject() == object) return;
  if (p->GetObject() != nullptr) p->Release();
  if (object != nullptr) {
    p->SetupByMeshName(object);
    if (ISceneObject* main = owner->GetMainObject()) object->LinkTo(main, owner);
  }
  p->Activate();
}

void CScene::ActivateAll() {
  for (auto& p : m_SetObjects) p->Activate();
  for (auto& c : m_Children) c->ActivateAll();
}

void CScene::ReleaseMainObject() {
  // The set objects' objects are unlinked while the scene still holds its reference, since
  // unlinking needs the main object.
  if (!m_MainObject) return;
  for (auto& p : m_SetObjects)
    if (ISceneObject* o = p->GetObject()) o->UnlinkFrom(m_MainObject.Get(), this);
  m_MainObject->ResetForRelease(this);
  m_MainObject.Reset();
}

void CScene::Place(const CVector3& position, float heading, ISceneObject* mainObject) {
  for (auto& c : m_Children) c->Place(position, heading, mainObject);
  ReleaseMainObject();
  m_Placement.SetRotationZ(heading);
  m_Placement.SetTranslation(position);
  m_Heading = heading;
  // The placed height is stored only without a main object, the one case in which PlaceTarget
  // reads it.
  if (mainObject != nullptr)
    m_MainObject = mainObject;
  else
    m_PlacedHeight = position.z;
}

void CScene::PlaceTarget(CVector3& position, float& heading, bool keepHeight, const CPropElement* setObject) const {
  // Both arguments go in relative to the set and come out in the placed frame. The heading is
  // added and wrapped, and the position is turned and moved by the placement.
  heading = WrapAngle(m_Heading + heading);
  m_Placement.TransformPoint(position);
  // The height is replaced before the global altitude is added, so the altitude is not lost:
  // placed at height 3 without a main object, an altitude of 2 gives 5.
  if (!keepHeight) position.z = m_MainObject ? 0.0f : m_PlacedHeight;
  if (setObject != nullptr && (setObject->GetFrameFlags() & kFrameGlobalAltitude))
    position.z += m_GlobalAltitude.Value();
}

CVector3 CScene::GetDollyPlace(float* yaw) const {
  for (const auto& p : m_SetObjects) {
    ISceneObject* o = p->GetObject();
    if ((p->GetFlags() & kPropDolly) && o != nullptr) {
      if (yaw != nullptr) *yaw = o->GetYaw();
      return o->GetPosition();
    }
  }
  if (yaw != nullptr) *yaw = 0.0f;
  return CVector3(0.0f, 0.0f, 0.0f);
}

void CScene::SetGlobalAltitude(float altitude, float seconds) {
  // A bad altitude becomes 0. A positive time starts a glide that UpdateFrame carries on; zero,
  // negative or non-finite times set the height at once.
  if (!std::isfinite(altitude)) altitude = 0.0f;
  if (std::isfinite(seconds) && seconds > 0.0f)
    m_GlobalAltitude.Start(altitude, 0.0f, seconds);
  else
    m_GlobalAltitude.Reset(altitude);
}

// --- loading -------------------------------------------------------------------------------

CScene* LoadSceneAt(const char* name, bool ownTick, int depth) {
  if (name == nullptr) return nullptr;
  std::string file = name;
  if (!FileExists(BuildScenePath(name).c_str())) {
    if (file == "None.flm" || HasNumberedFolder(name)) return nullptr;
    QIM_LOG("scene", "Missing flm file: %s. Using blank scene instead", name);
    file = "ai_donothing.flm";
  }
  // The caller owns the result and ends it with Delete, or passes it to LinkChild, which takes it
  // over.
  CScene* scene = new CScene;
  ReadSceneFile(*scene, file.c_str(), ownTick, depth);
  if (!ownTick) {
    // With several role-7 set objects the last one becomes the camera. Scenes with their own tick
    // keep index -1.
    for (int32_t i = 0; i < scene->GetSetObjectCount(); ++i)
      if (scene->GetSetObject(i)->GetRole() == 7) scene->m_CameraIndex = i;
  }
  scene->m_CreationFlags = 0;
  if (scene->m_Options & kOptionCrane) scene->m_CreationFlags |= kCreationCrane;
  if (scene->m_Options & kOptionDolly) scene->m_CreationFlags |= kCreationDolly;
  // Children take over this scene's flags in place of those from their own options, so FindItem
  // and the channels below agree across them.
  for (auto& c : scene->m_Children) c->m_CreationFlags = scene->m_CreationFlags;
  if (ownTick) return scene;
  // SetVariable passes the values on to the children, so they must be linked by now.
  scene->SetVariable("ai_crane", (scene->m_CreationFlags & kCreationCrane) ? 1.0f : 0.0f);
  scene->SetVariable("ai_dolly", (scene->m_CreationFlags & kCreationDolly) ? 1.0f : 0.0f);
  return scene;
}

CScene* LoadScene(const char* name, bool ownTick) { return LoadSceneAt(name, ownTick, 0); }

}  // namespace RZ
