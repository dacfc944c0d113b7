/*
 * Turns a text command into a change on a scene or one of its objects. RunOrQueueCommand either
 * looks up the record's name and argument strings and hands them to RunSceneCommand, or leaves the
 * record with the scene until its delay is over. RunSceneCommand compares the name with fixed
 * words and prefixes and reads a trailing number with ParseCommandNumber. An unknown name or a
 * number out of range changes nothing.
 */
#include "engine/scene/scene_command.h"

#include <climits>
#include <cstring>

#include "engine/foundation/tags.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"

namespace RZ {

namespace {

// On a match, rest points into text just behind the prefix; on a mismatch it is left untouched.
bool StartsWith(const char* text, const char* prefix, const char** rest) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(text, prefix, n) != 0) return false;
  *rest = text + n;
  return true;
}

void HideBit(ISceneObject* object, int32_t n, bool hidden) {
  // The range test drops the -1 of a name without digits as well as numbers above 31, so "hide_"
  // and "hide_40" both do nothing.
  if (object != nullptr && n >= 0 && n <= 31) object->SetHideBit(n, hidden);
}

void RunLookAt(CScene* scene, ISceneObject* object, const CSceneCommand& record, const CSetupElement* source) {
  if (object == nullptr || !object->HasController()) return;
  const CSetupElement* setup = source;
  if (setup == nullptr) {
    CSceneElement* e = scene->FindElement(record.lookAtElement);
    // Only a setup element carries look-at fields.
    if (e == nullptr || e->GetKind() != kKindSetup) return;
    setup = static_cast<const CSetupElement*>(e);
  }
  CPropElement* target = scene->FindSetObject(setup->m_LookAtTarget);
  const bool aimAtPosition = (setup->m_LookAtFlags & 1) != 0;
  // Aiming at an object needs that object; aiming at a position goes on without a target.
  if (!aimAtPosition && target == nullptr) return;
  const int mode = (setup->m_LookAtFlags >> 1) & 1;
  if (aimAtPosition) {
    CVector3 p = setup->m_LookAtPosition;
    // The stored position is relative to the main object when there is one; otherwise it is used
    // as it stands.
    if (ISceneObject* main = scene->GetMainObject()) main->GetWorldMatrix().TransformPoint(p);
    object->SetLookTarget(&p, setup->m_LookAtDuration, mode, nullptr);
  } else {
    object->SetLookTarget(nullptr, setup->m_LookAtDuration, mode, target->GetObject());
  }
}

}  // namespace

int32_t ParseCommandNumber(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return -1;
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    // Stopping here keeps v far below the int64_t limit however many digits follow.
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

void RunSceneCommand(const char* name, const char* argument, CScene* scene, ISceneObject* object,
                     const CSceneCommand& record, const CSetupElement* lookAtSource) {
  if (name == nullptr || scene == nullptr) return;
  const char* rest = nullptr;
  if (std::strcmp(name, "noshadow") == 0) {
    if (object != nullptr) {
      object->SetCastsShadow(false);
      object->SetProjectedTexture(false);
    }
  } else if (std::strcmp(name, "above_ground") == 0 || std::strcmp(name, "not_above_ground") == 0) {
    // The leading 'a' tells the two names apart: above_ground sets the flag, not_above_ground
    // clears it.
    if (CPropElement* p = scene->FindSetObjectByObject(object)) p->SetFrameFlag(kFrameAboveGround, name[0] == 'a');
  } else if (StartsWith(name, "setpropindex", &rest)) {
    const int32_t n = ParseCommandNumber(rest);
    if (object != nullptr && n >= 0 && n <= 15) object->SetPropIndex(n);
  } else if (StartsWith(name, "prophide_", &rest)) {
    HideBit(object, ParseCommandNumber(rest), true);
  } else if (StartsWith(name, "propunhide_", &rest)) {
    HideBit(object, ParseCommandNumber(rest), false);
  } else if (StartsWith(name, "hide_", &rest) || StartsWith(name, "break_", &rest)) {
    // hide_ and break_ act on the scene's main object, while prophide_ acts on the object passed
    // in.
    HideBit(scene->GetMainObject(), ParseCommandNumber(rest), true);
  } else if (StartsWith(name, "unhide_", &rest)) {
    HideBit(scene->GetMainObject(), ParseCommandNumber(rest), false);
  } else if (StartsWith(name, "look_at", &rest)) {
    RunLookAt(scene, object, record, lookAtSource);
  } else if (std::strcmp(name, "set_global_altitude") == 0) {
    float altitude = 0.0f, time = 0.0f;
    if (!ReadTagFloat(argument, "altitude", &altitude)) altitude = 0.0f;
    if (!ReadTagFloat(argument, "time", &time)) time = 0.0f;
    scene->SetGlobalAltitude(altitude, time);
  } else if (StartsWith(name, "use_global_altitude", &rest)) {
    // Only the exact suffix _on sets the flag; any other ending, or none, clears it.
    if (CPropElement* p = scene->FindSetObjectByObject(object))
      p->SetFrameFlag(kFrameGlobalAltitude, std::strcmp(rest, "_on") == 0);
  } else if (StartsWith(name, "notrans", &rest)) {
    if (object != nullptr) object->ClearStateBit(12);
  }
}

void RunOrQueueCommand(const CSceneCommand& record, CScene* scene, ISceneObject* object,
                       const CSetupElement* lookAtSource) {
  if (scene == nullptr) return;
  if (record.delay <= 0) {
    RunSceneCommand(scene->GetName(record.name), scene->GetName(record.argument), scene, object, record, lookAtSource);
    return;
  }
  scene->QueueCommand(record, object, lookAtSource);
}

}  // namespace RZ
