// Checks a sound file's RIFF/WAVE header before the mixer's decoder sees it. The decoder believes
// the sizes a header claims and allocates them before reading (a 50-byte file claiming a 2.4 GB
// data chunk makes it ask for 2.4 GB), and converts whatever sample rate the header names to the
// output rate (a claimed rate of 1 Hz multiplies the data 44,100 times). So, on the file's bytes
// in memory: every chunk length (and the RIFF length) is cut to the bytes that really follow it,
// which reads a truncated file as far as it goes, and a format the output cannot sensibly take
// (no channels or more than 8, a rate outside 1,000..384,000 Hz, a result over the output cap)
// is refused. Files that are not RIFF/WAVE are left as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qim::audio {

// The largest decoded sound the output takes, in bytes of output samples.
inline constexpr uint64_t kMaxDecodedSoundBytes = 256ull << 20;

// Makes the claims of a WAVE file's header fit its bytes (see above); false when the file must
// be refused. outputBytesPerSecond is the output's rate times its frame size.
bool GuardWaveHeader(std::vector<uint8_t>& bytes, uint64_t outputBytesPerSecond);

}  // namespace qim::audio
