#pragma once
// One playing piece of audio of the sound manager: it owns an audio source and fades its
// volume frame by frame.
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"

namespace game {

class Audio {
 public:
  enum class AudioType { Music = 0, Sound = 1, UISound = 2 };

  // Makes the audio source on `sourceTransform` (the manager's object when null) and plays.
  Audio(AudioType audioType, engine::ClipRef clip, bool loop, bool persist, float volume,
        float fadeInValue, float fadeOutValue, engine::GameObject* sourceTransform, int audioID,
        engine::GameObject& managerObject);
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;
  ~Audio();

  float volume = 0;
  float targetVolume = 0;
  float initTargetVolume = 0;
  float tempFadeSeconds = -1;
  float fadeInterpolater = 0;
  float onFadeStartVolume = 0;
  AudioType audioType;
  engine::ClipRef initClip;

  int audioID() const { return audioID_; }
  engine::GameObject* sourceTransform() const { return sourceTransform_.get(); }
  engine::AudioSource* audioSource() const { return audioSource_.get(); }
  engine::ClipRef clip() const;
  bool loop() const { return loop_; }
  bool persist() const { return persist_; }
  float fadeInSeconds = 0;
  float fadeOutSeconds = 0;
  bool playing() const { return playing_; }
  // Paused by the game (a pause screen, a dialog); the application's pause is apart.
  bool paused() const { return paused_; }
  // Held silent while the application is paused; plays on when it resumes.
  bool heldByApplication() const { return heldByApp_; }
  bool stopping() const { return stopping_; }
  bool activated() const { return activated_; }

  void Play() { Play(initTargetVolume); }
  void Play(float volume);
  void Stop();
  void Pause();
  // While the application is paused the record waits for it to resume before it sounds.
  void Resume();
  // The application went to the background (true) or came back: holds what was sounding and
  // lets exactly that go on, leaving what the game paused as it was.
  void ApplicationPause(bool paused);
  void SetVolume(float volume);
  void SetVolume(float volume, float fadeSeconds);
  void SetVolume(float volume, float fadeSeconds, float startVolume);
  void Set3DMaxDistance(float max);
  void Set3DMinDistance(float min);
  void Set3DDistances(float min, float max);

  // Once a frame: fade, apply the volume scaled by `factor` (kind and global volumes), and
  // finish a stop that has faded out.
  void Update(double deltaTime, float factor);
  // Gives up the audio source; Play makes a new one.
  void ReleaseSource();
  // Set aside by its manager, which stops visiting it each frame: the next Play puts it on
  // `wakeList` so the manager visits it again. Null takes it off any list.
  void Park(std::vector<Audio*>* wakeList) { wakeList_ = wakeList; }
  bool parked() const { return wakeList_ != nullptr; }

 private:
  void CreateAudiosource();
  bool applicationPaused() const;
  void Hold();

  int audioID_;
  engine::Ref<engine::GameObject> sourceTransform_;
  engine::Ref<engine::GameObject> managerObject_;
  engine::Ref<engine::AudioSource> audioSource_;
  bool loop_;
  bool persist_;
  bool playing_ = false;
  bool paused_ = false;
  bool heldByApp_ = false;
  bool stopping_ = false;
  bool activated_ = false;
  std::vector<Audio*>* wakeList_ = nullptr;
};

}  // namespace game
