// Reading ".flm" files: the header and body, every record layout, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"
#include "engine/scene/scene_file.h"
#include "tests/fixtures/flm_writer.h"
#include "tests/fixtures/pak_writer.h"

namespace {

using namespace qimtest;
using RZ::CScene;

// Hands back the scene whatever the reader made of the bytes, so damaged images can be inspected
// too. Many callers pass a temporary string and query the scene after it is gone, so names,
// elements and links must be the scene's own copies and not pointers into the image.
std::unique_ptr<CScene> Parse(const std::string& bytes) {
  auto scene = std::make_unique<CScene>();
  scene->ReadFromImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "test.flm");
  return scene;
}

// A kind 0 element. Everything but the id and the links keeps the builder's defaults, so a test
// sets just the fields it is about.
FlmElement Plain(int32_t id, std::vector<FlmLink> links = {}) {
  FlmElement e;
  e.id = id;
  e.links = std::move(links);
  return e;
}

// The first element is given by id, not by position; the reader turns it into a pointer, or null
// if no element has that id. The default kind 5 makes a prop, while 6 makes an actor.
FlmSetObject Prop(int32_t id, int32_t first, int32_t role = 0, uint32_t kind = 5) {
  FlmSetObject s;
  s.kind = kind;
  s.id = id;
  s.role = role;
  s.firstElement = first;
  return s;
}

// The builder itself, pinned byte for byte: one name, one plain element with one link.
TEST(FlmWriter, WritesTheLayoutByteForByte) {
  // The other tests read back what this builder writes. Spelling out the bytes here keeps a layout
  // mistake from going unnoticed because writer and reader share it.
  FlmScene sc;
  sc.version = 19;
  sc.names = {"ab"};
  sc.channelKeys = {{}};
  sc.records = {EncodeElement(Plain(7, {{7, 0, 120}}))};
  const std::string b = BuildFlm(sc).bytes;
  std::string want;
  PutU32(want, 0);
  PutU32(want, 19);
  PutU32(want, 7);  // name block: one offset (4) + "ab\0"
  PutI32(want, -1);
  want.append(28, '\0');
  // The length is given because the literal contains zeros that would otherwise end it. These
  // bytes sit at 44 to 55 of the header: byte 50 is the element count, here 1, byte 54 the set
  // object count and byte 55 the sub-scene count.
  want += std::string("\x00\x00\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00", 12);
  PutI32(want, -1);
  // Four words make 16 bytes, then 28 zeros, 12 count bytes and a last word: 16 + 28 + 12 + 4 =
  // 60. The name block follows directly.
  ASSERT_EQ(want.size(), 60u);
  // Name offsets count from the start of the block, so the only name begins at 4, right behind its
  // own offset. The literal is split because a and b are hex digits and would be taken into the
  // escape before them.
  want += std::string(
      "\x04\x00\x00\x00"
      "ab\0",
      7);
  PutU32(want, 0);  // channel 0: no keys
  // Record: kind 0, size 72, id 7, no target, one slot.
  want += std::string("\x00\x00\x00\x00\x48\x00\x00\x00\x07\x00\x00\x00", 12);
  want.append(20, '\0');
  // The slot count is at 32 in the record, behind 12 bytes of kind, size and id and 20 bytes of
  // target. The two stop list lengths come next, at 36 and 40.
  want += std::string("\x01\x00\x00\x00", 4);
  PutU32(want, 0);
  PutU32(want, 0);
  PutI32(want, -1);
  PutI32(want, 0);
  PutU32(want, 0);
  PutU32(want, 0);
  // A link is three words: target id, slot and blend. It starts at 60 in the record, and 60 + 12
  // gives the size 72 written above. The link points at its own element.
  PutI32(want, 7);
  PutI32(want, 0);
  PutI32(want, 120);
  EXPECT_EQ(b, want);
}

