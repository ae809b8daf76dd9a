#pragma once
// The world: every live object, the frame loop, clocks, destruction and scene loads.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/ads.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handlers.h"
#include "platform/engine/scene.h"
#include "platform/engine/sequence.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/remote_settings.h"
#include "platform/settings.h"

namespace engine {

class AudioDevice;
class ButtonIndex;  // platform/ui.h
class Camera;       // platform/render.h
class ClipLibrary;
class WebClient;
class PingClient;

struct TimeState {
  double time = 0;  // scaled seconds since the world began
  double unscaledTime = 0;
  double deltaTime = 0;  // scaled; the fixed step while FixedUpdate runs
  double unscaledDeltaTime = 0;
  double fixedDeltaTime = 0.02;
  double timeScale = 1;
  double accumulator = 0;  // scaled time not yet consumed by fixed steps
  uint64_t frameCount = 0;
  uint64_t fixedStepCount = 0;
  int maxFixedStepsPerFrame = 8;
};

// A part of the engine the frame loop drives: input back-ends, physics, a renderer.
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual void PollInput(World&) {}
  virtual void FixedStep(World&, double /*dt*/) {}
  virtual void Render(World&) {}
};

// State of the running application that game code may change.
struct AppState {
  bool screenNeverSleeps = false;
  bool audioPaused = false;  // the global audio pause
  // The application is in the background (SendApplicationPause), whatever the game paused.
  bool applicationPaused = false;
  bool quitRequested = false;
  int qualityLevel = 2;  // graphics quality, 0..5; the renderer reads it every frame
  // The window's drawable size in pixels; the canvas is scaled into it.
  int screenWidth = 1280;
  int screenHeight = 720;
  // No browser or store to hand addresses to: OpenAddress records them here instead.
  bool headless = true;
  std::vector<std::string> openedAddresses;
  // Set by a test to decide what NetworkReachable answers.
  std::optional<bool> reachableOverride;
  // The ping test back-end: pings open no socket and hear nothing, so only their cap ends them.
  bool pingsUnanswered = false;
};

class World {
 public:
  // Without a store the world keeps preferences in memory.
  explicit World(Prefs* prefs = nullptr);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- objects
  // Outside a scene build the object is live at once (its components wake as they are added).
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  // Builds a copy of a template; its components wake together once it is built.
  GameObject& Instantiate(const std::function<GameObject&(World&)>& prefab,
                          GameObject* parent = nullptr);
  void Destroy(GameObject& object);  // at the end of the frame
  void Destroy(Component& component);
  void DestroyImmediate(GameObject& object);
  void DestroyImmediate(Component& component);
  void DontDestroyOnLoad(GameObject& object);

