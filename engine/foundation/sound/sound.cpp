#include "engine/foundation/sound/sound.h"

#include <algorithm>
#include <string>

#include "engine/foundation/clock.h"
#include "engine/foundation/sound/audio_system.h"

namespace {

constexpr float kFadeSeconds = 2.0f;

std::vector<CSound*>& SoundList() {
  static std::vector<CSound*> list;
  return list;
}

// True when the name's extension, compared in lower case, is ".ogg".
bool IsMusicName(const char* name) {
  const char* dot = nullptr;
  for (const char* p = name; *p != 0; ++p) {
    if (*p == '.') dot = p;
    if (*p == '\\' || *p == '/') dot = nullptr;  // a dot in a folder name is no extension
  }
  if (dot == nullptr) return false;
  const char* ext = dot + 1;
  const char lower[] = "ogg";
  for (int i = 0; i < 3; ++i) {
    char c = ext[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower[i]) return false;
  }
  return ext[3] == 0;
}

float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v > 1.0f ? 1.0f : v;
}

// The channel still plays the sound it was started for (channels are reused by later sounds).
bool ChannelPlays(qim::audio::IAudioBackend* system, const CFmodSound& s) {
  return system != nullptr && s.IsLoaded() && s.m_Channel.IsValid() && system->IsChannelPlaying(s.m_Channel) &&
         system->GetChannelSound(s.m_Channel) == s.m_Sound;
}

}  // namespace

CFmodSound::CFmodSound(const char* name) {
  qim::audio::IAudioBackend* system = GetAudioSystem();
  if (system == nullptr || name == nullptr) return;
  if (IsMusicName(name)) {
    const std::string path = std::string("Data\\Audio\\Musics\\") + name;
    m_Sound = system->CreateStream(path.c_str());
  } else {
    const std::string path = std::string("Data\\Audio\\Sounds\\") + name;
    m_Sound = system->CreateSound(path.c_str());
  }
}

CFmodSound::~CFmodSound() {
  qim::audio::IAudioBackend* system = GetAudioSystem();
  if (system != nullptr && IsLoaded()) system->ReleaseSound(m_Sound);
}

CSoundData::CSoundData(const char* name) : m_Sound(new CFmodSound(name)) {}
CSoundData::~CSoundData() { delete m_Sound; }

void CSoundData::Release() {
  if (--m_RefCount <= 0) delete this;
}

CSound::CSound(const char* name) : m_Data(new CSoundData(name)) { SoundList().push_back(this); }

CSound::~CSound() {
  std::vector<CSound*>& list = SoundList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  m_Data->Release();
}

qim::audio::ChannelId CSound::GetChannel() const { return m_Data->m_Sound->m_Channel; }

void CSound::SetVolume(float v) {
  m_Volume = Clamp01(v);
  qim::audio::IAudioBackend* system = GetAudioSystem();
  const CFmodSound& s = *m_Data->m_Sound;
  if (!ChannelPlays(system, s)) return;
  system->SetChannelVolume(s.m_Channel, ScaleVolume(m_Volume));
}

bool CSound::IsPlaying() const { return ChannelPlays(GetAudioSystem(), *m_Data->m_Sound); }

void CSound::Play(float v) {
  qim::audio::IAudioBackend* system = GetAudioSystem();
  CFmodSound& s = *m_Data->m_Sound;
  if (system == nullptr || !s.IsLoaded()) return;
  SetVolume(v);
  m_Flags |= kPlayed;
  const int32_t now = GetTimeMs();
  // The difference, taken with 32-bit wrap, stays right when the clock wraps after 24.8 days.
  const int32_t since = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_Data->m_LatestStart));
  if (IsPlaying() && since < m_Data->m_RestartGuard) return;
  m_Data->m_LatestStart = now;
  s.m_Channel = system->PlaySound(s.m_Sound, true);
  system->SetChannelVolume(s.m_Channel, ScaleVolume(m_Volume));
  system->SetChannelLoop(s.m_Channel, (m_Flags & kLoop) != 0);
  system->SetChannelPaused(s.m_Channel, false);
}

void CSound::FadeIn() {
  m_Flags = (m_Flags & ~kFadingOut) | kFadingIn;
  m_Fade.MoveTo(1.0f, kFadeSeconds);
}

void CSound::FadeOut() {
  m_Flags = (m_Flags & ~kFadingIn) | kFadingOut;
  m_Fade.MoveTo(0.0f, kFadeSeconds);
}

void CSound::UpdateFade(float dt) {
  if ((m_Flags & kPlayed) == 0 || (m_Flags & (kFadingOut | kFadingIn)) == 0) return;
  m_Fade.Update(dt);
  SetVolume(m_Fade.Value());
  if (!m_Fade.IsDone()) return;
  const bool fadedOut = (m_Flags & kFadingOut) != 0;
  m_Flags &= ~(kFadingOut | kFadingIn);
  // Silent for good: give the channel back rather than let a looping sound hold it for ever.
  if (fadedOut && IsPlaying()) GetAudioSystem()->StopChannel(m_Data->m_Sound->m_Channel);
}

void UpdateSoundFades(float dt) {
  // By index, re-reading the size: the loop stays within the list whatever happens to it.
  std::vector<CSound*>& list = SoundList();
  for (size_t i = 0; i < list.size(); ++i) list[i]->UpdateFade(dt);
}

void ApplySoundVolumes() {
  std::vector<CSound*>& list = SoundList();
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetVolume(list[i]->GetVolume());
}

const std::vector<CSound*>& GetSoundList() { return SoundList(); }
