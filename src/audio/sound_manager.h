#pragma once
// The one place every screen plays music, sounds and interface sounds through. It keeps a
// pool of Audio records per kind, fades them frame by frame in game time, and scales them by
// global volumes. It lives on an object of its own, made on first use, that survives scene
// loads; its state belongs to the world it runs in.
#include <map>
#include <memory>
#include <vector>

#include "audio/audio_record.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace game {

class SoundManager final : public engine::Component {
 public:
  using Pool = std::map<int, std::unique_ptr<Audio>>;  // ids grow, so this is insertion order

  // The manager of `world`: the one in the scene, else a new "CorvelSoundManager".
  static SoundManager& instance(engine::World& world);

  static int PlayMusic(engine::World& w, const engine::ClipRef& clip);
  static int PlayMusic(engine::World& w, const engine::ClipRef& clip, float volume, bool loop,
                       bool persist);
  static int PlayMusic(engine::World& w, const engine::ClipRef& clip, float volume, bool loop,
                       bool persist, float fadeInSeconds, float fadeOutSeconds);
  static int PlayMusic(engine::World& w, const engine::ClipRef& clip, float volume, bool loop,
                       bool persist, float fadeInSeconds, float fadeOutSeconds,
                       float currentMusicfadeOutSeconds, engine::GameObject* sourceTransform);
  // A clip played as the music track, replacing what plays.
  static int PlayBusHorn(engine::World& w, const engine::ClipRef& clip, float volume);
  static int PlayBusSong(engine::World& w, const engine::ClipRef& clip, float volume);
  static int PlaySound(engine::World& w, const engine::ClipRef& clip);
  static int PlaySound(engine::World& w, const engine::ClipRef& clip, float volume);
  static int PlaySound(engine::World& w, const engine::ClipRef& clip, bool loop);
  static int PlaySound(engine::World& w, const engine::ClipRef& clip, float volume, bool loop,
                       engine::GameObject* sourceTransform);
  static int PlayUISound(engine::World& w, const engine::ClipRef& clip);
  static int PlayUISound(engine::World& w, const engine::ClipRef& clip, float volume);
  static int PlayConverSationSound(engine::World& w, const engine::ClipRef& clip);

  static void StopAll(engine::World& w) { StopAll(w, -1); }
  static void StopAll(engine::World& w, float fadeOutSeconds);
  static void StopAllMusic(engine::World& w) { StopAllMusic(w, -1); }
  static void StopAllMusic(engine::World& w, float fadeOutSeconds);
  static void StopAllSounds(engine::World& w);
  static void StopAllUISounds(engine::World& w);
  static void PauseAll(engine::World& w);
  static void ResumeAll(engine::World& w);
  static void PauseAllMusic(engine::World& w);
  static void PauseAllSounds(engine::World& w);
  static void PauseAllUISounds(engine::World& w);
  static void ResumeAllMusic(engine::World& w);
  static void ResumeAllSounds(engine::World& w);
  static void ResumeAllUISounds(engine::World& w);

  static Audio* GetAudio(engine::World& w, int audioID);
  static Audio* GetMusicAudio(engine::World& w, int audioID);
  static Audio* GetSoundAudio(engine::World& w, int audioID);
  static Audio* GetUISoundAudio(engine::World& w, int audioID);
  static Audio* GetAudio(engine::World& w, const engine::ClipRef& clip);
  static Audio* GetMusicAudio(engine::World& w, const engine::ClipRef& clip);
  static Audio* GetSoundAudio(engine::World& w, const engine::ClipRef& clip);
  static Audio* GetUISoundAudio(engine::World& w, const engine::ClipRef& clip);

  // Global factors, kept as given (no clamping).
  float globalVolume = 1;
  float globalMusicVolume = 1;
  float globalSoundsVolume = 1;
  float globalUISoundsVolume = 1;
  bool ignoreDuplicateMusic = false;
  bool ignoreDuplicateSounds = false;
  bool ignoreDuplicateUISounds = false;

  const Pool& musicAudio() const { return musicAudio_; }
  const Pool& soundsAudio() const { return soundsAudio_; }
  const Pool& UISoundsAudio() const { return UISoundsAudio_; }

  void Init();
  // Records the frame update still visits; finished ones that gave their source back are
  // left out until they are played again.
  size_t walkedRecords() const {
    return musicWalk_.live.size() + soundsWalk_.live.size() + UISoundsWalk_.live.size();
  }

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

 private:
  // The records of one pool the frame update visits, in id order, and the parked ones that
  // were played again since the last update.
  struct Walk {
    std::vector<Audio*> live;
    std::vector<Audio*> woken;
  };

  static SoundManager* Existing(engine::World& world);
  Walk& WalkOf(const Pool& pool);
  static void Rebuild(const Pool& pool, Walk& walk);
  int Add(Pool& pool, Audio::AudioType type, const engine::ClipRef& clip, bool loop, bool persist,
          float volume, float fadeIn, float fadeOut, engine::GameObject* sourceTransform);
  void UpdatePool(Walk& walk, float kindVolume);
  void OnSceneLoaded();
  static std::vector<int> Ids(const Pool& pool);
  // Runs fn on each record, walking a snapshot of the ids so records may go meanwhile.
  template <class Fn>
  static void Each(Pool& pool, Fn&& fn) {
    for (int id : Ids(pool)) {
      if (Audio* audio = Find(pool, id)) fn(*audio);
    }
  }
  static Audio* Find(Pool& pool, int audioID);
  static Audio* Find(Pool& pool, const engine::ClipRef& clip);

  Pool musicAudio_;
  Pool soundsAudio_;
  Pool UISoundsAudio_;
  Walk musicWalk_;
  Walk soundsWalk_;
  Walk UISoundsWalk_;
  int audioCounter_ = 0;
  bool initialized_ = false;
  int sceneListener_ = 0;
};

}  // namespace game