TEST(SceneFile, HeaderNamesTracksAndChannels) {
  FlmScene sc;
  sc.names = {"ai_state", "extras_leave", "dummy_extra", "big trailer", "t1"};
  // Channels are matched to names by position, and there may be fewer channels than names. The
  // repeated key 4 must be kept twice, and the middle channel is left without keys on purpose.
  sc.channelKeys = {{4, 4}, {}, {0}};
  // The first number is the name index: track 0 is "dummy_extra" with its dummy value stored as 0,
  // track 1 is "t1" with it stored as 1. Both must read as 1, one through its name and one through
  // the file.
  sc.tracks = {{2, 0, 0}, {4, 0, 1}};
  sc.fileFlags = 2 | 8 | 16;
  sc.extraWords = {11, 22, 33};
  // Index 3 names "big trailer", which is enough for the trailer option.
  sc.label = 3;
  sc.skipA = {1, 2};
  sc.skipB = {3};
  sc.startTick = -5;
  auto s = Parse(BuildFlm(sc).bytes);
  ASSERT_EQ(s->GetNameCount(), 5);
  EXPECT_STREQ(s->GetName(0), "ai_state");
  // Negative indices reach built-in names, so -10 is valid even though the file has five names of
  // its own. Not every negative index has one: -1 stands for no name and gives null, as does 5,
  // one past the end.
  EXPECT_STREQ(s->GetName(-10), "look_at");
  EXPECT_EQ(s->GetName(5), nullptr);
  EXPECT_EQ(s->GetName(-1), nullptr);
  ASSERT_EQ(s->GetChannelCount(), 3);
  EXPECT_EQ(s->GetChannel(0).index, 0);
  EXPECT_EQ(s->GetChannel(0).keys.size(), 2u);
  EXPECT_EQ(s->GetChannel(1).index, -1);  // extras_leave without keys keeps -1
  EXPECT_EQ(s->GetChannel(1).flags, RZ::kChannelExtrasLeave);
  EXPECT_EQ(s->GetChannel(2).index, 2);
  // Extra words are handed out by position, so channel 2 gets the third one.
  EXPECT_EQ(s->GetChannel(2).extra, 33u);
  ASSERT_EQ(s->GetTrackCount(), 2);
  EXPECT_EQ(s->GetTrack(0).dummy, 1);  // forced for "dummy_extra"
  EXPECT_EQ(s->GetTrack(1).dummy, 1);
  EXPECT_EQ(s->GetHeader().startTick, -5);
  EXPECT_EQ(s->GetOptions(), RZ::kOptionTrailer | RZ::kOptionDolly | RZ::kOptionCrane);
}

TEST(SceneFile, TrailerLabelIsCaseSensitive) {
  // The word may stand anywhere in the label, so "xtrailery" counts, but case matters and a part
  // of the word is not enough.
  for (const auto& [label, trailer] : std::vector<std::pair<std::string, bool>>{
           {"xtrailery", true}, {"Trailer", false}, {"trailer", true}, {"trail", false}}) {
    FlmScene sc;
    sc.names = {label};
    sc.label = 0;
    auto s = Parse(BuildFlm(sc).bytes);
    EXPECT_EQ((s->GetOptions() & RZ::kOptionTrailer) != 0, trailer) << label;
  }
  // No label and no flags are set, so no option may appear by default.
  FlmScene plain;
  EXPECT_EQ(Parse(BuildFlm(plain).bytes)->GetOptions(), 0u);
}

TEST(SceneFile, DescriptorAndLinksOfAPlainElement) {
  // The first link and the start stop point at id 6, which comes later in the file, so ids can
  // only be resolved once all the records have been read.
  FlmElement e = Plain(5, {{6, 1, 250}, {-1, -1, 0}});
  e.targetMode = 1;
  e.target[0] = 1.5f;
  e.target[2] = -2;
  e.heading = 0.25f;
  e.flags33 = 1 | 4;
  e.flags34 = 1;
  e.startStops = {6};
  e.finishStops = {5, 99};
  e.endTick = 3;
  e.stopDelay = 2;
  e.trackMask = 0x5;
  e.reserved = 0xABCD;
  FlmScene sc;
  sc.records = {EncodeElement(e), EncodeElement(Plain(6))};
  auto s = Parse(BuildFlm(sc).bytes);
  ASSERT_EQ(s->GetElementCount(), 2);
  const RZ::CSceneElement* x = s->GetElement(0);
  EXPECT_EQ(x->GetId(), 5);
  EXPECT_EQ(x->GetTargetMode(), 1);
  EXPECT_FLOAT_EQ(x->GetTargetPosition().x, 1.5f);
  EXPECT_FLOAT_EQ(x->GetTargetPosition().z, -2.0f);
  EXPECT_FLOAT_EQ(x->GetTargetHeading(), 0.25f);
  EXPECT_EQ(x->GetSlotCount(), 2);
  EXPECT_TRUE(x->GetFlags() & RZ::kElemAttach);
  EXPECT_TRUE(x->GetFlags() & RZ::kElemFinishAtEndTick);
  EXPECT_TRUE(x->GetFlags() & RZ::kElemGlide);
  EXPECT_EQ(x->GetFlags() & 0xFFFF, 1u | (2u << 8));
  EXPECT_EQ(x->GetEndTick(), 3);
  EXPECT_EQ(x->GetStopDelay(), 2);
  EXPECT_EQ(x->GetTrackMask(), 5u);
  EXPECT_EQ(x->GetReserved(), 0xABCDu);
  ASSERT_EQ(x->GetLinks().size(), 2u);
  EXPECT_EQ(x->GetLinks()[0].target, s->GetElement(1));
  EXPECT_EQ(x->GetLinks()[0].slot, 1);
  EXPECT_EQ(x->GetLinks()[0].blend, 250);
  // Target id -1 means no target, yet the link keeps its place, so slot numbers still match
  // positions in the list.
  EXPECT_EQ(x->GetLinks()[1].target, nullptr);
  EXPECT_EQ(x->GetStartStops(), (std::vector<RZ::CSceneElement*>{s->GetElement(1)}));
  // An element may stop itself, as id 5 does here. The unknown id 99 stays in the list as null
  // instead of being dropped, so code that walks a stop list has to check its entries.
  EXPECT_EQ(x->GetFinishStops(), (std::vector<RZ::CSceneElement*>{s->GetElement(0), nullptr}));
}

