/*
 * Starts, fades, pauses and stops the game's audio, kept in three pools (music, sounds, UI sounds)
 * under ids from one shared counter. The static calls find the manager in the world; the play
 * calls create it when it is missing, the others then do nothing or return null. A play call ends
 * in Add, whose new record starts at once and is updated each frame until it has finished. The
 * pools own the records while each pool's walk holds plain pointers to them, so whatever removes
 * records must also clear or rebuild the walk. A scene load empties the pools, except for music
 * that persists or has only just started.
 */
#include "audio/sound_manager.h"

#include <algorithm>

namespace game {
namespace {
constexpr const char* kNullClip = "Sound Manager: Audio clip is null, cannot play music";
constexpr float kMusicVolume = 0.5f;
constexpr float kMusicFade = 1;
// Above 1 on purpose of the scale: Play does not clamp it, and Update multiplies it by the kind
// and global volumes, so a kind volume of 0.4 and a global one of 1 give the source 0.8.
constexpr float kUIVolume = 2;
}  // namespace

// ---------------------------------------------------------------- the manager

SoundManager* SoundManager::Existing(engine::World& world) {
  return world.FindObjectOfType<SoundManager>();
}

// The lookup comes first so that one manager serves the whole world and its pools hold all ids.
SoundManager& SoundManager::instance(engine::World& world) {
  if (auto* existing = Existing(world)) return *existing;
  auto& object = world.CreateObject("CorvelSoundManager");
  return object.AddComponent<SoundManager>();
}

void SoundManager::Awake() {
  Init();
}

void SoundManager::Init() {
  // Both Awake and the play calls come here. Without this test a later call would empty the pools
  // and add a second scene listener.
  if (initialized_) return;
  musicAudio_.clear();
  soundsAudio_.clear();
  UISoundsAudio_.clear();
  for (Walk* walk : {&musicWalk_, &soundsWalk_, &UISoundsWalk_}) *walk = {};
  ignoreDuplicateMusic = false;
  ignoreDuplicateSounds = false;
  ignoreDuplicateUISounds = false;
  initialized_ = true;
  // The manager has to outlive the scene, or persistent music would end with it.
  world().DontDestroyOnLoad(gameObject());
  sceneListener_ = world().AddSceneLoadedListener([this](const std::string&) { OnSceneLoaded(); });
}

void SoundManager::OnDestroy() {
  // The listener captured this manager, so it must be gone before the manager is.
  world().RemoveSceneLoadedListener(sceneListener_);
  // Destroying the records also destroys their audio sources, including those placed on other
  // objects. The walks are emptied with them because their pointers would dangle.
  musicAudio_.clear();
  soundsAudio_.clear();
  UISoundsAudio_.clear();
  for (Walk* walk : {&musicWalk_, &soundsWalk_, &UISoundsWalk_}) *walk = {};
}

void SoundManager::Update() {
  UpdatePool(musicWalk_, globalMusicVolume);
  UpdatePool(soundsWalk_, globalSoundsVolume);
  UpdatePool(UISoundsWalk_, globalUISoundsVolume);
}

// Takes back the records played again since the last frame, updates the walk, then drops what has
// finished. A kind volume of 0.5 and a global volume of 0.8 scale each record by 0.4.
void SoundManager::UpdatePool(Walk& walk, float kindVolume) {
  const double dt = world().deltaTime();
  auto byId = [](const Audio* a, const Audio* b) { return a->audioID() < b->audioID(); };
  for (Audio* audio : walk.woken) {
    // Inserting by id keeps the list sorted, which this search needs: 5 woken into {3, 9} gives
    // {3, 5, 9}.
    walk.live.insert(std::upper_bound(walk.live.begin(), walk.live.end(), audio, byId), audio);
  }
  walk.woken.clear();
  // Updating a record changes only that record (a source it gives back goes at the frame's
  // end), so the list is walked in place. Records pile up in the pool until the next load:
  // one that has finished and given its source back has nothing left to update and is
  // parked, so the walk stays as long as what still sounds.
  size_t kept = 0;
  for (Audio* audio : walk.live) {
    auto idle = [audio] {
      return !audio->playing() && !audio->paused() && !audio->heldByApplication();
    };
    // A record whose source vanished while it was playing or paused still gets one Update, which
    // clears those flags and makes it idle.
    if (audio->audioSource() != nullptr || !idle()) {
      audio->Update(dt, kindVolume * globalVolume);
      // Finished audio gives its source back; the record and its id stay until the next load.
      if (idle()) audio->ReleaseSource();
    }
    // Asked again after the update, so a record that finished just now is parked in this same
    // pass. A paused or held one is not idle and keeps its place and its source.
    if (audio->audioSource() == nullptr && idle()) {
      // The record keeps the address of this list, so the Walk must stay where it is in memory.
      audio->Park(&walk.woken);
    } else {
      // Survivors move forward over slots already visited: with {1, 2, 3} and 2 finished, 1 and 3
      // land in the first two slots and the list shrinks to two.
      walk.live[kept++] = audio;
    }
  }
  walk.live.resize(kept);
}

SoundManager::Walk& SoundManager::WalkOf(const Pool& pool) {
  // Pools are told apart by address, so only the manager's own members may be passed; whatever is
  // neither music nor sounds counts as UI sounds.
  if (&pool == &musicAudio_) return musicWalk_;
  return &pool == &soundsAudio_ ? soundsWalk_ : UISoundsWalk_;
}

// After records went from the pool: the walk is made again from what is left.
void SoundManager::Rebuild(const Pool& pool, Walk& walk) {
  // Both lists may point at records just erased, so neither is read before it is cleared.
  walk.live.clear();
  walk.woken.clear();
  // A parked record still points at walk.woken; one played again meanwhile is live.
  for (const auto& [id, audio] : pool) {
    if (!audio->parked()) walk.live.push_back(audio.get());
  }
}

void SoundManager::OnSceneLoaded() {
  // Ids are copied first because erasing while iterating would invalidate the iterator.
  for (int id : Ids(musicAudio_)) {
    auto it = musicAudio_.find(id);
    // Music started during the load itself has not been updated yet and stays.
    if (it != musicAudio_.end() && !it->second->persist() && it->second->activated()) {
      musicAudio_.erase(it);
    }
  }
  // Sounds have no such exception: even one started during the load is dropped, and its id then
  // finds nothing.
  soundsAudio_.clear();
  UISoundsAudio_.clear();
  Rebuild(musicAudio_, musicWalk_);
  Rebuild(soundsAudio_, soundsWalk_);
  Rebuild(UISoundsAudio_, UISoundsWalk_);
}

// Apart from PauseAll and ResumeAll: coming back must not restart what the game had paused.
void SoundManager::OnApplicationPause(bool paused) {
  for (Pool* pool : {&musicAudio_, &soundsAudio_, &UISoundsAudio_}) {
    Each(*pool, [paused](Audio& audio) { audio.ApplicationPause(paused); });
  }
}

int SoundManager::Add(Pool& pool, Audio::AudioType type, const engine::ClipRef& clip, bool loop,
                      bool persist, float volume, float fadeIn, float fadeOut,
                      engine::GameObject* sourceTransform) {
  // One counter for the three pools makes an id unique among them, so GetAudio can search them in
  // turn without mixing up two records.
  const int id = audioCounter_++;
  auto [it, added] =
      pool.emplace(id, std::make_unique<Audio>(type, clip, loop, persist, volume, fadeIn, fadeOut,
                                               sourceTransform, id, gameObject()));
  // The newest id is the highest, so adding at the back keeps the walk sorted.
  if (added) WalkOf(pool).live.push_back(it->second.get());
  return id;
}

std::vector<int> SoundManager::Ids(const Pool& pool) {  // a snapshot: walks may remove
  std::vector<int> ids;
  ids.reserve(pool.size());
  for (const auto& [id, audio] : pool) ids.push_back(id);
  return ids;
}

Audio* SoundManager::Find(Pool& pool, int audioID) {
  auto it = pool.find(audioID);
  return it == pool.end() ? nullptr : it->second.get();
}

Audio* SoundManager::Find(Pool& pool, const engine::ClipRef& clip) {
  for (auto& [id, audio] : pool) {
    // A record that gave its source back answers with its initial clip, so finished audio is found
    // here too, unlike in PlayingWith.
    if (audio->clip() == clip) return audio.get();
  }
  return nullptr;
}

namespace {

// Under duplicate suppression: the first record whose live source already holds the clip.
Audio* PlayingWith(const SoundManager::Pool& pool, const engine::ClipRef& clip) {
  for (const auto& [id, audio] : pool) {
    // A finished record has no source and does not block a replay, but one that is paused or
    // fading out still counts as playing.
    if (auto* source = audio->audioSource(); source != nullptr && source->clip == clip) {
      return audio.get();
    }
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- play

int SoundManager::PlayMusic(engine::World& w, const engine::ClipRef& clip) {
  // The -1 leaves the fade-out of the music being replaced as it is.
  return PlayMusic(w, clip, kMusicVolume, true, false, kMusicFade, kMusicFade, -1, nullptr);
}

int SoundManager::PlayMusic(engine::World& w, const engine::ClipRef& clip, float volume, bool loop,
                            bool persist) {
  return PlayMusic(w, clip, volume, loop, persist, kMusicFade, kMusicFade, -1, nullptr);
}

int SoundManager::PlayMusic(engine::World& w, const engine::ClipRef& clip, float volume, bool loop,
                            bool persist, float fadeInSeconds, float fadeOutSeconds) {
  return PlayMusic(w, clip, volume, loop, persist, fadeInSeconds, fadeOutSeconds, -1, nullptr);
}

int SoundManager::PlayMusic(engine::World& w, const engine::ClipRef& clip, float volume, bool loop,
                            bool persist, float fadeInSeconds, float fadeOutSeconds,
                            float currentMusicfadeOutSeconds, engine::GameObject* sourceTransform) {
  if (!clip) engine::Log::Error("SoundManager", kNullClip);
  auto& m = instance(w);
  m.Init();
  if (m.ignoreDuplicateMusic) {
    // Returns before anything is stopped: the current music goes on untouched, and the volume,
    // loop and fades asked for are ignored.
    if (auto* found = PlayingWith(m.musicAudio_, clip)) return found->audioID();
  }
  // Must come before Add, or the new music would be stopped as well. The two overlap: with fades
  // of 1 second and volumes of 0.5, after a quarter second the old one is at 0.375 and the new one
  // at 0.125.
  StopAllMusic(w, currentMusicfadeOutSeconds);
  return m.Add(m.musicAudio_, Audio::AudioType::Music, clip, loop, persist, volume, fadeInSeconds,
               fadeOutSeconds, sourceTransform);
}

int SoundManager::PlayBusHorn(engine::World& w, const engine::ClipRef& clip, float volume) {
  // Played from the music pool, so it fades out the current music, and it does not loop, so
  // silence follows it.
  return PlayMusic(w, clip, volume, false, false, kMusicFade, kMusicFade, -1, nullptr);
}

int SoundManager::PlayBusSong(engine::World& w, const engine::ClipRef& clip, float volume) {
  return PlayBusHorn(w, clip, volume);
}

int SoundManager::PlaySound(engine::World& w, const engine::ClipRef& clip) {
  return PlaySound(w, clip, 1, false, nullptr);
}

int SoundManager::PlaySound(engine::World& w, const engine::ClipRef& clip, float volume) {
  return PlaySound(w, clip, volume, false, nullptr);
}

int SoundManager::PlaySound(engine::World& w, const engine::ClipRef& clip, bool loop) {
  return PlaySound(w, clip, 1, loop, nullptr);
}

int SoundManager::PlaySound(engine::World& w, const engine::ClipRef& clip, float volume, bool loop,
                            engine::GameObject* sourceTransform) {
  if (!clip) engine::Log::Error("SoundManager", kNullClip);
  auto& m = instance(w);
  m.Init();
  if (m.ignoreDuplicateSounds) {
    if (auto* found = PlayingWith(m.soundsAudio_, clip)) return found->audioID();
  }
  // Fade lengths of 0 bring the sound to its full volume at its first update.
  return m.Add(m.soundsAudio_, Audio::AudioType::Sound, clip, loop, false, volume, 0, 0,
               sourceTransform);
}

int SoundManager::PlayUISound(engine::World& w, const engine::ClipRef& clip) {
  return PlayUISound(w, clip, kUIVolume);
}

int SoundManager::PlayConverSationSound(engine::World& w, const engine::ClipRef& clip) {
  return PlayUISound(w, clip);
}

int SoundManager::PlayUISound(engine::World& w, const engine::ClipRef& clip, float volume) {
  if (!clip) engine::Log::Error("SoundManager", kNullClip);
  auto& m = instance(w);
  m.Init();
  if (m.ignoreDuplicateUISounds) {
    if (auto* found = PlayingWith(m.UISoundsAudio_, clip)) return found->audioID();
  }
  return m.Add(m.UISoundsAudio_, Audio::AudioType::UISound, clip, false, false, volume, 0, 0,
               nullptr);
}

// ---------------------------------------------------------------- stop, pause, resume

void SoundManager::StopAll(engine::World& w, float fadeOutSeconds) {
  // The fade length reaches music only; sounds and UI sounds use the lengths in their own records,
  // which start at 0.
  StopAllMusic(w, fadeOutSeconds);
  StopAllSounds(w);
  StopAllUISounds(w);
}

void SoundManager::StopAllMusic(engine::World& w, float fadeOutSeconds) {
  auto* m = Existing(w);
  if (m == nullptr) return;
  Each(m->musicAudio_, [fadeOutSeconds](Audio& audio) {
    // Zero or less keeps each record's own length; a positive one replaces it for good, also for
    // later fades.
    if (fadeOutSeconds > 0) audio.fadeOutSeconds = fadeOutSeconds;
    // Restarts the fade from the current volume, so stopping music that is already fading out
    // gives it a whole fade length again.
    audio.Stop();
  });
}

void SoundManager::StopAllSounds(engine::World& w) {
  if (auto* m = Existing(w)) Each(m->soundsAudio_, [](Audio& a) { a.Stop(); });
}

void SoundManager::StopAllUISounds(engine::World& w) {
  if (auto* m = Existing(w)) Each(m->UISoundsAudio_, [](Audio& a) { a.Stop(); });
}

void SoundManager::PauseAll(engine::World& w) {
  PauseAllMusic(w);
  PauseAllSounds(w);
  PauseAllUISounds(w);
}

void SoundManager::ResumeAll(engine::World& w) {
  // Resumes whatever is paused, including records the game had paused one by one.
  ResumeAllMusic(w);
  ResumeAllSounds(w);
  ResumeAllUISounds(w);
}

void SoundManager::PauseAllMusic(engine::World& w) {
  if (auto* m = Existing(w)) Each(m->musicAudio_, [](Audio& a) { a.Pause(); });
}

void SoundManager::PauseAllSounds(engine::World& w) {
  if (auto* m = Existing(w)) Each(m->soundsAudio_, [](Audio& a) { a.Pause(); });
}

void SoundManager::PauseAllUISounds(engine::World& w) {
  if (auto* m = Existing(w)) Each(m->UISoundsAudio_, [](Audio& a) { a.Pause(); });
}

void SoundManager::ResumeAllMusic(engine::World& w) {
  if (auto* m = Existing(w)) Each(m->musicAudio_, [](Audio& a) { a.Resume(); });
}

void SoundManager::ResumeAllSounds(engine::World& w) {
  if (auto* m = Existing(w)) Each(m->soundsAudio_, [](Audio& a) { a.Resume(); });
}

void SoundManager::ResumeAllUISounds(engine::World& w) {
  if (auto* m = Existing(w)) Each(m->UISoundsAudio_, [](Audio& a) { a.Resume(); });
}

// ---------------------------------------------------------------- lookups

Audio* SoundManager::GetAudio(engine::World& w, int audioID) {
  // The pointer belongs to the pool and dies with the record, for instance at a scene load, so
  // callers should keep the id and look it up again.
  if (auto* a = GetMusicAudio(w, audioID)) return a;
  if (auto* a = GetSoundAudio(w, audioID)) return a;
  return GetUISoundAudio(w, audioID);
}

Audio* SoundManager::GetMusicAudio(engine::World& w, int audioID) {
  auto* m = Existing(w);
  return m != nullptr ? Find(m->musicAudio_, audioID) : nullptr;
}

Audio* SoundManager::GetSoundAudio(engine::World& w, int audioID) {
  auto* m = Existing(w);
  return m != nullptr ? Find(m->soundsAudio_, audioID) : nullptr;
}

Audio* SoundManager::GetUISoundAudio(engine::World& w, int audioID) {
  auto* m = Existing(w);
  return m != nullptr ? Find(m->UISoundsAudio_, audioID) : nullptr;
}

Audio* SoundManager::GetAudio(engine::World& w, const engine::ClipRef& clip) {
  // One clip may be in several pools: music wins over sounds, and sounds over UI sounds.
  if (auto* a = GetMusicAudio(w, clip)) return a;
  if (auto* a = GetSoundAudio(w, clip)) return a;
  return GetUISoundAudio(w, clip);
}

Audio* SoundManager::GetMusicAudio(engine::World& w, const engine::ClipRef& clip) {
  auto* m = Existing(w);
  return m != nullptr ? Find(m->musicAudio_, clip) : nullptr;
}

Audio* SoundManager::GetSoundAudio(engine::World& w, const engine::ClipRef& clip) {
  auto* m = Existing(w);
  return m != nullptr ? Find(m->soundsAudio_, clip) : nullptr;
}

Audio* SoundManager::GetUISoundAudio(engine::World& w, const engine::ClipRef& clip) {
  auto* m = Existing(w);
  return m != nullptr ? Find(m->UISoundsAudio_, clip) : nullptr;
}

}  // namespace game
