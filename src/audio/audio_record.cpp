/*
 * Plays one clip through an audio source and moves its volume towards a target. Play, Stop and
 * SetVolume set up a fade (target, start volume, elapsed time), and Update, which has to run each
 * frame, carries it out and writes the result to the source. The source and the object it sits on
 * can vanish when a scene object is destroyed, so they are looked up and checked at each use. Two
 * pauses are kept apart: paused_ is the game's, heldByApp_ the application's.
 */
#include "audio/audio_record.h"

#include <algorithm>

namespace game {

Audio::Audio(AudioType type, engine::ClipRef clip, bool loop, bool persist, float volumeValue,
             float fadeInValue, float fadeOutValue, engine::GameObject* source, int id,
             engine::GameObject& managerObject)
    : targetVolume(volumeValue),
      initTargetVolume(volumeValue),
      audioType(type),
      initClip(std::move(clip)),
      fadeInSeconds(fadeInValue),
      fadeOutSeconds(fadeOutValue),
      audioID_(id),
      sourceTransform_(source != nullptr ? source : &managerObject),
      managerObject_(&managerObject),
      loop_(loop),
      persist_(persist) {
  CreateAudiosource();
  Play(initTargetVolume);
}

Audio::~Audio() {
  ReleaseSource();
}

engine::ClipRef Audio::clip() const {
  if (auto* source = audioSource_.get()) return source->clip;
  return initClip;
}

void Audio::CreateAudiosource() {
  auto* owner = sourceTransform_.get();
  if (owner == nullptr) return;  // the object it played on is gone: the record stays silent
  auto& source = owner->AddComponent<engine::AudioSource>();
  source.clip = initClip;
  source.loop = loop_;
  // Silent until the first Update sets the real volume; otherwise a fade-in could begin with a
  // burst of sound.
  source.volume = 0;
  // Sounds placed on an object of the scene are heard from where it is.
  if (owner != managerObject_.get()) source.spatialBlend = 1;
  audioSource_ = &source;
}

bool Audio::applicationPaused() const {
  auto* manager = managerObject_.get();
  return manager != nullptr && manager->world().app().applicationPaused;
}

void Audio::Hold() {
  auto* source = audioSource_.get();
  if (source == nullptr) return;
  if (source->isPlaying()) source->Pause();
  heldByApp_ = true;
}

void Audio::Play(float volumeValue) {
  // A parked record rejoins the manager's walk here. Clearing the pointer keeps a second Play from
  // listing it twice.
  if (wakeList_ != nullptr) {
    wakeList_->push_back(this);
    wakeList_ = nullptr;
  }
  if (!audioSource_) CreateAudiosource();
  if (auto* source = audioSource_.get()) source->Play();
  // Started in the background, it is heard once the application is back.
  if (applicationPaused()) Hold();
  // Set even when no source could be made: the next Update finds none and clears it, so the record
  // can be parked again.
  playing_ = true;
  targetVolume = volumeValue;
  fadeInterpolater = 0;
  onFadeStartVolume = volume;
}

void Audio::Stop() {
  targetVolume = 0;
  stopping_ = true;
  fadeInterpolater = 0;
  onFadeStartVolume = volume;
}

void Audio::Pause() {
  // A record without a source is not marked, so pausing a whole pool leaves finished records idle.
  if (auto* source = audioSource_.get()) {
    source->Pause();
    paused_ = true;
    heldByApp_ = false;  // the game's pause now: coming back must not undo it
  }
}

void Audio::Resume() {
  paused_ = false;
  if (applicationPaused()) {
    Hold();
  } else if (auto* source = audioSource_.get()) {
    source->UnPause();
  }
}

void Audio::ApplicationPause(bool pausedNow) {
  auto* source = audioSource_.get();
  if (pausedNow) {
    // What the game paused is skipped, so it carries no hold and stays paused when the application
    // returns.
    if (source != nullptr && !paused_ && source->isPlaying()) Hold();
    return;
  }
  if (heldByApp_ && source != nullptr) source->UnPause();
  heldByApp_ = false;
}

void Audio::SetVolume(float volumeValue) {
  // The lengths look swapped (a rise takes the fade-out length) and are kept that way: it is
  // how the game's fades have always sounded.
  if (volumeValue > targetVolume) {
    SetVolume(volumeValue, fadeOutSeconds);
  } else {
    SetVolume(volumeValue, fadeInSeconds);
  }
}

void Audio::SetVolume(float volumeValue, float fadeSeconds) {
  SetVolume(volumeValue, fadeSeconds, volume);
}

void Audio::SetVolume(float volumeValue, float fadeSeconds, float startVolume) {
  targetVolume = std::clamp(volumeValue, 0.0f, 1.0f);
  fadeInterpolater = 0;
  onFadeStartVolume = startVolume;
  // Overrides the record's own fade lengths until the target is reached. From 0.2 to 0.8 over 2
  // seconds, Update gives 0.2 + 0.6 * 0.25 = 0.35 after half a second.
  tempFadeSeconds = fadeSeconds;
}

void Audio::Set3DMaxDistance(float max) {
  if (auto* source = audioSource_.get()) source->maxDistance = max;
}

void Audio::Set3DMinDistance(float min) {
  if (auto* source = audioSource_.get()) source->minDistance = min;
}

void Audio::Set3DDistances(float min, float max) {
  Set3DMinDistance(min);
  Set3DMaxDistance(max);
}

void Audio::Update(double deltaTime, float factor) {
  auto* source = audioSource_.get();
  if (source == nullptr) {
    // Its object was destroyed under it: nothing can be playing any more.
    playing_ = false;
    paused_ = false;
    heldByApp_ = false;
    return;
  }
  activated_ = true;

  if (volume != targetVolume) {
    fadeInterpolater += static_cast<float>(deltaTime);
    float length = tempFadeSeconds;
    if (length == -1) length = volume > targetVolume ? fadeOutSeconds : fadeInSeconds;
    // A length of 0 would divide by zero, so it jumps straight to the target.
    const float t = length > 0 ? std::clamp(fadeInterpolater / length, 0.0f, 1.0f) : 1.0f;
    volume = onFadeStartVolume + (targetVolume - onFadeStartVolume) * t;
  }
  if (volume == targetVolume && tempFadeSeconds != -1) tempFadeSeconds = -1;

  source->volume = volume * factor;

  // A stop has target 0, so at t = 1 the fade yields exactly 0 and this comparison holds.
  if (volume == 0 && stopping_) {
    source->Stop();
    stopping_ = false;
    playing_ = false;
    paused_ = false;
    heldByApp_ = false;
  }
  // Notices a clip that ended by itself.
  if (source->isPlaying() != playing_) playing_ = source->isPlaying();
}

void Audio::ReleaseSource() {
  if (auto* source = audioSource_.get()) source->world().Destroy(*source);
  audioSource_.reset();
  heldByApp_ = false;
}

}  // namespace game
