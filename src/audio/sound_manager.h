#pragma once
// The one place every screen plays music and sounds through.
// Until the audio output lands this form plays nothing: it logs each request, so the
// gameplay code calls the final operations and a run shows what would be heard. The play
// operations return 0, the id of nothing.
#include "platform/audio.h"

namespace game {

class SoundManager {
 public:
  static int PlayUISound(const engine::ClipRef& clip);
  static int PlaySound(const engine::ClipRef& clip);
  static int PlayMusic(const engine::ClipRef& clip);
  static int PlayConverSationSound(const engine::ClipRef& clip);
  static void PauseAllMusic();
  static void ResumeAllMusic();
  static void StopAllSounds();
};

}  // namespace game
