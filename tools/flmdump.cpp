// Prints a ".flm" scene file as the engine reads it: the header, the names, channels and
// tracks, then every timeline element and set object with its decoded fields and its links
// resolved to elements of the table.
//
//   flmdump <file.flm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"
#include "engine/scene/scene_file.h"

namespace {

using namespace RZ;

// Reads a scene file with the engine's own reader and prints what was decoded. main loads the
// whole file, unpacks it if necessary, lets a CScene parse the image and prints header, names,
// channels, tracks, elements and set objects in that order. PrintElement and PrintSetObject write
// the fields, while Name and Target turn indices and ids into text, so that a reference leading
// nowhere shows up in the dump instead of ending it. The helpers only read the scene, which main
// keeps alive throughout.
const char* KindName(uint32_t kind) {
  // The position in the table is the kind number, so a new kind must be added at its own number
  // and the limit below raised with it.
  static const char* const names[] = {"plain", "sequence", "path animation", "choice", "setup",
                                      "prop",  "actor",    "shot",           "camera", "command"};
  return kind < 10 ? names[kind] : "?";
}

// Gives the name in quotes, "-" for index -1, and for another index without a name a text such as
// "(57: none)". Callers use c_str() on the returned temporary, which lasts only until the end of
// that printf.
std::string Name(const CScene& s, int32_t index) {
  const char* n = s.GetName(index);
  if (n == nullptr) return index == -1 ? "-" : "(" + std::to_string(index) + ": none)";
  return "\"" + std::string(n) + "\"";
}

// Searches by address, one pass over the table for each call; -1 means that the pointer is not in
// the table.
int ElementIndex(const CScene& s, const CSceneElement* e) {
  for (int i = 0; i < s.GetElementCount(); ++i)
    if (s.GetElement(i) == e) return i;
  return -1;
}

// id is the reference as stored and e the element it was resolved to. A resolved one reads like
// "#3 (id 12, sequence)", an unresolved one "id 12 (unresolved)", and -1 without an element is
// "none".
std::string Target(const CScene& s, int32_t id, const CSceneElement* e) {
  if (e == nullptr) return id == -1 ? "none" : "id " + std::to_string(id) + " (unresolved)";
  return "#" + std::to_string(ElementIndex(s, e)) + " (id " + std::to_string(id) + ", " + KindName(e->GetKind()) + ")";
}

// what may bring its own leading spaces, which is how the links of a choice are indented below
// their outcome.
void PrintLink(const CScene& s, const char* what, int i, const CSceneLink& l) {
  std::printf("    %s %d: -> %s slot %d blend %d ms\n", what, i, Target(s, l.targetId, l.target).c_str(), l.slot,
              l.blend);
}

// The look-at element is printed as the stored number and is not resolved as link targets are.
void PrintCommand(const CScene& s, const char* what, const CSceneCommand& c) {
  std::printf("    %s: name %s argument %s delay %d look-at element %d\n", what, Name(s, c.name).c_str(),
              Name(s, c.argument).c_str(), c.delay, c.lookAtElement);
}

// Prints the fields common to all elements, then those of the element's kind, then its links and
// the elements it stops.
void PrintElement(const CScene& s, int index, const CSceneElement& e) {
  std::printf("  #%d %s id %d\n", index, KindName(e.GetKind()), e.GetId());
  const CVector3& p = e.GetTargetPosition();
  std::printf("    target mode %d at (%g, %g, %g) heading %g\n", e.GetTargetMode(), p.x, p.y, p.z,
              e.GetTargetHeading());
  // Three flag bits are spelled out; a set bit other than these does not appear in the line.
  std::printf("    slots %u, end tick %d, stop delay %d, track mask 0x%08x, flags%s%s%s, reserved 0x%08x\n",
              e.GetSlotCount(), e.GetEndTick(), e.GetStopDelay(), e.GetTrackMask(),
              (e.GetFlags() & kElemAttach) ? " attach" : "", (e.GetFlags() & kElemGlide) ? " glide" : "",
              (e.GetFlags() & kElemFinishAtEndTick) ? " finish-at-end-tick" : "", e.GetReserved());
  // The casts below are not checked at run time: each relies on GetKind naming the real class of
  // the element. Kinds without a case have only the common fields printed.
  switch (e.GetKind()) {
    case kKindSequence: {
      auto& q = static_cast<const CSequenceElement&>(e);
      std::printf("    sequence %s, channel %d, ending track %s\n", Name(s, q.GetSequenceName()).c_str(),
                  q.GetChannelIndex(), Name(s, q.GetEndingTrack()).c_str());
      break;
    }
    case kKindAnim: {
      auto& a = static_cast<const CAnimElement&>(e);
      const CMatrix43& c = a.GetCurve();
      // The matrix serves as four rows of three numbers here, printed row by row.
      std::printf("    curve (%g %g %g) (%g %g %g) (%g %g %g) (%g %g %g), length %g, animation %s, flags 0x%02x\n",
                  c.m[0][0], c.m[0][1], c.m[0][2], c.m[1][0], c.m[1][1], c.m[1][2], c.m[2][0], c.m[2][1], c.m[2][2],
                  c.m[3][0], c.m[3][1], c.m[3][2], a.GetLength(), Name(s, a.GetAnimationName()).c_str(),
                  a.GetAnimFlags());
      break;
    }
    case kKindChoice: {
      auto& c = static_cast<const CChoiceElement&>(e);
      // A channel's name is the name with the same number, so the channel index goes straight to
      // Name. A negative index means that no channel decides, and "rule" is printed.
      std::printf("    channel %d (%s), outcomes %d, channels A %s B %s\n", c.GetChannelIndex(),
                  c.GetChannelIndex() >= 0 ? Name(s, c.GetChannelIndex()).c_str() : "rule", c.GetOutcomeCount(),
                  Name(s, c.GetChannelA()).c_str(), Name(s, c.GetChannelB()).c_str());
      for (int k = 0; k < c.GetOutcomeCount(); ++k) {
        std::printf("    outcome %d, weight %g\n", k, c.GetWeights()[static_cast<size_t>(k)]);
        // Each outcome has its own link for every slot, so 3 outcomes and 2 slots give 6 link
        // lines.
        for (int i = 0; i < e.GetSlotCount(); ++i) PrintLink(s, "  link", i, *c.GetOutcomeLink(k, i));
      }
      break;
    }
    case kKindSetup: {
      auto& u = static_cast<const CSetupElement&>(e);
      std::printf("    set active %u value %u; property 1 {%d, %d, %d}; property 2 {%d, %d, %d}\n", u.m_SetActive,
                  u.m_ActiveValue, u.m_Property1.mode, u.m_Property1.attach, u.m_Property1.detach, u.m_Property2.mode,
                  u.m_Property2.attach, u.m_Property2.detach);
      // The carrier is a 64-bit value kept in two halves; with the high half first, the sixteen
      // digits read as one number.
      std::printf("    channel %u op %u operand %g; carrier %s 0x%08x%08x\n", u.m_Channel, u.m_Operation, u.m_Operand,
                  u.m_CarrierSwitch ? "set" : "kept", u.m_CarrierHigh, u.m_CarrierLow);
      std::printf("    look-at target %d duration %d at (%g, %g, %g) flags 0x%02x delay %u\n", u.m_LookAtTarget,
                  u.m_LookAtDuration, u.m_LookAtPosition.x, u.m_LookAtPosition.y, u.m_LookAtPosition.z, u.m_LookAtFlags,
                  u.m_LookAtDelay);
      break;
    }
    case kKindShot: {
      auto& h = static_cast<const CShotElement&>(e);
      std::printf("    shot flags 0x%02x blend %u, follow %d (%g, %g, %g), camera path %s\n", h.GetShotFlags(),
                  h.GetBlend(), h.GetFollowId(), h.GetFollowOffset().x, h.GetFollowOffset().y, h.GetFollowOffset().z,
                  Name(s, h.GetCameraPathName()).c_str());
      break;
    }
    case kKindCommand: {
      auto& c = static_cast<const CCommandElement&>(e);
      std::printf("    phase rate -> %g over %g ms, flags 0x%02x\n", c.m_PhaseRateTarget, c.m_DampingTime,
                  c.m_CommandFlags);
      PrintCommand(s, "first", c.m_First);
      PrintCommand(s, "second", c.m_Second);
      break;
    }
    default:
      break;
  }
  for (size_t i = 0; i < e.GetLinks().size(); ++i) PrintLink(s, "link", static_cast<int>(i), e.GetLinks()[i]);
  // Ids and resolved pointers are parallel lists: entry i of one belongs to entry i of the other.
  for (size_t i = 0; i < e.GetStartStops().size(); ++i)
    std::printf("    stops at start: %s\n", Target(s, e.GetStartStopIds()[i], e.GetStartStops()[i]).c_str());
  for (size_t i = 0; i < e.GetFinishStops().size(); ++i)
    std::printf("    stops at finish: %s\n", Target(s, e.GetFinishStopIds()[i], e.GetFinishStops()[i]).c_str());
}

void PrintSetObject(const CScene& s, int index, const CPropElement& p) {
  std::printf("  [%d] %s id %d role %d mesh %s\n", index, KindName(p.GetKind()), p.GetId(), p.GetRole(),
              Name(s, p.GetMeshName()).c_str());
  std::printf("    first element %s at slot %u, track mask 0x%08x, record flags 0x%02x, kept byte %u\n",
              Target(s, p.GetFirstElementId(), p.GetFirstElement()).c_str(), p.GetEntrySlot(), p.GetTrackMask(),
              p.GetRecordFlags(), p.GetKeptByte());
  const float* t = p.GetTransform();
  // Bit 2 of the record flags says that a placement is present: three coordinates, then three
  // angles. Bit 16 does the same for the four extra words, so flags 0x12 print both lines.
  if (p.GetRecordFlags() & 2)
    std::printf("    at (%g, %g, %g) angles (%g, %g, %g)\n", t[0], t[1], t[2], t[3], t[4], t[5]);
  if (p.GetRecordFlags() & 16) {
    const uint32_t* r = p.GetReservedBlock();
    std::printf("    extra 0x%08x 0x%08x 0x%08x 0x%08x\n", r[0], r[1], r[2], r[3]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flmdump <file.flm>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "flmdump: cannot open %s\n", argv[1]);
    return 1;
  }
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // After unpacking, image points either into bytes or into the buffer held by owned, so both stay
  // alive while the scene is read.
  std::unique_ptr<uint8_t[]> owned;
  const uint8_t* image = nullptr;
  size_t size = 0;
  if (!UnpackSceneImage(bytes.data(), bytes.size(), &owned, &image, &size)) {
    std::fprintf(stderr, "flmdump: %s does not unpack\n", argv[1]);
    return 1;
  }
  CScene scene;
  scene.ReadFromImage(image, size, argv[1]);
  const CSceneHeader& h = scene.GetHeader();
  // An image that still starts at bytes.data() was not packed; the size printed is the unpacked
  // one.
  std::printf("%s: %zu bytes%s\n", argv[1], size, image != bytes.data() ? " (unpacked from zcmp)" : "");
  // Such a file has no complete header to print. It counts as an empty scene and not as an error,
  // hence exit code 0.
  if (size < kSceneHeaderSize) {
    std::printf("shorter than the 60-byte header: an empty scene\n");
    return 0;
  }
  std::printf("version %u, name block %u bytes, start tick %d, file flags 0x%02x (%s%s%s)\n", h.version,
              h.nameBlockSize, h.startTick, h.fileFlags, (h.fileFlags & 2) ? "extra words " : "",
              (h.fileFlags & 8) ? "dolly " : "", (h.fileFlags & 16) ? "crane" : "");
  // These counts are what the header claims. The "read" counts further down are what the scene
  // really holds, so a difference shows where reading fell short.
  std::printf("counts: %u names, %u channels, %u tracks, %u elements, %u set objects, %u sub-scenes, skipped %u+%u\n",
              h.names, h.channels, h.tracks, h.elements, h.setObjects, h.subScenes, h.skipA, h.skipB);
  std::printf("label %s%s, linked child %s\n", Name(scene, h.label).c_str(),
              (scene.GetOptions() & kOptionTrailer) ? " (trailer)" : "", Name(scene, h.linkedChild).c_str());
  for (int32_t n : scene.GetSubSceneNames()) std::printf("sub-scene %s.flm\n", Name(scene, n).c_str());
  std::printf("names:\n");
  // The number in front is the index by which the rest of the file refers to the name.
  for (int i = 0; i < scene.GetNameCount(); ++i) std::printf("  %d %s\n", i, Name(scene, i).c_str());
  std::printf("channels:\n");
  for (int i = 0; i < scene.GetChannelCount(); ++i) {
    const CSceneVariable& c = scene.GetChannel(i);
    // Channel i takes name i, so the first names in the table belong to the channels.
    std::printf("  %d %s: index %d, %zu keys, extra 0x%08x%s\n", i, Name(scene, i).c_str(), c.index, c.keys.size(),
                c.extra, (c.flags & kChannelExtrasLeave) ? ", extras leave" : "");
  }
  std::printf("tracks:\n");
  for (int i = 0; i < scene.GetTrackCount(); ++i) {
    const CSceneTrack& t = scene.GetTrack(i);
    std::printf("  %d %s shared %u dummy %u\n", i, Name(scene, t.name).c_str(), t.shared, t.dummy);
  }
  std::printf("elements (%d read):\n", scene.GetElementCount());
  for (int i = 0; i < scene.GetElementCount(); ++i) PrintElement(scene, i, *scene.GetElement(i));
  std::printf("set objects (%d read):\n", scene.GetSetObjectCount());
  for (int i = 0; i < scene.GetSetObjectCount(); ++i) PrintSetObject(scene, i, *scene.GetSetObject(i));
  return 0;
}
