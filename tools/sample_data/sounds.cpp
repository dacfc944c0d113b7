// The sound effects, synthesised: short tones, chimes, clicks and noises with clean envelopes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/wav_writer.h"
#include "tools/sample_data/data_folder.h"

namespace qimdata {
namespace {

// Samples per second. Starts and lengths in seconds are multiplied by it to get sample indices,
// and WriteSounds passes the same number to the WAV writer; if the two differed, the effects would
// play at the wrong pitch and speed.
constexpr int kRate = 44100;
constexpr double kTwoPi = 6.283185307179586;

// Tone, Bell and Noise add into one buffer of doubles, so their sounds may overlap in time.
// Nothing is limited while mixing; Samples scales the finished sum once.
class Synth {
 public:
  // 0.25 seconds gives 11025 + 1 = 11026 samples, and the extra one keeps the buffer from being
  // empty. The length is fixed from here on: sound that runs past it is dropped.
  explicit Synth(double seconds) : m_buf(static_cast<size_t>(seconds * kRate) + 1, 0.0) {}

  // A tone from `start` lasting `length` seconds; frequency glides exponentially from f0 to f1;
  // attack then exponential decay with time constant `decay`. wave: 0 sine, 1 triangle,
  // 2 square (soft), 3 saw (soft).
  void Tone(double start, double length, double f0, double f1, double amp, double attack, double decay, int wave = 0) {
    // Counted in cycles and summed sample by sample, because f changes during a glide and a plain
    // f * t would give the wrong pitch.
    double phase = 0.0;
    const size_t a = static_cast<size_t>(start * kRate), n = static_cast<size_t>(length * kRate);
    for (size_t i = 0; i < n && a + i < m_buf.size(); ++i) {
      const double t = static_cast<double>(i) / kRate, u = t / length;
      // Equal times give equal pitch ratios: from 880 to 1760 Hz the halfway point is about 1245
      // Hz, not 1320. Both frequencies must be above zero.
      const double f = f0 * std::pow(f1 / f0, u);
      phase += f / kRate;
      const double p = phase - std::floor(phase);
      double s = 0.0;
      switch (wave) {
        case 0:
          s = std::sin(kTwoPi * p);
          break;
        case 1:
          // Runs from 1 at p = 0 down to -1 at p = 0.5 and back. It starts at full height, so the
          // attack ramp is what keeps the start from clicking.
          s = 4.0 * std::fabs(p - 0.5) - 1.0;
          break;
        case 2:
          s = std::tanh(4.0 * std::sin(kTwoPi * p)) * 0.8;
          break;
        default:
          // The first four harmonics with weights close to 1/k, as in the series of a sawtooth.
          // Any wave number other than 0, 1 and 2 ends up here.
          s = (std::sin(kTwoPi * p) + 0.5 * std::sin(2 * kTwoPi * p) + 0.33 * std::sin(3 * kTwoPi * p) +
               0.25 * std::sin(4 * kTwoPi * p)) *
              0.55;
      }
      m_buf[a + i] += amp * s * Envelope(t, length, attack, decay);
    }
  }
  // A bell: a few inharmonic partials decaying at their own rates.
  void Bell(double start, double f, double amp, double decay) {
    // Partial k decays in decay / (1 + k), so the high ones die first: 0.06 gives 0.06, 0.03, 0.02
    // and 0.015 s. After five time constants the lowest is under 1%. The top partial must stay
    // below 22050 Hz: the highest bell here, 2637 Hz, reaches about 14240.
    const double ratios[] = {1.0, 2.0, 2.76, 5.4};
    const double amps[] = {1.0, 0.5, 0.35, 0.15};
    for (int k = 0; k < 4; ++k)
      Tone(start, decay * 5.0, f * ratios[k], f * ratios[k], amp * amps[k], 0.002, decay / (1 + k));
  }
  // Noise through a one-pole low-pass whose cut-off glides from c0 to c1 (0..1 of the rate).
  void Noise(double start, double length, double c0, double c1, double amp, double attack, double decay) {
    const size_t a = static_cast<size_t>(start * kRate), n = static_cast<size_t>(length * kRate);
    double lp = 0.0, lp2 = 0.0;
    for (size_t i = 0; i < n && a + i < m_buf.size(); ++i) {
      const double t = static_cast<double>(i) / kRate, u = t / length;
      // A linear congruential generator that relies on 32-bit wrap-around. The next line takes its
      // upper 24 bits and maps them to the range from -1 up to just below 1.
      m_seed = m_seed * 1664525u + 1013904223u;
      const double w = static_cast<double>(m_seed >> 8) / 8388608.0 - 1.0;
      const double c = c0 + (c1 - c0) * u;
      // Two smoothing stages in series, the second fed by the first. With c at 1 the noise passes
      // unchanged; the nearer c is to 0, the duller it gets.
      lp += c * (w - lp);
      lp2 += c * (lp - lp2);
      m_buf[a + i] += amp * lp2 * 3.0 * Envelope(t, length, attack, decay);
    }
  }
  // Peak-normalised to `peak` (full scale 1) with a 2 ms fade at the end; 16-bit mono samples.
  std::vector<int16_t> Samples(double peak = 0.7) const {
    // The floor keeps a silent buffer from dividing by zero; it comes out as zeros.
    double m = 1e-9;
    for (double v : m_buf) m = std::max(m, std::fabs(v));
    std::vector<int16_t> out(m_buf.size());
    const size_t fade = kRate / 500;
    for (size_t i = 0; i < m_buf.size(); ++i) {
      double v = m_buf[i] / m * peak;
      // The fade is 88 samples long and the last one is scaled by 1/88. It catches sounds cut by
      // the buffer's end, such as the second bell of snd_good.wav, which would run to 0.53 s of
      // 0.5.
      if (i + fade > m_buf.size()) v *= static_cast<double>(m_buf.size() - i) / fade;
      out[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    return out;
  }

 private:
  static double Envelope(double t, double length, double attack, double decay) {
    double e = t < attack ? t / attack : std::exp(-(t - attack) / decay);
    // Short sounds give up a fifth of their length: 0.03 s gets a 6 ms release instead of 10.
    const double release = std::min(0.01, length * 0.2);  // never end on a click
    if (t > length - release) e *= (length - t) / release;
    return e;
  }
  std::vector<double> m_buf;
  // The fixed start makes each run produce the same noise. It carries on between Noise calls, so
  // two bursts in one effect differ.
  uint32_t m_seed = 7;
};

// The amplitudes used in `make` only set the balance within an effect; `peak` sets its final
// level.
struct Effect {
  const char* name;
  double seconds;
  double peak;
  std::function<void(Synth&)> make;
};

std::vector<Effect> Effects() {
  return {
      {"snd_highlit_key.wav", 0.08, 0.45,
       [](Synth& s) {
         s.Tone(0, 0.08, 1320, 1400, 1.0, 0.002, 0.02);
         s.Tone(0, 0.05, 2640, 2640, 0.2, 0.001, 0.01);
       }},
      {"snd_main_select.wav", 0.45, 0.6,
       [](Synth& s) {
         s.Bell(0.0, 880, 0.6, 0.06);
         s.Bell(0.07, 1318.5, 0.7, 0.08);
       }},
      {"snd_main_exit.wav", 0.35, 0.55,
       [](Synth& s) {
         s.Noise(0, 0.35, 0.25, 0.02, 0.6, 0.03, 0.12);
         s.Tone(0, 0.3, 660, 300, 0.5, 0.005, 0.1, 1);
       }},
      {"snd_wrong.wav", 0.38, 0.55,
       [](Synth& s) {
         // Two tones about 7 Hz apart beat against each other roughly seven times a second, which
         // makes the buzz rough.
         s.Tone(0, 0.38, 150, 140, 0.6, 0.005, 0.25, 2);
         s.Tone(0, 0.38, 157, 147, 0.5, 0.005, 0.25, 2);
       }},
      {"snd_end_game.wav", 1.6, 0.7,
       [](Synth& s) {
         // The notes start 0.12 s apart and last 0.25 s, so they overlap; the chord of the same
         // four enters at 0.5 s, before the last note ends at 0.61.
         const double notes[] = {523.25, 659.25, 783.99, 1046.5};
         for (int i = 0; i < 4; ++i) s.Tone(i * 0.12, 0.25, notes[i], notes[i], 0.5, 0.01, 0.15, 3);
         for (double f : {523.25, 659.25, 783.99, 1046.5}) s.Tone(0.5, 1.1, f, f, 0.35, 0.02, 0.45, 3);
         s.Noise(0.5, 0.3, 0.3, 0.1, 0.15, 0.002, 0.06);
       }},
      {"snd_camera.wav", 0.25, 0.6,
       [](Synth& s) {
         s.Noise(0, 0.03, 0.6, 0.4, 1.0, 0.0005, 0.008);
         s.Tone(0, 0.02, 2200, 1800, 0.3, 0.0005, 0.005);
         s.Noise(0.09, 0.05, 0.5, 0.2, 0.8, 0.0005, 0.012);
       }},
      {"snd_bump.wav", 0.4, 0.75,
       [](Synth& s) {
         s.Tone(0, 0.4, 95, 42, 1.0, 0.002, 0.12);
         s.Noise(0, 0.06, 0.2, 0.05, 0.5, 0.001, 0.02);
       }},
      {"snd_battery_low.wav", 0.32, 0.5,
       [](Synth& s) {
         s.Tone(0, 0.13, 880, 880, 0.7, 0.005, 0.2);
         s.Tone(0.16, 0.15, 660, 660, 0.7, 0.005, 0.2);
       }},
      {"snd_battery_critical.wav", 0.45, 0.55,
       [](Synth& s) {
         for (int i = 0; i < 3; ++i) s.Tone(i * 0.14, 0.09, 1200, 1200, 0.7, 0.003, 0.2, 1);
       }},
      {"snd_mm_right.wav", 0.6, 0.6, [](Synth& s) { s.Bell(0, 1568, 0.8, 0.1); }},
      {"snd_mm_good.wav", 0.6, 0.6,
       [](Synth& s) {
         s.Bell(0.0, 1046.5, 0.5, 0.05);
         s.Bell(0.07, 1318.5, 0.5, 0.05);
         s.Bell(0.14, 1568, 0.6, 0.08);
       }},
      {"snd_pop.wav", 0.12, 0.6,
       [](Synth& s) {
         s.Tone(0, 0.06, 380, 1300, 0.9, 0.001, 0.02);
         s.Noise(0, 0.02, 0.7, 0.5, 0.3, 0.0005, 0.004);
       }},
      {"snd_memory_wrong.wav", 0.42, 0.55,
       [](Synth& s) {
         s.Tone(0, 0.18, 330, 320, 0.7, 0.005, 0.2, 1);
         s.Tone(0.2, 0.22, 262, 240, 0.7, 0.005, 0.2, 1);
       }},
      {"snd_memory_right.wav", 0.7, 0.6,
       [](Synth& s) {
         s.Bell(0, 1046.5, 0.6, 0.1);
         s.Bell(0.1, 1568, 0.6, 0.12);
       }},
      {"snd_timer.wav", 0.06, 0.5,
       [](Synth& s) {
         s.Tone(0, 0.05, 2000, 1900, 0.6, 0.0005, 0.008);
         s.Noise(0, 0.02, 0.5, 0.3, 0.4, 0.0005, 0.004);
       }},
      {"snd_asteroid_boom.wav", 1.0, 0.8,
       [](Synth& s) {
         s.Noise(0, 1.0, 0.15, 0.01, 1.0, 0.003, 0.25);
         s.Tone(0, 0.6, 70, 35, 0.7, 0.003, 0.18);
       }},
      {"snd_intruder.wav", 0.62, 0.4,
       [](Synth& s) {
         for (int i = 0; i < 4; ++i) s.Tone(i * 0.15, 0.14, i % 2 ? 620 : 820, i % 2 ? 620 : 820, 0.6, 0.004, 0.3, 2);
       }},
      {"snd_touch_heart.wav", 0.5, 0.55,
       [](Synth& s) {
         s.Bell(0, 1760, 0.5, 0.07);
         s.Bell(0.05, 2637, 0.35, 0.06);
         s.Tone(0, 0.4, 880, 1760, 0.2, 0.02, 0.1);
       }},
      {"snd_tick.wav", 0.03, 0.45, [](Synth& s) { s.Tone(0, 0.03, 1500, 1500, 1.0, 0.0005, 0.005); }},
      {"snd_sliding.wav", 0.28, 0.5, [](Synth& s) { s.Noise(0, 0.28, 0.05, 0.35, 0.8, 0.09, 0.08); }},
      {"snd_football.wav", 0.25, 0.75,
       [](Synth& s) {
         s.Tone(0, 0.25, 140, 60, 1.0, 0.001, 0.06);
         s.Noise(0, 0.03, 0.6, 0.3, 0.6, 0.0005, 0.006);
       }},
      {"snd_football2.wav", 0.22, 0.7,
       [](Synth& s) {
         s.Tone(0, 0.22, 210, 95, 1.0, 0.001, 0.05);
         s.Noise(0, 0.025, 0.7, 0.4, 0.5, 0.0005, 0.005);
       }},
      {"snd_good.wav", 0.5, 0.6,
       [](Synth& s) {
         s.Bell(0, 784, 0.6, 0.06);
         s.Bell(0.08, 1046.5, 0.7, 0.09);
       }},
      {"snd_bad.wav", 0.45, 0.55, [](Synth& s) { s.Tone(0, 0.45, 392, 180, 0.8, 0.005, 0.2, 1); }},
  };
}

}  // namespace

bool WriteSounds(CDataFolder& out) {
  bool ok = true;
  for (const Effect& e : Effects()) {
    Synth s(e.seconds);
    e.make(s);
    // The write stands before `&& ok`, so one failure does not stop the remaining effects from
    // being written.
    ok = out.Write(std::string("Data\\Audio\\Sounds\\") + e.name, qimtest::WavBytes(s.Samples(e.peak), kRate, 1)) && ok;
  }
  return ok;
}

}  // namespace qimdata