  // Active objects only, as the game finds them.
  GameObject* Find(std::string_view name) const;
  GameObject* FindIncludingInactive(std::string_view name) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  // The same into `out` (cleared first), for callers that keep one list from frame to frame.
  void FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out) const;
  // Every object tagged `tag`, active or not, in creation order and without a copy: the
  // caller passes over those inactive or destroyed. Empty for "Untagged", which is not kept.
  std::span<GameObject* const> TaggedObjects(std::string_view tag) const;
  // What Camera::Main answers, kept until an object or a camera comes, goes or changes.
  Camera* mainCamera();
  template <class T>
  T* FindObjectOfType() const;
  template <class T>
  std::vector<T*> FindObjectsOfType() const;
  size_t objectCount() const;
  // Live root objects in creation order, which is also the order they draw in.
  std::vector<GameObject*> rootObjects() const;

  // --- time and the frame
  const TimeState& time() const { return time_; }
  double deltaTime() const { return time_.deltaTime; }
  double timeScale() const { return time_.timeScale; }
  void SetTimeScale(double scale);
  // One frame of `unscaledDt` seconds: input, fixed steps, Update, sequences, LateUpdate,
  // render, end-of-frame waits, destruction, queued scene loads.
  void Frame(double unscaledDt);
  SequenceScheduler& sequences() { return scheduler_; }

  // --- scenes
  SceneRegistry& scenes() { return registry_; }
  HandlerRegistry& handlers() { return handlers_; }
  // Loads at the end of the current frame (at once when called between frames).
  void LoadScene(std::string_view name);
  const std::string& activeSceneName() const { return activeScene_; }
  int AddSceneLoadedListener(std::function<void(const std::string&)> listener);
  void RemoveSceneLoadedListener(int token);

  // Background build of one scene, for the scene loader: built in steps, woken on activation.
  bool BeginStagedBuild(std::string_view name);
  // Runs one build step; true once the whole scene is built.
  bool StepStagedBuild();
  float stagedProgress() const;
  bool hasStagedBuild() const { return staged_ != nullptr; }
  bool stagedBuildDone() const;
  // Replaces the current scene with the staged one at the end of this frame.
  void ActivateStagedBuild();
  void DiscardStagedBuild();

  // --- services
  Prefs& prefs() { return *prefs_; }
  Settings& settings() { return settings_; }
  RemoteSettings& remoteSettings() { return remoteSettings_; }
  Input& input() { return input_; }
  // The live buttons, for clicks and scripts to find them by.
  ButtonIndex& buttons();
  AppState& app() { return app_; }
  AudioDevice& audio() { return *audio_; }
  // Give it before any scene loads: voices belong to the device that made them.
  void SetAudioDevice(std::unique_ptr<AudioDevice> device);
  ClipLibrary& clips() { return *clips_; }
  void SetClipLibrary(std::unique_ptr<ClipLibrary> clips);
  void AddSystem(WorldSystem* system);
  void RemoveSystem(WorldSystem* system);
  // The physics back-end's world: made when the first body or collider wakes, stepped as a
  // system, and kept until every object is gone.
  WorldSystem* physics() const { return physics_.get(); }
  void SetPhysics(std::unique_ptr<WorldSystem> physics);
  void SendApplicationPause(bool paused);
  // The network worker behind WebGet: made by the first request, handing finished requests
  // over at the start of every frame, joined when the world goes.
  WebClient& web();
  bool hasWeb() const { return web_ != nullptr; }
  // The pings in flight: made by the first StartPing, read at the start of every frame.
  PingClient& pings();
  bool hasPings() const { return pings_ != nullptr; }
  // The ad networks: the null ones until a setter gives others (null puts them back). Their
  // events are handed over at the start of every frame; a replaced network's are dropped.
  DisplayAdNetwork& displayAds() { return *displayAds_; }
  VideoAdNetwork& videoAds() { return *videoAds_; }
  void SetDisplayAds(std::unique_ptr<DisplayAdNetwork> network);
  void SetVideoAds(std::unique_ptr<VideoAdNetwork> network);
  // What the ad networks have on screen, bottom first: display ads, then a video over them.
  std::vector<AdLayer> adLayers() const;
  // A full-screen advert that plays its own sound holds the game's audio as the application
  // pause does (components hear OnApplicationPause); it comes back when both are over.
  void HoldAudioForAd(bool hold);
  // Lets the adverts take this frame's clicks and keys before the game's interface does; the
  // interface calls it before it reads clicks, the frame once its input is all in. The
  // adverts' clocks advance once a frame, with the first call.
  void RouteInputToAds();

  // Lifecycle plumbing used by GameObject and Component.
  void OnAttached(GameObject& object, Component& component);
  void OnActiveChanged(GameObject& object);
  void RefreshLive(Component& component);
  void OnTagChanged(GameObject& object, const std::string& oldTag);
  void OnHierarchyChanged() { ++hierarchyVersion_; }
  void OnMoved(GameObject& object);
  // A component that paused a per-frame hook wants it again (Component::ResumeUpdate).
  void ResumeHooks(GameObject& object, uint8_t hooks);
  // A component was enabled or disabled.
  void OnEnabledChanged(Component& component);

  // For systems that mirror objects (physics): a watched object that moves, or whose parent
  // does, is queued once until taken. Watches count, so two systems may watch one object.
  void WatchMoves(GameObject& object, bool watch);
  // The queued objects, oldest first; destroyed ones leave the queue as they go.
  void TakeMovedObjects(std::vector<GameObject*>& out);
  bool hasMovedObjects() const { return !moved_.empty(); }
  // Goes up whenever any object changes parent.
  uint64_t hierarchyVersion() const { return hierarchyVersion_; }
  // Objects the frame's update passes have stepped through so far, idle ones included: for
  // tests and benchmarks that check a pass walks only what may need it.
  uint64_t hookVisits() const { return hookVisits_; }
  // Components those passes reached into, likewise.
  uint64_t componentVisits() const { return componentVisits_; }
  // Object walks FindObjectOfType has made, for tests that check its answers are kept.
  uint64_t typeSearches() const { return typeSearches_; }

 private:
  struct Staged;

  void BuildNow(std::string_view name);
  void UnloadCurrentScene();
  void AwakePass(const std::vector<GameObject*>& built);
  void WakeObject(GameObject& object);
  void RunPendingStarts();
  void FlushDestruction();
  void AdvanceAudio(double seconds);
  void SetApplicationPaused(bool paused);
  void FinishStagedActivation();
  void Collect(GameObject& root, std::vector<GameObject*>& out) const;
  void Retire(GameObject& object);
  void Enlist(std::shared_ptr<GameObject> object);
  void IndexTag(GameObject& object);
  void UnindexTag(GameObject& object, const std::string& tag);
  // In object order; a non-zero `idle` bit skips the components known to leave that hook, and
  // walks only the objects listed for it.
  template <class Fn>
  void ForEachLiveComponent(Fn&& fn, uint8_t idle = 0);
  struct HookList;
  static size_t HookIndex(uint8_t idle);
  // The object at `index` may need these hooks again: it lost their marks or became active.
  void ListForHooks(size_t index, uint8_t hooks);
  void EndPass(HookList& list, uint8_t idle);

  std::vector<std::shared_ptr<GameObject>> objects_;  // creation order; null slots until flushed
  // Each listed object's idle marks side by side, so the frame's passes step over idle objects
  // without reaching into them.
  std::vector<uint8_t> idleHooks_;
  // For each per-frame hook, where in objects_ the active objects not yet seen to need nothing
  // from it are, ascending: most objects need nothing or sit inactive, so a pass walks these
  // instead of every object. Entries that went inactive or idle leave after a pass.
  struct HookList {
    std::vector<uint32_t> at;
    std::vector<uint32_t> joining;  // listed while the pass ran, merged in after it
    bool running = false;
    bool leaving = false;  // some were marked idle while the pass ran
    uint32_t cursor = 0;   // the object the running pass is at
    uint32_t end = 0;      // objects listed from here on joined after the pass began
  };
  std::array<HookList, 3> hookLists_;
  uint64_t hookVisits_ = 0;
  uint64_t componentVisits_ = 0;
  uint64_t nextOrder_ = 1;
  // Live objects in objects_ by tag, in that list's order; "Untagged" is not kept.
  // Looked up by a string_view, with no string made for it.
  struct TagHash {
    using is_transparent = void;
    size_t operator()(std::string_view tag) const { return std::hash<std::string_view>{}(tag); }
  };
  std::unordered_map<std::string, std::vector<GameObject*>, TagHash, std::equal_to<>> tagged_;
  std::vector<GameObject*> moved_;
  uint64_t hierarchyVersion_ = 0;
  // Goes up whenever an object comes, goes or changes its active state: what FindObjectOfType
  // found holds until then, or until a component of its type comes or the one found goes.
  uint64_t liveVersion_ = 1;
  struct Found {
    uint64_t version = 0;
    void* found = nullptr;                 // the T* itself, or null
    const Component* component = nullptr;  // the same as a component
    bool (*is)(Component*) = nullptr;      // whether a component is a T
  };
  template <class T>
  static bool IsA(Component* c) {
    return ComponentAs<T>(c) != nullptr;
  }
  // Drops what was found that `component`, coming or going, may change.
  void ForgetFound(Component& component, bool coming);
  mutable std::unordered_map<std::type_index, Found> foundOfType_;
  // Goes up when a tag list changes or a camera comes, goes, or is enabled or disabled; with
  // liveVersion_ it says when the main camera found may have changed.
  uint64_t cameraVersion_ = 1;
  struct FoundCamera {
    uint64_t live = 0;
    uint64_t cameras = 0;
    Camera* camera = nullptr;
  };
  FoundCamera mainCamera_;
  void CameraMayHaveChanged(Component& component);
  mutable uint64_t typeSearches_ = 0;
  std::vector<std::shared_ptr<Object>> graveyard_;  // destroyed, freed after the frame
  std::vector<Ref<GameObject>> destroyQueue_;
  std::vector<Ref<Component>> destroyComponentQueue_;
  std::vector<Ref<Component>> pendingStart_;
  std::vector<GameObject*>* buildList_ = nullptr;  // objects made by the running build
  std::unique_ptr<Staged> staged_;
  bool activateStaged_ = false;
  size_t emptySlots_ = 0;  // null slots in objects_ since it last closed up
  std::vector<uint32_t> slotMoves_;
  std::vector<GameObject*> compactOwners_;  // objects with null component slots
  bool inFrame_ = false;
  std::string pendingScene_;
  bool hasPendingScene_ = false;
  std::string activeScene_;

  TimeState time_;
  SequenceScheduler scheduler_;
  SceneRegistry registry_;
  HandlerRegistry handlers_;
  std::unique_ptr<Prefs> ownedPrefs_;
  Prefs* prefs_;
  Input input_;
  std::unique_ptr<ButtonIndex> buttons_;
  AppState app_;
  Settings settings_;
  RemoteSettings remoteSettings_;
  std::unique_ptr<AudioDevice> audio_;
  std::unique_ptr<ClipLibrary> clips_;
  std::vector<WorldSystem*> systems_;
  std::unique_ptr<WorldSystem> physics_;
  std::vector<std::pair<int, std::function<void(const std::string&)>>> sceneLoadedListeners_;
  int nextListenerToken_ = 1;
  std::unique_ptr<WebClient> web_;
  std::unique_ptr<PingClient> pings_;
  std::unique_ptr<DisplayAdNetwork> displayAds_;
  std::unique_ptr<VideoAdNetwork> videoAds_;
  bool pausedByApplication_ = false;
  bool pausedForAd_ = false;
  uint64_t adsFrame_ = 0;     // the frame whose input the adverts last saw
  size_t adsClicksSeen_ = 0;  // of that frame's clicks
  bool adsBackSeen_ = false;
};