TEST(SceneFile, KindsAndTheirOwnFields) {
  FlmScene sc;
  sc.names = {"seq", "walk", "ai_arrow", "a", "b", "cmd", "arg"};
  sc.channelKeys = {{}, {}, {}};
  FlmElement seq = Plain(1, {{2, 0, 100}});
  seq.kind = 1;
  seq.kindPart = SequencePart(0, 2, -1);
  FlmElement anim = Plain(2, {{3, 0, 90}});
  anim.kind = 2;
  // Twelve floats fill four rows of three. The values at positions 3, 6 and 9 therefore begin rows
  // 1, 2 and 3, which is why m[1][0] is 1 and m[3][0] is 3 below.
  anim.kindPart = AnimPart({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, 2.96f, 1, 1);
  FlmSetup setup;
  setup.setActive = 1;
  setup.activeValue = 1;
  setup.property1[0] = 1;
  setup.property1[1] = 0;
  setup.property1[2] = -1;
  setup.property2[0] = 0;
  setup.property2[1] = 2;
  setup.property2[2] = 3;
  setup.channel = 0x1234;
  setup.operation = 2;
  setup.operand = 0.7f;
  setup.lookAtTarget = 9;
  setup.lookAtDuration = 400;
  setup.lookAtPosition[1] = 2.5f;
  setup.lookAtFlags = 3;
  // The top bit of the 16-bit value is set, so reading it as signed would give a negative delay
  // and fail the check below.
  setup.lookAtDelay = 0xBEEF;
  // The high word is stored before the low one. Two different values make a swap visible.
  setup.carrierHigh = 0x11112222;
  setup.carrierLow = 0x33334444;
  setup.carrierSwitch = 1;
  FlmElement su = Plain(3);
  su.kind = 4;
  su.kindPart = SetupPart(setup);
  FlmCommand second{5, 6, 2, 3, 0};
  FlmElement cmd = Plain(4, {{1, 0, 120}});
  cmd.kind = 9;
  // There is no first command, and the second one must still arrive as the second, with the first
  // reporting -1 for its name and argument.
  cmd.kindPart = CommandPart(0.5f, 250.0f, 1 | 8, nullptr, &second);
  FlmElement plain = Plain(0);
  // Ids equal positions in this scene, so the element with id 2 is also GetElement(2).
  sc.records = {EncodeElement(plain), EncodeElement(seq), EncodeElement(anim), EncodeElement(su), EncodeElement(cmd)};
  auto s = Parse(BuildFlm(sc).bytes);
  ASSERT_EQ(s->GetElementCount(), 5);
  EXPECT_EQ(s->GetElement(0)->GetKind(), 0u);

  // The casts check that the kind number in the record picked the right class. The links checked
  // after them begin at a different offset for each kind, so a wrong size for a kind's own fields
  // shows up there as well.
  auto* q = dynamic_cast<RZ::CSequenceElement*>(s->GetElement(1));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->GetSequenceName(), 0);
  EXPECT_EQ(q->GetChannelIndex(), 2);
  EXPECT_EQ(q->GetEndingTrack(), -1);
  EXPECT_EQ(q->GetLinks()[0].target, s->GetElement(2));
  EXPECT_EQ(q->GetLinks()[0].blend, 100);

  auto* a = dynamic_cast<RZ::CAnimElement*>(s->GetElement(2));
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->GetCurve().m[1][0], 1.0f);
  EXPECT_FLOAT_EQ(a->GetCurve().m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(a->GetLength(), 2.96f);
  EXPECT_EQ(a->GetAnimationName(), 1);
  EXPECT_EQ(a->GetAnimFlags(), 1);
  EXPECT_EQ(a->GetLinks()[0].target, s->GetElement(3));  // links at 120
  EXPECT_EQ(a->GetLinks()[0].blend, 90);

  auto* u = dynamic_cast<RZ::CSetupElement*>(s->GetElement(3));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->m_SetActive, 1);
  EXPECT_EQ(u->m_ActiveValue, 1);
  EXPECT_EQ(u->m_Property1.mode, 1);
  EXPECT_EQ(u->m_Property1.attach, 0);
  EXPECT_EQ(u->m_Property2.attach, 2);
  EXPECT_EQ(u->m_Property2.detach, 3);
  EXPECT_EQ(u->m_Channel, 0x1234);
  EXPECT_EQ(u->m_Operation, 2);
  EXPECT_FLOAT_EQ(u->m_Operand, 0.7f);
  EXPECT_EQ(u->m_LookAtTarget, 9);
  EXPECT_EQ(u->m_LookAtDuration, 400);
  EXPECT_FLOAT_EQ(u->m_LookAtPosition.y, 2.5f);
  EXPECT_EQ(u->m_LookAtFlags, 3);
  EXPECT_EQ(u->m_LookAtDelay, 0xBEEF);
  EXPECT_EQ(u->m_CarrierHigh, 0x11112222u);  // at 120
  EXPECT_EQ(u->m_CarrierLow, 0x33334444u);   // at 124
  EXPECT_EQ(u->m_CarrierSwitch, 1);

  auto* c = dynamic_cast<RZ::CCommandElement*>(s->GetElement(4));
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->m_PhaseRateTarget, 0.5f);
  EXPECT_FLOAT_EQ(c->m_DampingTime, 250.0f);
  EXPECT_EQ(c->m_First.name, -1);  // absent
  EXPECT_EQ(c->m_First.argument, -1);
  EXPECT_EQ(c->m_Second.name, 5);  // the only command sits at 72
  EXPECT_EQ(c->m_Second.argument, 6);
  EXPECT_EQ(c->m_Second.delay, 2);
  EXPECT_EQ(c->m_Second.lookAtElement, 3);
  // The links stay at 112 although one of the two commands is absent.
  EXPECT_EQ(c->GetLinks()[0].target, s->GetElement(1));  // links at 112
}

