#include "audio/sound_manager.h"

#include "platform/engine/log.h"

namespace game {
namespace {
constexpr const char* kLog = "SoundManager";
// Nothing plays yet, so no request gets an id of a playing sound.
constexpr int kNothingPlaying = 0;
}  // namespace

int SoundManager::PlayUISound(const engine::ClipRef& clip) {
  engine::Log::Info(kLog, "PlayUISound " + engine::ClipName(clip));
  return kNothingPlaying;
}

int SoundManager::PlaySound(const engine::ClipRef& clip) {
  engine::Log::Info(kLog, "PlaySound " + engine::ClipName(clip));
  return kNothingPlaying;
}

int SoundManager::PlayMusic(const engine::ClipRef& clip) {
  engine::Log::Info(kLog, "PlayMusic " + engine::ClipName(clip));
  return kNothingPlaying;
}

int SoundManager::PlayConverSationSound(const engine::ClipRef& clip) {
  engine::Log::Info(kLog, "PlayConverSationSound " + engine::ClipName(clip));
  return kNothingPlaying;
}

void SoundManager::PauseAllMusic() {
  engine::Log::Info(kLog, "PauseAllMusic");
}

void SoundManager::ResumeAllMusic() {
  engine::Log::Info(kLog, "ResumeAllMusic");
}

void SoundManager::StopAllSounds() {
  engine::Log::Info(kLog, "StopAllSounds");
}

}  // namespace game
