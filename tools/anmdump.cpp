// anmdump: prints what the engine reads from an ".anm" animation file (header, part transforms,
// parts with their bones, frames and keys, locators) or, with --sequence, a sequence file.
//
//   anmdump [--keys] [--pose T] file.anm...   --keys prints every key of every bone; --pose T
//                                             prints the pose-ready rotation and translation of
//                                             every bone of part 0 at time T ms
//   anmdump --sequence file...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/objects/animation.h"
#include "engine/objects/sequence.h"

namespace {

// Turns animation or sequence files into readable text using the engine's own parsers. The command
// line is split into options and paths first, then each file is read whole into memory, parsed,
// printed to stdout and released by the same function that parsed it. An animation is printed part
// by part, with every key and a sampled pose on request; a sequence is printed as three weighted
// lists. Failures go to stderr and do not stop the remaining files.
bool ReadFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void DumpPart(const RZ::CAnimPart& part, int index, bool keys) {
  std::printf("part %d: %d frames (%d keys%s), %u bones, weight %g, range %g, speed %g\n", index, part.FrameCount(),
              part.KeyCount(), part.IsThirtyFps() ? ", 30 fps" : "", part.TrackCount(), part.Weight(), part.Range(),
              part.Speed());
  std::printf("  root motion (%g, %g, %g), turn %g rad%s\n", part.RootMotion().x, part.RootMotion().y,
              part.RootMotion().z, part.Turn(), part.HasScale() ? ", scale track" : "");
  std::printf("  parents:");
  for (uint32_t i = 0; i < part.TrackCount(); ++i) {
    // The value 255 marks a bone without a parent and is printed as a dash.
    if (part.Parent(i) == 255) {
      std::printf(" -");
    } else {
      std::printf(" %u", part.Parent(i));
    }
  }
  std::printf("\n");
  const std::vector<RZ::CAnimTrack>& tracks = part.Tracks();
  // One buffer serves all bones of the part, and each DecodeKeys call below overwrites it. A part
  // without frames leaves it empty, which also turns key printing off.
  std::vector<RZ::CAnimKey> decoded(static_cast<size_t>(part.FrameCount()));
  for (size_t t = 0; t < tracks.size(); ++t) {
    const RZ::CAnimTrack& track = tracks[t];
    size_t items = 0;
    // Adds up the coded words of the angle channels, so the number shows how much data the bone
    // takes, not how many frames it has.
    for (const auto& c : track.angles) items += c.words.size();
    // A constant track has one translation for the whole part, so its value can be printed
    // directly; otherwise only the amount of coded data is shown, and the values need --keys.
    if (track.constant) {
      std::printf("  bone %zu: constant translation (%g, %g, %g), %zu angle words\n", t, track.constantTranslation[0],
                  track.constantTranslation[1], track.constantTranslation[2], items);
    } else {
      size_t moved = 0;
      for (const auto& c : track.translations) moved += c.words.size();
      std::printf("  bone %zu: coded translation, %zu angle words, %zu translation words\n", t, items, moved);
    }
    if (!keys || decoded.empty()) continue;
    track.DecodeKeys(decoded.data(), static_cast<uint32_t>(decoded.size()), part.Range());
    for (size_t j = 0; j < decoded.size(); ++j) {
      const RZ::CAnimKey& k = decoded[j];
      // Words 0 to 2 are the translation and need the part's range to unpack; words 3 to 5 are
      // angles and unpack without it. The raw word and its value stand side by side so that
      // rounding can be told from a decoding error.
      std::printf("    frame %3zu: t (%5u %5u %5u) = (%.4f, %.4f, %.4f)  angles (%5u %5u %5u) = (%.4f, %.4f, %.4f)\n",
                  j, k.w[0], k.w[1], k.w[2], RZ::UnpackScaled(k.w[0], part.Range()),
                  RZ::UnpackScaled(k.w[1], part.Range()), RZ::UnpackScaled(k.w[2], part.Range()), k.w[3], k.w[4],
                  k.w[5], RZ::UnpackAngle(k.w[3]), RZ::UnpackAngle(k.w[4]), RZ::UnpackAngle(k.w[5]));
    }
  }
}

void DumpPose(RZ::CAnimation& animation, int32_t timeMs) {
  RZ::CAnimPart* part = animation.GetPart(0);
  // A null result from PrepareKeys means there is nothing to sample, so the function returns
  // before asking for a frame pair.
  if (part == nullptr || part->PrepareKeys() == nullptr) {
    std::printf("no pose: part 0 has no frames or bones\n");
    return;
  }
  // The time becomes two frame numbers and a fraction between them, and SampleFrames uses these to
  // fill one matrix per bone. The output vector must therefore hold TrackCount entries.
  const RZ::CFramePair pair = part->GetFramePair(timeMs);
  std::printf("pose of part 0 at %d ms: frames %d and %d, fraction %g\n", timeMs, pair.a, pair.b, pair.fraction);
  std::vector<RZ::CMatrix43> out(part->TrackCount());
  part->SampleFrames(pair.a, pair.b, pair.fraction, out.data());
  for (uint32_t i = 0; i < part->TrackCount(); ++i) {
    RZ::CQuaternion q;
    // The rotation is taken back out of the sampled matrix as a quaternion, while the translation
    // is read straight from row 3.
    q.SetFromRotation(out[i]);
    std::printf("  bone %2u: rotation (%.5f, %.5f, %.5f, %.5f) translation (%.4f, %.4f, %.4f)\n", i, q.x, q.y, q.z, q.w,
                out[i].m[3][0], out[i].m[3][1], out[i].m[3][2]);
  }
}

int DumpAnimation(const char* path, bool keys, bool pose, int32_t poseMs) {
  std::string bytes;
  if (!ReadFile(path, bytes)) {
    std::fprintf(stderr, "%s: cannot read\n", path);
    return 1;
  }
  // Starts as an empty string so that the error message below has something printable even if the
  // parser sets no reason.
  const char* why = "";
  RZ::CAnimation* a = RZ::ParseAnimation(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), path, &why);
  if (a == nullptr) {
    std::fprintf(stderr, "%s: not loaded: %s\n", path, why);
    return 1;
  }
  std::printf("%s: version %d, %d frames (%d keys, %d ms)%s%s, %d parts, %d locators\n", path, a->Version(),
              a->FrameCount(), RZ::GetAnimKeyCount(a), RZ::GetAnimLengthMs(a), a->IsThirtyFps() ? ", 30 fps" : "",
              a->HasRandomParts() ? ", random parts by weight" : "", a->PartCount(), a->LocatorCount());
  // Starts at 1, so no placement is printed for part 0, and an animation with a single part prints
  // none.
  for (int i = 1; i < a->PartCount(); ++i) {
    const RZ::CAnimPartTransform* t = a->GetPartTransform(i);
    std::printf("part %d placement: (%g, %g, %g), heading %g rad\n", i, t->translation.x, t->translation.y,
                t->translation.z, t->heading);
  }
  for (int i = 0; i < a->PartCount(); ++i) DumpPart(*a->GetPart(i), i, keys);
  for (int i = 0; i < a->LocatorCount(); ++i) {
    const RZ::CAnimLocator* l = a->GetLocator(i);
    // The flags are shown whole in hexadecimal, and the variant field is also masked and shifted
    // down so that it reads as a plain number.
    std::printf("locator %d \"%s\": flags 0x%04X (variant %u%s), range %g, %u records\n", i, l->Name(), l->Flags(),
                (l->Flags() & RZ::kLocatorVariantMask) >> RZ::kLocatorVariantShift,
                (l->Flags() & RZ::kLocatorSelectVariant) ? ", chosen by prop" : "", l->Range(), l->RecordCount());
    if (!keys) continue;
    for (uint32_t j = 0; j < l->RecordCount(); ++j) {
      RZ::CMatrix43 m;
      // A record is unpacked with the locator's own range, not that of a part; only the
      // translation row of the matrix is printed.
      m.SetPacked(l->Record(j), l->Range());
      std::printf("    frame %3u: position (%.4f, %.4f, %.4f)\n", j, m.m[3][0], m.m[3][1], m.m[3][2]);
    }
  }
  if (pose) DumpPose(*a, poseMs);
  // Gives up the reference obtained from ParseAnimation. Parts, locators and the pose are all read
  // through this object, so it has to come last.
  a->Release();
  return 0;
}

