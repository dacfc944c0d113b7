// The music: one short composition per game, written as a MIDI file, played through FluidSynth
// with a free General MIDI sound font and encoded as Ogg Vorbis. Each piece is a whole number of
// bars; the sound still ringing after the last bar is mixed back into the start, so the file
// loops without a seam.
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fixtures/midi_writer.h"
#include "tests/fixtures/ogg_pcm_writer.h"
#include "tools/sample_data/data_folder.h"

namespace qimdata {
namespace {

constexpr int kRate = 44100;
// Ticks per quarter note. A bar of four quarters has 1920 ticks, an eighth 240 and a sixteenth
// 120, so the divisions used below are exact.
constexpr int kPpq = 480;
constexpr uint32_t kBar = 4 * kPpq;
constexpr uint32_t kEighth = kPpq / 2;
constexpr uint32_t kSixteenth = kPpq / 4;
const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"};

enum class Groove { kPop, kBounce, kMystery, kChill, kDrive, kWater, kSpace, kAiry, kPlayful, kSilly, kFunk, kDream };

// Everything that sets one composition apart. Chords are degrees counted from 0: in C major {0, 5,
// 3, 4} is C, A minor, F, G.
struct Piece {
  const char* file;
  int bpm;
  int bars;
  int root;                 // MIDI note of the key's tonic, octave 4
  std::vector<int> scale;   // semitones of the mode
  std::vector<int> chords;  // scale degree of each bar's chord (cycled)
  int lead, keys, bass;     // General MIDI programs
  Groove groove;
  uint32_t seed;
};

const std::vector<int> kMajor = {0, 2, 4, 5, 7, 9, 11};
const std::vector<int> kMinor = {0, 2, 3, 5, 7, 8, 10};
const std::vector<int> kDorian = {0, 2, 3, 5, 7, 9, 10};
const std::vector<int> kLydian = {0, 2, 4, 6, 7, 9, 11};
const std::vector<int> kMixolydian = {0, 2, 4, 5, 7, 9, 10};

// The bar counts are multiples of four, so each piece ends on the bar that carries the fill. They
// need not be multiples of the chord list: 20 bars over eight chords stop halfway through the
// third round.
std::vector<Piece> Pieces() {
  return {
      {"appetite-ftb.ogg", 120, 16, 60, kMajor, {0, 5, 3, 4}, 11, 4, 33, Groove::kPop, 1},
      {"come-with-me.ogg", 128, 16, 65, kMajor, {0, 3, 4, 0, 5, 3, 1, 4}, 12, 0, 45, Groove::kBounce, 2},
      {"the-wonder-of-science.ogg", 100, 12, 62, kDorian, {0, 3, 0, 6, 5, 4}, 8, 89, 35, Groove::kMystery, 3},
      {"subtunnel.ogg", 96, 12, 57, kMinor, {0, 5, 2, 6}, 4, 4, 38, Groove::kChill, 4},
      {"astronavigator.ogg", 150, 20, 64, kMinor, {0, 5, 6, 4, 0, 3, 6, 4}, 81, 90, 38, Groove::kDrive, 5},
      {"nautical-mile.ogg", 108, 16, 67, kMajor, {0, 3, 5, 4}, 11, 46, 32, Groove::kWater, 6},
      {"the-next-step.ogg", 120, 16, 60, kMinor, {0, 5, 3, 4, 0, 5, 6, 4}, 81, 90, 38, Groove::kSpace, 7},
      {"the-future-is-now.ogg", 112, 16, 70, kMajor, {0, 4, 5, 3}, 73, 46, 33, Groove::kAiry, 8},
      {"tangerine.ogg", 124, 16, 69, kMajor, {0, 1, 4, 0, 3, 4, 1, 4}, 13, 0, 32, Groove::kPlayful, 9},
      {"crazy-world.ogg", 132, 16, 62, kMixolydian, {0, 6, 3, 0, 4, 3, 6, 4}, 71, 0, 58, Groove::kSilly, 10},
      {"sploom.ogg", 116, 16, 64, kDorian, {0, 3, 0, 3, 6, 5, 6, 4}, 7, 4, 36, Groove::kFunk, 11},
      {"back-to-space.ogg", 90, 12, 65, kLydian, {0, 1, 0, 1, 5, 4}, 14, 88, 38, Groove::kDream, 12},
  };
}

// A small generator with its state in the open, so the same seed gives the same sequence. Each
// call moves the state on, so an added or removed call changes the numbers that come after it.
struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1103515245u + 12345u;
    // The high bits are returned because the low bits of such a generator repeat after very short
    // periods.
    return (s >> 16) & 0x7FFF;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// Scale degree (any integer, octaves included) to a MIDI note.
int Degree(const Piece& p, int degree) {
  const int n = static_cast<int>(p.scale.size());
  // Rounds down for negative degrees too, which keeps the index within the scale. In C major
  // degree -1 gives octave -1 and index 6, so 60 - 12 + 11 = 59, the B below; degree 7 gives 72.
  const int octave = degree >= 0 ? degree / n : -((-degree + n - 1) / n);
  return p.root + 12 * octave + p.scale[static_cast<size_t>(degree - octave * n)];
}

// Drum hits of one bar: 16 steps per instrument, as strings ('x' loud, 'o' soft, '.' none).
struct DrumBar {
  // Each string must hold 16 characters, because Compose reads steps 0 to 15 without looking for
  // the end.
  const char* kick;
  const char* snare;
  const char* hat;
  int hatNote;
};

DrumBar Drums(Groove g) {
  switch (g) {
    case Groove::kPop:
      // In the General MIDI drum map 42 is the closed hi-hat; the two grooves that use 51 have the
      // ride cymbal instead.
      return {"x.......x.x.....", "....x.......x...", "x.o.x.o.x.o.x.o.", 42};
    case Groove::kBounce:
      return {"x...x...x...x...", "....x.......x..o", "..x...x...x...x.", 42};
    case Groove::kMystery:
      return {"x.........x.....", "........x.......", "o.o.o.o.o.o.o.o.", 42};
    case Groove::kChill:
      return {"x......x..x.....", "....x.......x...", "x.ooxoo.x.ooxoo.", 42};
    case Groove::kDrive:
      return {"x...x...x...x...", "....x.......x...", "oxoxoxoxoxoxoxox", 42};
    case Groove::kWater:
      return {"x.......x.......", "........o.......", "..o...o...o...o.", 51};
    case Groove::kSpace:
      return {"x..x..x...x..x..", "....x.......x...", "o.o.o.o.o.o.o.o.", 42};
    case Groove::kAiry:
      return {"x.......x.......", "....o.......o...", "o.o.o.o.o.o.o.o.", 42};
    case Groove::kPlayful:
      return {"x...x...x...x...", "....x..o....x...", "x.x.x.x.x.x.x.x.", 42};
    case Groove::kSilly:
      return {"x.....x.x.......", "....x.......x.x.", "x..ox..ox..ox..o", 42};
    case Groove::kFunk:
      return {"x..x..x...x..x..", "....x..o.o..x..o", "xoxoxoxoxoxoxoxo", 42};
    case Groove::kDream:
      return {"x...............", "........o.......", "....o.......o...", 51};
  }
  return {"x...............", "................", "................", 42};
}

// Melody rhythms of one bar: note starts in sixteenths and lengths.
struct Rhythm {
  std::vector<std::pair<int, int>> notes;
};

// Notes are in rising order and end within the 16 steps. Compose picks an entry with Below(6), so
// that number must follow the size of this table.
const std::vector<Rhythm>& Rhythms() {
  static const std::vector<Rhythm> r = {
      {{{0, 4}, {4, 2}, {6, 2}, {8, 4}, {12, 4}}},  {{{0, 3}, {3, 3}, {6, 2}, {8, 6}, {14, 2}}},
      {{{0, 2}, {2, 2}, {4, 4}, {10, 2}, {12, 4}}}, {{{0, 6}, {6, 2}, {8, 2}, {10, 2}, {12, 4}}},
      {{{2, 2}, {4, 2}, {6, 4}, {12, 2}, {14, 2}}}, {{{0, 8}, {8, 4}, {12, 4}}},
  };
  return r;
}

// One bar of melody over a chord: chord tones on the strong beats, steps between them.
void MelodyBar(int chord, const Rhythm& rhythm, Rng& rng, int& last, std::vector<int>& notes) {
  notes.clear();
  for (size_t i = 0; i < rhythm.notes.size(); ++i) {
    // Starts 0, 4, 8 and 12 fall on the beats.
    const bool strong = rhythm.notes[i].first % 4 == 0;
    int target;
    if (strong) {
      const int tones[] = {chord, chord + 2, chord + 4, chord + 7};
      // The chord tone nearest to the last note, now and then one above or below.
      int best = tones[0] + 7;
      // Tries each tone an octave down, in place and an octave up; the strict comparison keeps the
      // first of two equally near ones. Over chord 4 with the last note at 7, both 6 and 8 are one
      // step away and 6 wins.
      for (int t : tones)
        for (int o = -7; o <= 7; o += 7)
          if (std::abs(t + o - last) < std::abs(best - last)) best = t + o;
      // Once in four the note moves two degrees, a third, up or down.
      target = best + (rng.Below(4) == 0 ? (rng.Below(2) ? 2 : -2) : 0);
    } else {
      // Between the beats the tune moves one or two degrees from the note before, whether or not
      // that belongs to the chord.
      target = last + (rng.Below(2) ? 1 : -1) * (1 + rng.Below(2));
    }
    // The limit comes last, so it may pull a chord tone off the chord.
    target = std::clamp(target, 2, 11);  // keep the tune in a singable range
    notes.push_back(target);
    // The caller keeps this value from bar to bar, so the next bar starts near where this one
    // stopped.
    last = target;
  }
}

// Writes the whole piece bar by bar into five tracks. Channel 0 has the lead, 1 the chords, 2 the
// bass and 9 the drums.
std::string Compose(const Piece& p) {
  qimtest::MidiTrack conductor;
  // MIDI tempo is in microseconds per quarter note: 120 bpm gives 500000.
  conductor.Tempo(0, static_cast<uint32_t>(std::lround(60000000.0 / p.bpm)));
  qimtest::MidiTrack lead, keys, bass, drums;
  lead.Program(0, 0, p.lead);
  keys.Program(0, 1, p.keys);
  bass.Program(0, 2, p.bass);
  // Controller 7 is the channel volume; the chords are set lower to stay behind the tune.
  lead.Controller(0, 0, 7, 100);
  keys.Controller(0, 1, 7, 72);
  bass.Controller(0, 2, 7, 100);
  // Channel 9, counted from 0, is General MIDI's percussion channel, where the note number picks
  // the drum, so no program is set for it.
  drums.Controller(0, 9, 7, 90);
  lead.Controller(0, 0, 91, 50);  // reverb sends
  keys.Controller(0, 1, 91, 60);
  lead.Controller(0, 0, 10, 72);  // pan
  keys.Controller(0, 1, 10, 52);

  Rng rng{p.seed * 7919u + 13u};
  // Two motifs of two bars, in the form A A' B A'' (eight bars), repeated with a new ending.
  const int motifA[2] = {rng.Below(6), rng.Below(6)};
  // These are indices into Rhythms, one for each bar of the two-bar motif.
  const int motifB[2] = {rng.Below(6), rng.Below(6)};
  int last = 7;
  // The calm grooves get rests in the melody and no drum fills.
  const bool sparse = p.groove == Groove::kDream || p.groove == Groove::kMystery || p.groove == Groove::kWater;
  for (int bar = 0; bar < p.bars; ++bar) {
    const uint32_t t0 = static_cast<uint32_t>(bar) * kBar;
    const int chord = p.chords[static_cast<size_t>(bar) % p.chords.size()];
    const int phrase = (bar / 2) % 4;
    const int half = bar % 2;
    // Melody.
    const Rhythm& rhythm = Rhythms()[static_cast<size_t>(phrase == 2 ? motifB[half] : motifA[half])];
    // Seeded from the place in the form and not from the bar number, so a motif comes back with
    // the same random choices every eight bars. The first two phrases share their seeds, and
    // differ only through the chord and the note they start from. The fourth keeps the rhythm but
    // adds 50 for a new ending, and the third has its own seeds.
    Rng barRng{p.seed * 31u + static_cast<uint32_t>(phrase == 2 ? 100 + half : half + (phrase == 3 ? 50 : 0))};
    std::vector<int> tune;
    MelodyBar(chord, rhythm, barRng, last, tune);
    // The tune of a resting bar is still worked out above, so the note that the next bar starts
    // from moves on even though nothing is played.
    const bool rest = sparse && bar % 4 == 3;
    const bool lastBar = bar == p.bars - 1;
    for (size_t i = 0; i < tune.size() && !rest; ++i) {
      const auto [start, length] = rhythm.notes[i];
      if (lastBar && start >= 12) break;  // breathe before the loop starts again
      // Notes on the beat are accented and every second note is a little softer, which gives
      // velocities from 84 to 98.
      const int vel = 88 + (start % 4 == 0 ? 10 : 0) - static_cast<int>(i % 2) * 4;
      // Each note stops 30 ticks early, so a repeated pitch is released before it is struck again.
      // A length of two sixteenths sounds for 210 of its 240 ticks.
      lead.Note(t0 + static_cast<uint32_t>(start) * kSixteenth,
                static_cast<uint32_t>(length) * kSixteenth - kSixteenth / 4, 0, Degree(p, tune[i]), vel);
    }
    // Chords: three notes around middle C.
    const int triad[3] = {Degree(p, chord) - 12, Degree(p, chord + 2) - 12, Degree(p, chord + 4) - 12};
    auto chordAt = [&](uint32_t at, uint32_t len, int vel) {
      // Low notes are raised an octave to keep the chord out of the bass. C major arrives as 48,
      // 52, 55 and is played as 60, 52, 55, an inversion with E at the bottom.
      for (int n : triad) keys.Note(at, len, 1, n < 52 ? n + 12 : n, vel);
    };
    switch (p.groove) {
      case Groove::kPop:
      case Groove::kPlayful:
      case Groove::kSilly:
        // Short chords on the off-beats, an eighth after each quarter.
        for (int b = 0; b < 4; ++b) chordAt(t0 + static_cast<uint32_t>(b) * kPpq + kEighth, kEighth - 20, 62);
        break;
      case Groove::kFunk:
      case Groove::kBounce:
        for (int s : {0, 3, 6, 10, 12}) chordAt(t0 + static_cast<uint32_t>(s) * kSixteenth, kSixteenth * 2, 60);
        break;
      case Groove::kChill:
        chordAt(t0, kPpq * 2 - 30, 58);
        chordAt(t0 + kPpq * 2 + kEighth, kPpq + kEighth - 30, 54);
        break;
      default:
        chordAt(t0, kBar - 20, 56);  // held pads
    }
    // Bass: root on the beat, fifth and octave between, by groove.
    const int root = Degree(p, chord) - 24 + (Degree(p, chord) - 24 < 36 ? 12 : 0);
    // The root above is two octaves below the tune's register, raised by one if it falls under 36:
    // 60 gives 36, while 57 gives 33 and so 45. These two intervals are semitones and not scale
    // degrees.
    const int fifth = root + 7, octave = root + 12;
    switch (p.groove) {
      case Groove::kDrive:
      case Groove::kSpace:
        // Steady eighths on the root, with the last one on the fifth to lead into the next bar.
        for (int e = 0; e < 8; ++e)
          bass.Note(t0 + static_cast<uint32_t>(e) * kEighth, kEighth - 30, 2, e == 7 ? fifth : root, 92);
        break;
      case Groove::kFunk:
        for (auto [s, n] :
             std::vector<std::pair<int, int>>{{0, root}, {3, octave}, {6, root}, {8, fifth}, {11, root}, {14, octave}})
          bass.Note(t0 + static_cast<uint32_t>(s) * kSixteenth, kSixteenth * 2 - 20, 2, n, 96);
        break;
      case Groove::kDream:
      case Groove::kMystery:
      case Groove::kWater:
        bass.Note(t0, kPpq * 2 - 20, 2, root, 84);
        bass.Note(t0 + kPpq * 2, kPpq * 2 - 20, 2, bar % 2 ? fifth : root, 80);
        break;
      default:
        bass.Note(t0, kPpq - 40, 2, root, 92);
        bass.Note(t0 + kPpq + kEighth, kEighth - 20, 2, root, 80);
        bass.Note(t0 + kPpq * 2, kPpq - 40, 2, fifth, 88);
        bass.Note(t0 + kPpq * 3, kPpq - 40, 2, bar % 2 ? octave : fifth, 84);
    }
    // Drums, with a fill in the last bar of every four.
    const DrumBar d = Drums(p.groove);
    for (int s = 0; s < 16; ++s) {
      const uint32_t at = t0 + static_cast<uint32_t>(s) * kSixteenth;
      if (d.kick[s] != '.') drums.Note(at, kSixteenth, 9, 36, d.kick[s] == 'x' ? 100 : 70);
      if (d.snare[s] != '.') drums.Note(at, kSixteenth, 9, 38, d.snare[s] == 'x' ? 92 : 60);
      if (d.hat[s] != '.') drums.Note(at, kSixteenth, 9, d.hatNote, d.hat[s] == 'x' ? 70 : 48);
    }
    // Four snare hits on the last beat, growing from velocity 60 to 84 in steps of 8, on top of
    // the groove's own pattern.
    if (bar % 4 == 3 && !sparse)
      for (int s = 12; s < 16; ++s)
        drums.Note(t0 + static_cast<uint32_t>(s) * kSixteenth, kSixteenth, 9, 38, 60 + 8 * (s - 12));
    if (bar % 8 == 0) drums.Note(t0, kPpq, 9, sparse ? 53 : 49, sparse ? 50 : 70);  // ride bell or crash
  }
  return qimtest::SerializeMidi({conductor, lead, keys, bass, drums}, kPpq);
}

// Takes FluidSynth's messages and drops them; WriteMusic reports failures itself.
void QuietLog(int, const char*, void*) {}

// Plays the MIDI bytes through a new synthesiser for `frames` stereo frames.
bool Render(const std::string& soundFont, const std::string& midi, size_t frames, std::vector<float>& left,
            std::vector<float>& right) {
  fluid_settings_t* settings = new_fluid_settings();
  if (settings == nullptr) return false;
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_settings_setnum(settings, "synth.gain", 0.5);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setint(settings, "synth.reverb.active", 1);
  // The player advances with the samples rendered and not with the system clock. Rendering runs
  // faster than real time, so the notes would otherwise fall in the wrong places.
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setint(settings, "synth.lock-memory", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  // Each step runs only if the one before succeeded. After a failure the code still goes on to the
  // clean-up at the end, so nothing created here is left behind.
  bool ok = synth != nullptr && fluid_synth_sfload(synth, soundFont.c_str(), 1) != FLUID_FAILED;
  fluid_player_t* player = ok ? new_fluid_player(synth) : nullptr;
  ok = ok && player != nullptr && fluid_player_add_mem(player, midi.data(), midi.size()) == FLUID_OK &&
       fluid_player_play(player) == FLUID_OK;
  left.assign(frames, 0.0f);
  right.assign(frames, 0.0f);
  // Asks for blocks of up to 512 frames, the last one shorter if need be. Rendering continues
  // after the score has ended, which is how the ringing tail is captured.
  for (size_t done = 0; ok && done < frames;) {
    const int n = static_cast<int>(std::min<size_t>(512, frames - done));
    ok = fluid_synth_write_float(synth, n, left.data() + done, 0, 1, right.data() + done, 0, 1) == FLUID_OK;
    done += static_cast<size_t>(n);
  }
  // Taken down in the reverse order of creation, because the player uses the synthesiser and the
  // synthesiser uses the settings.
  if (player != nullptr) {
    fluid_player_stop(player);
    delete_fluid_player(player);
  }
  if (synth != nullptr) delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return ok;
}

}  // namespace

bool WriteMusic(CDataFolder& out) {
  // The log functions belong to the library as a whole, so they are set once, before the first
  // synthesiser is made.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, QuietLog, nullptr);
  std::string soundFont;
  for (const char* sf : kSoundFonts)
    if (FILE* f = std::fopen(sf, "rb")) {
      // Opening the file only shows that it can be read; the first font that opens is used for all
      // pieces.
      std::fclose(f);
      soundFont = sf;
      break;
    }
  if (soundFont.empty()) {
    std::fprintf(stderr, "qim-sample-data: no General MIDI sound font (timgm6mb-soundfont)\n");
    return false;
  }
  bool ok = true;
  for (const Piece& p : Pieces()) {
    const std::string midi = Compose(p);
    const double seconds = p.bars * 4 * 60.0 / p.bpm;
    // The exact length of the bars, rounded to a frame: 16 bars at 120 bpm last 32 seconds,
    // 1411200 frames. A loop cut elsewhere would stumble at the repeat.
    const size_t loop = static_cast<size_t>(std::lround(seconds * kRate));
    const size_t tail = 3 * kRate;  // reverb and the last notes' release
    std::vector<float> l, r;
    if (!Render(soundFont, midi, loop + tail, l, r)) {
      std::fprintf(stderr, "qim-sample-data: FluidSynth could not play %s\n", p.file);
      // A piece that fails is noted and skipped, so the others are still written.
      ok = false;
      continue;
    }
    // What rings past the loop's end is heard again at its start.
    for (size_t i = 0; i < tail; ++i) {
      // Must come before the peak is measured, since the sum can be louder than either part. The
      // frames past the loop are not encoded.
      l[i] += l[loop + i];
      r[i] += r[loop + i];
    }
    // Starting just above 0 avoids a division by zero on silence. One gain serves both channels,
    // which keeps the balance between left and right.
    float peak = 1e-6f;
    for (size_t i = 0; i < loop; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    const float gain = 0.84f / peak;  // about -1.5 dB at the loudest sample
    std::vector<float> pcm(loop * 2);
    for (size_t i = 0; i < loop; ++i) {
      pcm[2 * i] = l[i] * gain;
      pcm[2 * i + 1] = r[i] * gain;
    }
    const std::string ogg = qimtest::EncodePcmOgg(pcm, kRate, 2, 0.1f, static_cast<int>(p.seed));
    if (ogg.empty()) {
      ok = false;
      continue;
    }
    // Write stands before ok in the expression, so it runs even after an earlier failure, and ok
    // stays false once it is false. The score's name drops the last four characters: tangerine.ogg
    // becomes tangerine.mid.
    ok = out.Write(std::string("Data\\Audio\\Musics\\") + p.file, ogg) && ok;
    // The score itself, for anyone who wants to play or change it.
    ok = out.Write(std::string("Data\\Audio\\Musics\\Scores\\") + std::string(p.file, std::string(p.file).size() - 4) +
                       ".mid",
                   midi, "the music's score (MIDI), not read by the game") &&
         ok;
  }
  return ok;
}

}  // namespace qimdata
