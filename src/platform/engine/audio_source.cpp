#include <algorithm>

#include "platform/audio.h"

namespace engine {

AudioDevice& AudioSource::device() const {
  return world().audio();
}

void AudioSource::PushSettings() {
  AudioDevice& out = device();
  // Fades and mixers may push the volume past either end; the device only takes 0..1.
  out.SetGain(voice_, std::clamp(volume, 0.0f, 1.0f));
  out.SetLoop(voice_, loop);
  out.SetSpatial(voice_, std::clamp(spatialBlend, 0.0f, 1.0f), transform().position(), minDistance,
                 maxDistance);
}

void AudioSource::Play() {
  if (!clip || IsDestroyed()) return;
  // A disabled or inactive source stays quiet; nothing would stop it again otherwise.
  if (!enabled() || !gameObject().activeInHierarchy()) return;
  if (voice_ < 0) voice_ = device().CreateVoice();
  if (voice_ < 0) return;
  // Settings first, so the first samples already come out at the right gain and place.
  PushSettings();
  device().Play(voice_, clip, loop);
  paused_ = false;
}

void AudioSource::Stop() {
  if (voice_ >= 0) device().Stop(voice_);
  paused_ = false;
}

void AudioSource::Pause() {
  if (!isPlaying()) return;
  device().Pause(voice_);
  paused_ = true;
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  if (voice_ >= 0) device().Resume(voice_);
}

bool AudioSource::isPlaying() const {
  return voice_ >= 0 && device().IsPlaying(voice_);
}

void AudioSource::LateUpdate() {
  if (voice_ >= 0) PushSettings();
}

void AudioSource::OnDisable() {
  Stop();
}

void AudioSource::OnDestroy() {
  if (voice_ < 0) return;
  device().DestroyVoice(voice_);
  voice_ = -1;
  paused_ = false;
}

}  // namespace engine