TEST(SceneFile, ChoiceKeepsOutcomesAndWeightsFromItsTail) {
  FlmElement ch = Plain(1, {{2, 0, 120}, {2, 1, 120}});
  ch.kind = 3;
  // Three outcomes, with channels 4 and 5. The outcome links and then the weights form the tail,
  // behind the element's own links and stop lists.
  ch.kindPart = ChoicePart(0, 3, 4, 5);
  ch.startStops = {3};
  std::vector<std::vector<FlmLink>> outcomes = {
      {{2, 0, 10}, {2, 1, 11}}, {{3, 0, 20}, {3, 1, 21}}, {{-1, -1, 30}, {2, 1, 31}}};
  ch.tail = ChoiceTail(outcomes, {0.3f, 0.6f, 0.9f});
  const std::string rec = EncodeElement(ch);
  // The fixed part takes 76 bytes, two own links 24 and one start stop 4. Each outcome has one
  // 12-byte link per slot, so three outcomes take 72, and three float weights take 12: 188 bytes
  // in all.
  EXPECT_EQ(rec.size(), 76u + 24u + 4u + 3u * 24u + 12u);
  FlmScene sc;
  sc.names = {"ai_arrow"};
  sc.records = {rec, EncodeElement(Plain(2, {{-1}, {-1}})), EncodeElement(Plain(3, {{-1}, {-1}}))};
  auto s = Parse(BuildFlm(sc).bytes);
  auto* c = dynamic_cast<RZ::CChoiceElement*>(s->GetElement(0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetOutcomeCount(), 3);
  EXPECT_EQ(c->GetChannelA(), 4);
  EXPECT_EQ(c->GetChannelB(), 5);
  EXPECT_EQ(c->GetLinks()[1].slot, 1);  // own links at 76
  EXPECT_EQ(c->GetStartStops()[0], s->GetElement(2));
  EXPECT_EQ(c->GetOutcomeLink(0, 0)->target, s->GetElement(1));
  // Outcome 1 leads to id 3, which is the third record and so element 2.
  EXPECT_EQ(c->GetOutcomeLink(1, 0)->target, s->GetElement(2));
  EXPECT_EQ(c->GetOutcomeLink(1, 1)->blend, 21);
  // Two kinds of nothing: outcome 2 exists but its link has no target, while outcome 3 does not
  // exist and gives no link at all. Callers need both checks.
  EXPECT_EQ(c->GetOutcomeLink(2, 0)->target, nullptr);
  EXPECT_EQ(c->GetOutcomeLink(3, 0), nullptr);
  // An exact comparison is fine here, because the floats are stored and read back without any
  // arithmetic.
  EXPECT_EQ(c->GetWeights(), (std::vector<float>{0.3f, 0.6f, 0.9f}));

  // An outcome tail that does not fit keeps the own links and no outcomes.
  ch.kindPart = ChoicePart(0, 9);
  // Nine outcomes would need 9 * 24 bytes of links and 36 of weights, 252 in all, but the tail
  // still holds 84. The count must then be 0, not the three that would have fitted.
  sc.records[0] = EncodeElement(ch);
  auto t = Parse(BuildFlm(sc).bytes);
  auto* d = dynamic_cast<RZ::CChoiceElement*>(t->GetElement(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetOutcomeCount(), 0);
  EXPECT_EQ(d->GetLinks()[0].target, t->GetElement(1));
}

struct ShotCase {
  uint32_t version;
  size_t descriptor;
  int32_t cameraPath;
  int32_t linkTarget;
};

TEST(SceneFile, ShotFieldsMoveWithTheFileVersion) {
  for (const ShotCase& k : {ShotCase{16, 104, 2, 3}, ShotCase{18, 104, 2, 3}, ShotCase{19, 124, 2, 3}}) {
    FlmShot shot;
    shot.flags = 4 | 16;
    shot.blend = 300;
    shot.followId = 77;
    shot.followOffset[0] = 1.25f;
    shot.cameraPath = k.cameraPath;
    // Takes the bytes of the follow block that run past the fixed part. This element has no links,
    // so passing them on as the tail puts them directly behind that part and keeps the block in
    // one piece.
    std::string overlap;
    FlmElement e = Plain(1);
    e.kind = 7;
    e.kindPart = ShotPart(shot, k.version, &overlap);
    e.tail = overlap;  // below 19 the follow block runs on where links would begin
    FlmScene sc;
    sc.version = k.version;
    // Three names, so that camera path 2 is a valid index.
    sc.names = {"n0", "n1", "path"};
    sc.records = {EncodeElement(e)};
    const FlmImage img = BuildFlm(sc);
    // The flags byte sits at 92 (v16) or 100.
    EXPECT_EQ(static_cast<uint8_t>(img.bytes[img.firstRecord + (k.version > 16 ? 100 : 92)]), 4 | 16);
    auto s = Parse(img.bytes);
    auto* x = dynamic_cast<RZ::CShotElement*>(s->GetElement(0));
    ASSERT_NE(x, nullptr) << k.version;
    EXPECT_EQ(x->GetShotFlags(), 4 | 16);
    EXPECT_EQ(x->GetBlend(), 300);
    EXPECT_EQ(x->GetFollowId(), 77);
    EXPECT_FLOAT_EQ(x->GetFollowOffset().x, 1.25f);
    EXPECT_EQ(x->GetCameraPathName(), 2) << k.version;
  }
  // Version 18 links begin at 104, 19 at 124.
  for (uint32_t version : {18u, 19u}) {
    // The link leads back to the element itself, so one record is enough to check both target and
    // blend. No overlap is collected here, since the links take that place.
    FlmElement e = Plain(1, {{1, 0, 55}});
    e.kind = 7;
    e.kindPart = ShotPart(FlmShot{}, version, nullptr);
    FlmScene sc;
    sc.version = version;
    sc.records = {EncodeElement(e)};
    const FlmImage img = BuildFlm(sc);
    const size_t linkAt = img.firstRecord + (version < 19 ? 104 : 124);
    // The blend is the third word of a link, 8 bytes in. The value 55 fits in its lowest byte,
    // which comes first in the file.
    EXPECT_EQ(static_cast<uint8_t>(img.bytes[linkAt + 8]), 55);
    auto s = Parse(img.bytes);
    ASSERT_EQ(s->GetElementCount(), 1);
    EXPECT_EQ(s->GetElement(0)->GetLinks()[0].blend, 55) << version;
    EXPECT_EQ(s->GetElement(0)->GetLinks()[0].target, s->GetElement(0));
  }
}

TEST(SceneFile, SetObjectRecordsOfEverySize) {
  FlmScene sc;
  sc.records.push_back(EncodeElement(Plain(10, {{-1}, {-1}})));
  // The variant's bits choose the optional blocks: bit 1 adds the transform, six floats or 24
  // bytes, and bit 0 adds four extra words, 16 bytes. From a base of 40 that gives 40, 56, 64 and
  // 80.
  for (int variant = 0; variant < 4; ++variant) {
    // Variant 3 names an element id that does not exist, and variant 1 is an actor that has a
    // prop's role number.
    FlmSetObject p = Prop(100 + variant, variant == 3 ? 999 : 10, 4 + variant, variant == 1 ? 6u : 5u);
    p.entrySlot = 0x101;  // low 8 bits used
    p.mesh = variant - 1;
    p.trackMask = 0x10u << variant;
    p.transform = variant & 2;
    p.position[1] = 3.0f;
    p.angles[2] = 0.5f;
    // Values from 0xA0 up have the top bit set, so the byte must be read as unsigned.
    p.kept = static_cast<uint8_t>(0xA0 + variant);
    p.extra = variant & 1;
    p.extraWords[3] = 0xDEAD;
    const std::string rec = EncodeSetObject(p);
    EXPECT_EQ(rec.size(), (std::vector<size_t>{40, 56, 64, 80})[variant]);
    sc.records.push_back(rec);
  }
  auto s = Parse(BuildFlm(sc).bytes);
  ASSERT_EQ(s->GetSetObjectCount(), 4);
  for (int v = 0; v < 4; ++v) {
    const RZ::CPropElement* p = s->GetSetObject(v);
    EXPECT_EQ(p->GetId(), 100 + v);
    // Set objects have their own numbering: the element record at the front of the file does not
    // shift it.
    EXPECT_EQ(p->GetIndex(), v);
    EXPECT_EQ(p->GetRole(), 4 + v);
    EXPECT_EQ(p->GetEntrySlot(), 1);
    // Before the scene runs there is no current slot, and 255 stands for that.
    EXPECT_EQ(p->GetCurrentSlot(), 255);
    EXPECT_EQ(p->GetMeshName(), v - 1);
    EXPECT_EQ(p->GetTrackMask(), 0x10u << v);
    EXPECT_EQ(p->GetKeptByte(), 0xA0 + v);
    EXPECT_EQ(p->GetFlags() & ~0xFF00u, RZ::kPropInitialFlags & ~0xFF00u);
    EXPECT_EQ(p->GetFirstElement(), v == 3 ? nullptr : s->GetElement(0));
    EXPECT_FLOAT_EQ(p->GetTransform()[1], (v & 2) ? 3.0f : 0.0f);
    // The six floats are the position followed by the angles, so angles[2] is found at 5. Without
    // a transform block they read as zero.
    EXPECT_FLOAT_EQ(p->GetTransform()[5], (v & 2) ? 0.5f : 0.0f);
    // The block reads as zeros when the record does not carry it.
    EXPECT_EQ(p->GetReservedBlock()[3], (v & 1) ? 0xDEADu : 0u);
  }
  EXPECT_TRUE(s->GetSetObject(1)->IsActor());
  EXPECT_FALSE(s->GetSetObject(1)->IsProp());  // an actor of role 5
  EXPECT_TRUE(s->GetSetObject(0)->IsProp());
}

TEST(SceneFile, DuplicateIdsResolveToTheFirstElement) {
  FlmScene sc;
  sc.records = {EncodeElement(Plain(1, {{2, 0, 1}})), EncodeElement(Plain(2)), EncodeElement(Plain(2))};
  auto s = Parse(BuildFlm(sc).bytes);
  // Links and FindElement must agree on the earlier of the two. The later one is still loaded, but
  // it cannot be reached by its id.
  EXPECT_EQ(s->GetElement(0)->GetLinks()[0].target, s->GetElement(1));
  EXPECT_EQ(s->FindElement(2), s->GetElement(1));
}

// --- damaged files --------------------------------------------------------------------------

FlmScene SampleScene() {
  // The damage tests poke at fixed distances into this scene, so changing a name, a key or the
  // record order means working those out again. The records are a choice, a plain element, a set
  // object and another plain element, so elements stand on both sides of the set object.
  FlmScene sc;
  sc.names = {"ai_state", "t", "x"};
  sc.channelKeys = {{0}, {}, {1, 2}};
  sc.tracks = {{1, 0, 0}};
  sc.subScenes = {};
  FlmElement ch = Plain(1, {{2, 0, 120}});
  ch.kind = 3;
  ch.kindPart = ChoicePart(0, 2);
  ch.tail = ChoiceTail({{{2, 0, 1}}, {{3, 0, 2}}}, {0.5f, 1.0f});
  sc.records = {EncodeElement(ch), EncodeElement(Plain(2, {{1, 0, 120}})), EncodeSetObject(Prop(9, 1)),
                EncodeElement(Plain(3))};
  return sc;
}

TEST(SceneFile, EveryTruncationReadsAPrefixWithoutFaults) {
  const FlmImage img = BuildFlm(SampleScene());
  auto full = Parse(img.bytes);
  ASSERT_EQ(full->GetElementCount(), 3);
  ASSERT_EQ(full->GetSetObjectCount(), 1);
  // Cuts the image at every length short of the whole, so the last record is never complete and at
  // most three of the four can survive.
  for (size_t n = 0; n < img.bytes.size(); ++n) {
    auto s = Parse(img.bytes.substr(0, n));
    EXPECT_LE(s->GetElementCount(), 3);
    // The header takes 60 bytes; with less than that nothing may be read, names included.
    if (n < 60) {
      EXPECT_EQ(s->GetNameCount(), 0);
    }
    // Whole records before the cut are kept.
    size_t whole = 0;
    for (size_t i = 0; i < img.recordOffsets.size(); ++i) {
      // A record ends where the next begins, and the last ends with the file. This works because
      // nothing follows the records in the image.
      const size_t end = i + 1 < img.recordOffsets.size() ? img.recordOffsets[i + 1] : img.bytes.size();
      if (end <= n) ++whole;
    }
    // Equality checks both directions: a record that was cut must not appear, and a whole one
    // before the cut must not be lost.
    EXPECT_EQ(s->GetElementCount() + s->GetSetObjectCount(), static_cast<int>(whole)) << n;
  }
}

TEST(SceneFile, DamagedFieldsTable) {
  const FlmImage base = BuildFlm(SampleScene());
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    int names, channels, elements, setObjects;
  };
  // Within a record the kind is at 0, the size at 4, the slot count at 32 and the stop list
  // lengths at 36. The first record is the choice, the second a plain element.
  const size_t rec0 = base.recordOffsets[0];
  const size_t rec1 = base.recordOffsets[1];
  // For the key count case, three offsets (12 bytes) and the names with their zeros (9 + 2 + 2)
  // make a 25-byte name block. Channel 0 takes 8 more, a count and one key, so the poke hits the
  // count of channel 1. A bad size in the second record leaves one element and no set object
  // although later records are intact, since the size is the only way to the next one. An unknown
  // kind with a good size is just stepped over.
  std::vector<Case> cases = {
      {"name block larger than the file", [](std::string& b) { PokeU32(b, 8, 0x7FFFFFFF); }, 0, 0, 0, 0},
      {"name offset outside the block", [&](std::string& b) { PokeU32(b, base.nameBlock + 4, 5000); }, 3, 3, 3, 1},
      {"name offset into the offset table", [&](std::string& b) { PokeU32(b, base.nameBlock, 4); }, 3, 3, 3, 1},
      {"huge key count", [&](std::string& b) { PokeU32(b, base.nameBlock + 25 + 8, 0x40000000); }, 3, 3, 0, 0},
      {"record size below 8", [&](std::string& b) { PokeU32(b, rec1 + 4, 4); }, 3, 3, 1, 0},
      {"record size past the end", [&](std::string& b) { PokeU32(b, rec1 + 4, 100000); }, 3, 3, 1, 0},
      {"record shorter than its kind", [&](std::string& b) { PokeU32(b, rec0 + 4, 40); }, 3, 3, 0, 0},
      {"unknown kind is skipped", [&](std::string& b) { PokeU32(b, rec1, 77); }, 3, 3, 2, 1},
      {"fewer elements in the header", [](std::string& b) { b[50] = 1; }, 3, 3, 1, 0},
      {"more set objects claimed than records", [](std::string& b) { b[54] = 9; }, 3, 3, 3, 1},
      {"slot count 255", [&](std::string& b) { b[rec1 + 32] = static_cast<char>(255); }, 3, 3, 3, 1},
      {"stop list lengths past the record", [&](std::string& b) { PokeU32(b, rec1 + 36, 0xFFFFFF40); }, 3, 3, 3, 1},
      {"huge sub-scene count", [](std::string& b) { b[55] = static_cast<char>(255); }, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Every case damages a fresh copy, so the cases do not add up.
    std::string b = base.bytes;
    c.damage(b);
    auto s = Parse(b);
    EXPECT_EQ(s->GetNameCount(), c.names) << c.what;
    EXPECT_EQ(s->GetChannelCount(), c.channels) << c.what;
    EXPECT_EQ(s->GetElementCount(), c.elements) << c.what;
    EXPECT_EQ(s->GetSetObjectCount(), c.setObjects) << c.what;
  }
  {
    std::string b = base.bytes;
    // The second entry of the offset table. Only that name is lost: the count stays 3 and later
    // names keep their index, so records that refer to them stay right.
    PokeU32(b, base.nameBlock + 4, 5000);
    auto s = Parse(b);
    EXPECT_EQ(s->GetName(1), nullptr);
    EXPECT_STREQ(s->GetName(2), "x");
  }
  {
    std::string b = base.bytes;
    // The record has room for a single link. The count must be read as unsigned, and the 254 links
    // that do not fit must come out with the defaults checked below instead of bytes from the
    // records that follow.
    b[rec1 + 32] = static_cast<char>(255);
    auto s = Parse(b);
    const RZ::CSceneElement* e = s->GetElement(1);
    ASSERT_EQ(e->GetLinks().size(), 255u);
    EXPECT_EQ(e->GetLinks()[0].target, s->GetElement(0));
    EXPECT_EQ(e->GetLinks()[254].targetId, -1);
    EXPECT_EQ(e->GetLinks()[254].slot, -1);
    EXPECT_EQ(e->GetLinks()[254].blend, 120);
  }
}

TEST(SceneFile, UnterminatedLastNameIsNameless) {
  FlmScene sc;
  sc.names = {"ab", "cd"};
  FlmImage img = BuildFlm(sc);
  // The two offsets take 8 bytes, and in "ab", zero, "cd", zero the last zero is at 5. Without it
  // the name would run out of the block, so it gives null, while the first name is unaffected.
  img.bytes[img.nameBlock + 8 + 5] = 'x';  // the last name's zero
  auto s = Parse(img.bytes);
  EXPECT_STREQ(s->GetName(0), "ab");
  EXPECT_EQ(s->GetName(1), nullptr);
}

TEST(SceneFile, CompressedImages) {
  const std::string plain = BuildFlm(SampleScene()).bytes;
  auto unpackAndParse = [](const std::string& file) {
    // Declared outside the call because the unpacked image may live in this buffer, which has to
    // last until ReadFromImage is done. It is freed on return, before the scene is queried.
    std::unique_ptr<uint8_t[]> owned;
    const uint8_t* image = nullptr;
    size_t size = 0;
    auto s = std::make_unique<CScene>();
    // If unpacking fails the scene stays empty, which is what the zero counts below check for.
    if (RZ::UnpackSceneImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &owned, &image, &size))
      s->ReadFromImage(image, size, "z.flm");
    return s;
  };
  EXPECT_EQ(unpackAndParse(ZcmpFile(plain))->GetElementCount(), 3);
  EXPECT_EQ(unpackAndParse(ZcmpFile(plain, true))->GetElementCount(), 3);
  std::string bad = ZcmpFile(plain);
  // The packed size is at 12 in the file and the unpacked size at 8.
  PokeU32(bad, 12, 0x7FFFFFFF);  // packed size past the file
  EXPECT_EQ(unpackAndParse(bad)->GetElementCount(), 0);
  bad = ZcmpFile(plain);
  // 200 << 20 is 209715200 bytes, which must be turned down from the header alone.
  PokeU32(bad, 8, 200u << 20);  // unpacked size over the cap
  EXPECT_EQ(unpackAndParse(bad)->GetElementCount(), 0);
  bad = ZcmpFile(plain);
  bad[25] ^= 0x55;  // broken stream
  EXPECT_EQ(unpackAndParse(bad)->GetElementCount(), 0);
  // The length is given because the literal contains zeros. Eight bytes end before the two size
  // fields, so there is nothing to unpack.
  EXPECT_EQ(unpackAndParse(std::string("zcmp\0\0\0\0", 8))->GetElementCount(), 0);
  // This one unpacks well, but its 40 bytes are fewer than the 60 of a scene header, so the reader
  // is the one that has to stop.
  EXPECT_EQ(unpackAndParse(ZcmpFile(plain.substr(0, 40)))->GetNameCount(), 0);
}

}  // namespace