// Names are matched to items purely by position, and next is a reference so that the count runs on
// from list to list. With 3 main items and 2 interjections, the first item of the third list takes
// names[5]. A question mark stands in when the names run out.
void DumpList(const char* title, const std::vector<RZ::CSequenceItem>& items, const std::vector<std::string>& names,
              size_t& next) {
  std::printf("%s: %zu\n", title, items.size());
  for (const auto& item : items) {
    std::printf("  %-32s weight %g\n", next < names.size() ? names[next].c_str() : "?", item.weight);
    ++next;
  }
}

int DumpSequence(const char* path) {
  std::string bytes;
  if (!ReadFile(path, bytes)) {
    std::fprintf(stderr, "%s: cannot read\n", path);
    return 1;
  }
  std::vector<std::string> names;
  // The callback stands in for the animation loader: it notes each name asked for and returns
  // null, so no animation file is opened and the names are still there to print.
  RZ::CSequence* s = RZ::ParseSequence(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false,
                                       [&names](const char* n) -> RZ::CAnimation* {
                                         names.push_back(n);
                                         return nullptr;
                                       });
  if (s == nullptr) {
    std::fprintf(stderr, "%s: not a readable sequence\n", path);
    return 1;
  }
  std::printf("%s: mode %d, blend %d ms (weights as in the file)\n", path, s->mode, s->blendLength);
  // The three calls must follow the order in which the parser asks for names, or the names would
  // be printed beside the wrong weights.
  size_t next = 0;
  DumpList("main", s->main, names, next);
  DumpList("interjection", s->interjection, names, next);
  DumpList("third", s->third, names, next);
  RZ::CSequence::Delete(s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool keys = false, sequence = false, pose = false;
  int32_t poseMs = 0;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keys") == 0) {
      keys = true;
    } else if (std::strcmp(argv[i], "--sequence") == 0) {
      sequence = true;
    } else if (std::strcmp(argv[i], "--pose") == 0 && i + 1 < argc) {
      pose = true;
      poseMs = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: anmdump [--keys] [--pose ms] file.anm...\n       anmdump --sequence file...\n");
    return 2;
  }
  int status = 0;
  // Options apply to every file wherever they stand, since the paths were collected first. Or-ing
  // the results keeps a 1 from any failed file while the rest are still printed. With --sequence
  // the key and pose options have no effect.
  for (const char* f : files) status |= sequence ? DumpSequence(f) : DumpAnimation(f, keys, pose, poseMs);
  return status;
}