template <class T>
T* World::FindObjectOfType() const {
  // Game code asks for its managers many times a frame.
  Found& kept = foundOfType_[std::type_index(typeid(T))];
  if (kept.version == liveVersion_) return static_cast<T*>(kept.found);
  ++typeSearches_;
  T* found = nullptr;
  const Component* component = nullptr;
  for (const auto& o : objects_) {
    if (found != nullptr) break;
    if (!o || o->IsDestroyed() || o->staged_ || !o->activeInHierarchy()) continue;
    for (const auto& c : o->components()) {
      if (!c || c->IsDestroyed()) continue;
      if (auto* t = ComponentAs<T>(c.get())) {
        found = t;
        component = c.get();
        break;
      }
    }
  }
  kept = {liveVersion_, found, component, &IsA<T>};
  return found;
}

template <class T>
std::vector<T*> World::FindObjectsOfType() const {
  std::vector<T*> out;
  for (const auto& o : objects_) {
    if (!o || o->IsDestroyed() || o->staged_ || !o->activeInHierarchy()) continue;
    for (auto* t : o->GetComponents<T>()) out.push_back(t);
  }
  return out;
}

template <class T, class R, class... A>
void HandlerRegistry::Bind(std::string typeName, std::string method, R (T::*fn)(A...)) {
  static_assert(sizeof...(A) <= 1, "handlers take at most one argument");
  Add(typeName + "." + method, [fn](World& world, std::optional<int> arg) {
    T* target = world.FindObjectOfType<T>();
    if (target == nullptr) return false;
    if constexpr (sizeof...(A) == 0) {
      (target->*fn)();
    } else {
      using Arg = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
      (target->*fn)(static_cast<Arg>(arg.value_or(0)));
    }
    return true;
  });
}

}  // namespace engine
