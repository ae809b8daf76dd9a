/*
 * Owns the game's objects and takes them through creation, waking, frames, scene changes and
 * destruction. New components get Awake, OnEnable and Start in that order, at once or, while a
 * scene or prefab is being built, after the build. Frame runs input, fixed steps, updates,
 * rendering and sound in a fixed order, and leaves queued destruction and scene changes to its
 * end. Destroyed objects wait in a graveyard so that code still running in them keeps its memory.
 * Sorted lists of object slots spare the per-frame passes idle objects, and version counters tell
 * cached searches when to look again.
 */
#include "platform/engine/world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/app.h"
#include "platform/audio.h"
#include "platform/engine/log.h"
#include "platform/net/ping_client.h"
#include "platform/net/web_client.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace engine {

// A scene built step by step beside the running one. objects holds ownership until Enlist takes
// over, while order keeps the sequence in which the objects are woken.
struct World::Staged {
  std::string name;
  SceneBuild build;
  std::vector<std::shared_ptr<GameObject>> objects;  // owned until activation
  std::vector<GameObject*> order;
  bool done = false;
};

World::World(Prefs* prefs)
    : prefs_(prefs),
      audio_(MakeSilentAudioDevice()),
      clips_(std::make_unique<ClipLibrary>(AssetFolder())),
      displayAds_(MakeNullDisplayAds()),
      videoAds_(MakeNullVideoAds()) {
  // A store passed in stays the caller's and must outlive the world; with none, the world keeps
  // its own.
  if (prefs_ == nullptr) {
    ownedPrefs_ = std::make_unique<MemoryPrefs>();
    prefs_ = ownedPrefs_.get();
  }
  clips_->SetDevice(audio_.get());
}

World::~World() {
  DiscardStagedBuild();
  // The roots are gathered first because the callbacks run by destruction may change objects_
  // during the walk.
  std::vector<GameObject*> roots;
  for (auto& o : objects_) {
    if (o && !o->IsDestroyed() && o->parent_ == nullptr) roots.push_back(o.get());
  }
  for (auto* r : roots) DestroyImmediate(*r);
  // Cleared after the callbacks have run, since they may still search the world. The graveyard
  // goes last, as destruction has just filled it.
  objects_.clear();
  idleHooks_.clear();
  for (HookList& list : hookLists_) list = {};
  compactOwners_.clear();
  graveyard_.clear();
}

ButtonIndex& World::buttons() {
  if (!buttons_) buttons_ = std::make_unique<ButtonIndex>();
  return *buttons_;
}

void World::SetAudioDevice(std::unique_ptr<AudioDevice> device) {
  // Null is ignored, so audio_ can be used without a check.
  if (!device) return;
  audio_ = std::move(device);
  // The clip library works with the device by plain pointer and must be told whenever it is
  // replaced.
  clips_->SetDevice(audio_.get());
}

void World::SetDisplayAds(std::unique_ptr<DisplayAdNetwork> network) {
  // Null puts the do-nothing network back, so Frame can call displayAds_ unconditionally.
  displayAds_ = network ? std::move(network) : MakeNullDisplayAds();
}

void World::SetVideoAds(std::unique_ptr<VideoAdNetwork> network) {
  videoAds_ = network ? std::move(network) : MakeNullVideoAds();
}

void World::SetClipLibrary(std::unique_ptr<ClipLibrary> clips) {
  if (!clips) return;
  clips_ = std::move(clips);
  clips_->SetDevice(audio_.get());
}

void World::AdvanceAudio(double seconds) {
  audio_->SetPaused(app_.audioPaused);
  // Without a main camera the listener stays where it last was.
  if (auto* camera = Camera::Main(*this)) {
    audio_->SetListener(camera->transform().position(), camera->transform().rotation());
  }
  audio_->Advance(seconds);
}

// ---------------------------------------------------------------- objects

GameObject& World::CreateObject(std::string name, GameObject* parent) {
  auto object = std::make_shared<GameObject>(*this, std::move(name));
  GameObject& ref = *object;
  // It is not enough that a staged build exists: between its steps the running scene creates
  // objects too. Just the staged build's own list marks an object as staged.
  const bool staging = staged_ != nullptr && buildList_ == &staged_->order;
  // An object is not lost with its parent: when the parent is going away, or is staged while the
  // object is not or the reverse, the object is made as a root and the refusal is logged.
  if (parent != nullptr &&
      (parent->dying_ || parent->IsDestroyed() || parent->staged_ != staging)) {
    Log::Error("World", ref.name_ + ": parent " + parent->name_ + " cannot take children now");
    parent = nullptr;
  }
  if (staging) {
    ref.staged_ = true;
    staged_->objects.push_back(object);
  } else {
    Enlist(std::move(object));
  }
  if (buildList_ != nullptr) {
    // During a build, components attached to this object are not woken one by one; AwakePass
    // clears the mark when the build is complete.
    ref.pendingAwake_ = true;
    buildList_->push_back(&ref);
  }
  if (parent != nullptr) {
    ref.parent_ = parent;
    parent->children_.push_back(&ref);
  }
  ref.activeInHierarchy_ = parent == nullptr || parent->activeInHierarchy_;
  return ref;
}

GameObject& World::Instantiate(const std::function<GameObject&(World&)>& prefab,
                               GameObject* parent) {
  // The prefab's objects are collected in a list of their own, so that they can be placed under
  // the parent before any of them wakes.
  std::vector<GameObject*> built;
  auto* outer = buildList_;
  buildList_ = &built;
  GameObject& root = prefab(*this);
  buildList_ = outer;
  if (parent != nullptr) root.SetParent(parent);
  if (outer != nullptr) {
    // Inside a larger build the objects join that build's list and wake with it, in creation
    // order.
    outer->insert(outer->end(), built.begin(), built.end());
  } else {
    AwakePass(built);
  }
  return root;
}

void World::Destroy(GameObject& object) {
  // Just queued: FlushDestruction carries it out. Queuing an object twice is harmless, as the
  // second entry finds it gone.
  if (!object.IsDestroyed()) destroyQueue_.emplace_back(&object);
}

void World::Destroy(Component& component) {
  if (!component.IsDestroyed()) destroyComponentQueue_.emplace_back(&component);
}

// Parents come before their children, and the callbacks in DestroyImmediate follow that order.
void World::Collect(GameObject& root, std::vector<GameObject*>& out) const {
  out.push_back(&root);
  for (auto* child : root.children_) Collect(*child, out);
}

void World::DestroyImmediate(GameObject& object) {
  // dying_ turns away a callback that destroys the object already being destroyed.
  if (object.IsDestroyed() || object.dying_) return;
  ++liveVersion_;
  std::vector<GameObject*> subtree;
  Collect(object, subtree);
  // The whole subtree is marked before the first callback, so that none of them can find a part of
  // it active or attach a child to it.
  for (auto* o : subtree) {
    o->dying_ = true;
    o->activeInHierarchy_ = false;
  }
  // Two passes: each component in the subtree is switched off before the first OnDestroy runs, so
  // OnDestroy does not meet a neighbour that is still live.
  for (auto* o : subtree) {
    // By index, with the size read again each round, as a callback may add a component and move
    // the vector's storage.
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c == nullptr || c->IsDestroyed()) continue;
      c->dying_ = true;
      if (c->live_) {
        c->live_ = false;
        c->OnDisable();
      }
      scheduler_.StopAllOf(c);
    }
  }
  for (auto* o : subtree) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c == nullptr || c->IsDestroyed()) continue;
      // OnDestroy is paired with Awake: a component that was never woken gets neither.
      if (c->awoken_) c->OnDestroy();
      // Sequences started by OnDestroy itself end here too.
      scheduler_.StopAllOf(c);
      c->destroyed_ = true;
      ++o->componentsVersion_;
    }
  }
  if (object.parent_ != nullptr) std::erase(object.parent_->children_, &object);
  object.parent_ = nullptr;
  for (auto* o : subtree) {
    o->destroyed_ = true;
    Retire(*o);
  }
  ++liveVersion_;  // again: its callbacks may have looked things up
}

void World::Enlist(std::shared_ptr<GameObject> object) {
  GameObject& o = *object;
  // index_ is the slot and changes when the list closes up; order_ is the creation number and
  // stays. Tag lists sort by order_ for that reason.
  o.index_ = objects_.size();
  o.order_ = nextOrder_++;
  objects_.push_back(std::move(object));
  // idleHooks_ runs parallel to objects_, slot for slot, so a pass can test the marks without
  // touching the object.
  idleHooks_.push_back(o.idle_);
  // The last position: it goes at the end of each list, and a running pass does not reach it.
  for (uint8_t bit :
       {Component::kIdleUpdate, Component::kIdleFixedUpdate, Component::kIdleLateUpdate}) {
    if ((o.idle_ & bit) == 0)
      hookLists_[HookIndex(bit)].at.push_back(static_cast<uint32_t>(o.index_));
  }
  IndexTag(o);
}

void World::IndexTag(GameObject& object) {
  // Objects with the default tag are not indexed; a search for that tag walks the whole list
  // instead.
  if (object.tag_ == "Untagged") return;
  ++cameraVersion_;
  auto& list = tagged_[object.tag_];
  // Keeps creation order even when the tag comes late: an object numbered 5 goes between 3 and 8.
  auto at = std::upper_bound(list.begin(), list.end(), object.order_,
                             [](uint64_t order, const GameObject* o) { return order < o->order_; });
  list.insert(at, &object);
}

void World::UnindexTag(GameObject& object, const std::string& tag) {
  auto it = tagged_.find(tag);
  if (it == tagged_.end()) return;
  ++cameraVersion_;
  std::erase(it->second, &object);
  if (it->second.empty()) tagged_.erase(it);
}

void World::OnTagChanged(GameObject& object, const std::string& oldTag) {
  // A staged object is not indexed yet: Enlist files it under whatever tag it has by then.
  const bool listed = !object.staged_ && !object.IsDestroyed() && object.index_ < objects_.size() &&
                      objects_[object.index_].get() == &object;
  if (!listed) return;
  UnindexTag(object, oldTag);
  IndexTag(object);
}

void World::OnMoved(GameObject& object) {
  // The flag says that moved_ holds the object: TakeMovedObjects clears it so the next move can be
  // queued, and Retire uses it to take a dying object out.
  object.movedQueued_ = true;
  moved_.push_back(&object);
}

void World::WatchMoves(GameObject& object, bool watch) {
  // A count, not a switch, so one watcher leaving does not end the watch for another; it does not
  // go below zero.
  object.watchers_ = std::max(object.watchers_ + (watch ? 1 : -1), 0);
}

void World::TakeMovedObjects(std::vector<GameObject*>& out) {
  out.clear();
  // Swapping hands the list over without copying and keeps the caller's cleared storage for the
  // next moves.
  out.swap(moved_);
  for (GameObject* o : out) o->movedQueued_ = false;
}

void World::Retire(GameObject& object) {
  // moved_ holds plain pointers, so the object must leave it before its memory goes.
  if (object.movedQueued_) {
    object.movedQueued_ = false;
    std::erase(moved_, &object);
  }
  if (object.staged_ && staged_ != nullptr) {
    auto& list = staged_->objects;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &object; });
    if (it != list.end()) {
      graveyard_.push_back(std::move(*it));
      list.erase(it);
    }
    std::erase(staged_->order, &object);
    return;
  }
  if (object.index_ < objects_.size() && objects_[object.index_].get() == &object) {
    UnindexTag(object, object.tag_);
    // The slot is left null instead of being erased, so the indices of other objects hold while a
    // pass is running. FlushDestruction closes the gaps later.
    graveyard_.push_back(std::move(objects_[object.index_]));
    ++emptySlots_;
  }
}

void World::DestroyImmediate(Component& component) {
  if (component.IsDestroyed() || component.dying_) return;
  component.dying_ = true;
  if (component.live_) {
    component.live_ = false;
    component.OnDisable();
  }
  scheduler_.StopAllOf(&component);
  if (component.awoken_) component.OnDestroy();
  scheduler_.StopAllOf(&component);
  component.destroyed_ = true;
  ForgetFound(component, false);  // found before it went, or by its own callbacks
  CameraMayHaveChanged(component);
  GameObject& owner = *component.owner_;
  ++owner.componentsVersion_;
  for (auto& slot : owner.components_) {
    if (slot.get() == &component) {
      // The slot stays as null because a loop over this owner's components may be on the stack.
      // The owner is noted once for FlushDestruction to close its list.
      graveyard_.push_back(std::move(slot));
      if (!std::exchange(owner.compact_, true)) compactOwners_.push_back(&owner);
      break;
    }
  }
}

void World::DontDestroyOnLoad(GameObject& object) {
  // UnloadCurrentScene looks at persistent_ on roots alone, so a child has to leave its parent for
  // the mark to count.
  if (object.parent_ != nullptr) object.SetParent(nullptr);
  object.persistent_ = true;
}

GameObject* World::Find(std::string_view name) const {
  // Walks the slots in creation order, so the oldest active object of that name wins.
  for (const auto& o : objects_) {
    if (o && !o->IsDestroyed() && o->activeInHierarchy_ && o->name_ == name) return o.get();
  }
  return nullptr;
}

GameObject* World::FindIncludingInactive(std::string_view name) const {
  for (const auto& o : objects_) {
    if (o && !o->IsDestroyed() && o->name_ == name) return o.get();
  }
  return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  FindGameObjectsWithTag(tag, out);
  return out;
}

void World::FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
  // Takes the caller's vector so that its storage can be used again from call to call.
  out.clear();
  if (tag != "Untagged") {
    auto it = tagged_.find(tag);
    if (it == tagged_.end()) return;
    out.reserve(it->second.size());
    for (GameObject* o : it->second) {
      if (!o->IsDestroyed() && o->activeInHierarchy_) out.push_back(o);
    }
    return;
  }
  for (const auto& o : objects_) {
    if (o && !o->IsDestroyed() && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
  }
}

// Inactive objects are included, unlike in FindGameObjectsWithTag. The span looks into the index
// itself, so do not keep it across a tag change or the creation or destruction of objects.
std::span<GameObject* const> World::TaggedObjects(std::string_view tag) const {
  auto it = tagged_.find(tag);
  if (it == tagged_.end()) return {};
  return it->second;
}

Camera* World::mainCamera() {
  // Two counters guard the cache: one moves with activity and destruction, the other with tags and
  // camera components. A null result is cached as well.
  if (mainCamera_.live == liveVersion_ && mainCamera_.cameras == cameraVersion_) {
    return mainCamera_.camera;
  }
  Camera* found = nullptr;
  for (GameObject* object : TaggedObjects("MainCamera")) {
    if (object->IsDestroyed() || !object->activeInHierarchy()) continue;
    // The oldest tagged object with an enabled camera wins; one that has no camera is passed over.
    if (auto* camera = object->GetComponent<Camera>(); camera && camera->enabled()) {
      found = camera;
      break;
    }
  }
  mainCamera_ = {liveVersion_, cameraVersion_, found};
  return found;
}

std::vector<GameObject*> World::rootObjects() const {
  std::vector<GameObject*> out;
  for (const auto& o : objects_) {
    if (o && !o->IsDestroyed() && !o->dying_ && o->parent_ == nullptr) out.push_back(o.get());
  }
  return out;
}

size_t World::objectCount() const {
  return static_cast<size_t>(std::count_if(objects_.begin(), objects_.end(),
                                           [](const auto& o) { return o && !o->IsDestroyed(); }));
}

// ---------------------------------------------------------------- lifecycle

void World::ForgetFound(Component& component, bool coming) {
  for (auto& [type, kept] : foundOfType_) {
    if (kept.version != liveVersion_) continue;
    // A newcomer spoils an entry when it is of the type asked for, even if nothing was found
    // before; a leaver just when it is the very component found.
    if (coming ? kept.is(&component) : kept.component == &component) kept.version = 0;
  }
}

void World::OnAttached(GameObject& object, Component& component) {
  // Only a newcomer of a type asked for can change what was found: components come and go
  // all the time (a sound each), and a search walks every object.
  ForgetFound(component, true);
  CameraMayHaveChanged(component);
  // Its object's marks were cleared as it came: the frame's passes look at it again.
  if (object.index_ < objects_.size() && objects_[object.index_].get() == &object) {
    const uint8_t was = idleHooks_[object.index_];
    idleHooks_[object.index_] = object.idle_;
    // Lists the object for just those hooks whose idle mark was lost: marks of 3 before and 1 now
    // leave 2.
    ListForHooks(object.index_, static_cast<uint8_t>(was & ~object.idle_));
  }
  // In these cases Awake comes later: from AwakePass after a build, or from WakeObject when the
  // object becomes active.
  if (object.pendingAwake_ || object.staged_ || !object.activeInHierarchy_) return;
  component.awoken_ = true;
  component.Awake();
  RefreshLive(component);
}

void World::OnEnabledChanged(Component& component) {
  CameraMayHaveChanged(component);
  RefreshLive(component);
}

void World::CameraMayHaveChanged(Component& component) {
  if (ComponentAs<Camera>(&component) != nullptr) ++cameraVersion_;
}

void World::RefreshLive(Component& c) {
  const GameObject* o = c.owner_;
  // The single rule for being live. Whatever changes one of these conditions has to call this
  // method afterwards, or OnEnable and OnDisable fall out of step.
  const bool want = !c.IsDestroyed() && !c.dying_ && c.awoken_ && c.enabled_ && o != nullptr &&
                    o->activeInHierarchy_ && !o->staged_ && !o->pendingAwake_ && !o->dying_;
  if (want == c.live_) return;
  // Set before the callback, so that a callback which leads back here does not get the same call
  // twice.
  c.live_ = want;
  if (want) {
    // A component is queued for Start once, however often it is switched on and off before
    // RunPendingStarts gets to it.
    if (!c.started_ && !c.startQueued_) {
      c.startQueued_ = true;
      pendingStart_.emplace_back(&c);
    }
    c.OnEnable();
  } else {
    c.OnDisable();
  }
}

void World::WakeObject(GameObject& object) {
  for (size_t i = 0; i < object.components_.size(); ++i) {
    // Checked before each component, as the Awake of the previous one may have deactivated or
    // destroyed the object.
    if (!object.activeInHierarchy_ || object.dying_) return;
    Component* c = object.components_[i].get();
    if (c == nullptr || c->IsDestroyed()) continue;
    if (!c->awoken_) {
      c->awoken_ = true;
      c->Awake();
    }
    RefreshLive(*c);
  }
}

void World::OnActiveChanged(GameObject& object) {
  ++liveVersion_;
  std::vector<GameObject*> changed;
  // The lambda takes itself as an argument in order to recurse. The flags of the whole subtree are
  // settled before any callback runs, so callbacks see the final state.
  auto recompute = [&](auto&& self, GameObject& o, bool parentActive) -> void {
    const bool now = o.activeSelf_ && parentActive;
    if (now != o.activeInHierarchy_) {
      o.activeInHierarchy_ = now;
      changed.push_back(&o);
    }
    for (auto* child : o.children_) self(self, *child, now);
  };
  recompute(recompute, object, object.parent_ == nullptr || object.parent_->activeInHierarchy_);

  for (auto* o : changed) {
    if (o->activeInHierarchy_ && !o->staged_ && o->index_ < objects_.size() &&
        objects_[o->index_].get() == o) {
      // EndPass drops inactive objects from the hook lists, so activation must list this one again
      // for each hook it is not idle for.
      ListForHooks(o->index_, static_cast<uint8_t>(~idleHooks_[o->index_]));
    }
    if (o->IsDestroyed() || o->dying_ || o->pendingAwake_ || o->staged_) continue;
    if (o->activeInHierarchy_) {
      WakeObject(*o);
      continue;
    }
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c == nullptr || c->IsDestroyed()) continue;
      RefreshLive(*c);
      // Deactivating an object ends its components' sequences; disabling just a component, through
      // OnEnabledChanged, does not.
      scheduler_.StopAllOf(c);
    }
  }
}

void World::AwakePass(const std::vector<GameObject*>& built) {
  // Copy: a component's Awake may build more objects.
  const std::vector<GameObject*> order = built;
  for (auto* o : order) {
    if (o->IsDestroyed()) continue;
    // Cleared one object at a time: while an earlier object wakes, later ones still count as
    // pending and are not woken out of turn. Inactive ones are cleared as well, so a later
    // activation can wake them.
    o->pendingAwake_ = false;
    if (o->activeInHierarchy_ && !o->dying_) WakeObject(*o);
  }
}

void World::RunPendingStarts() {
  // Repeats until the queue stays empty, since a Start may create or enable components that need
  // their own Start now.
  while (!pendingStart_.empty()) {
    // The batch is moved out because Start may add to the queue during the walk.
    auto batch = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto& r : batch) {
      Component* c = r.get();
      if (c == nullptr) continue;
      c->startQueued_ = false;
      if (c->started_ || !c->live_) continue;  // re-queued when it is next enabled
      c->started_ = true;
      c->Start();
    }
  }
}

size_t World::HookIndex(uint8_t idle) {
  return idle == Component::kIdleUpdate ? 0 : idle == Component::kIdleFixedUpdate ? 1 : 2;
}

void World::ListForHooks(size_t index, uint8_t hooks) {
  const auto at = static_cast<uint32_t>(index);
  for (uint8_t bit :
       {Component::kIdleUpdate, Component::kIdleFixedUpdate, Component::kIdleLateUpdate}) {
    if ((hooks & bit) == 0) continue;
    HookList& list = hookLists_[HookIndex(bit)];
    // A running pass still reaches what is listed ahead of it, as a walk over every object
    // would; what it has passed, or what joined the world after it began, waits.
    if (list.running && (at <= list.cursor || at >= list.end)) {
      list.joining.push_back(at);
      continue;
    }
    // The list stays sorted and without duplicates, so passes follow slot order and call no object
    // twice.
    auto it = std::lower_bound(list.at.begin(), list.at.end(), at);
    if (it == list.at.end() || *it != at) list.at.insert(it, at);
  }
}

void World::ResumeHooks(GameObject& object, uint8_t hooks) {
  if ((object.idle_ & hooks) == 0) return;
  object.idle_ = static_cast<uint8_t>(object.idle_ & ~hooks);
  // A staged object needs no listing yet: Enlist copies its marks later.
  if (object.staged_ || object.index_ >= objects_.size() ||
      objects_[object.index_].get() != &object) {
    return;
  }
  idleHooks_[object.index_] = object.idle_;
  ListForHooks(object.index_, hooks);
}

void World::EndPass(HookList& list, uint8_t idle) {
  list.running = false;
  // Removal waits until the pass is over, because the pass walks the list by position.
  if (list.leaving) {
    list.leaving = false;
    // Inactive objects leave too: activation lists them again.
    std::erase_if(list.at, [&](uint32_t i) {
      const GameObject* o = objects_[i].get();
      return (idleHooks_[i] & idle) != 0 || o == nullptr || !o->activeInHierarchy_ || o->dying_;
    });
  }
  if (!list.joining.empty()) {
    list.at.insert(list.at.end(), list.joining.begin(), list.joining.end());
    list.joining.clear();
    // Entries that joined may be out of order or already listed, so both rules of the list are
    // restored here.
    std::sort(list.at.begin(), list.at.end());
    list.at.erase(std::unique(list.at.begin(), list.at.end()), list.at.end());
  }
}

namespace {

// The first slot from `j` on whose marks lack `idle`, or `m`: eight marks at a time, as most
// of an object's components (its meshes, its colliders) take no per-frame hook.
size_t NextTaker(const uint8_t* marks, size_t j, size_t m, uint8_t idle) {
  if (idle == 0) return j;  // a call for every component, such as the application pause
  // The arithmetic below takes the first mark for the lowest byte, which holds on little-endian
  // machines; others use the plain loop at the end.
  if constexpr (std::endian::native == std::endian::little) {
    // Repeats the mark in each of the eight bytes: 2 becomes 0x0202020202020202.
    const uint64_t each = 0x0101010101010101ull * idle;
    for (; j + 8 <= m; j += 8) {
      uint64_t word;
      std::memcpy(&word, marks + j, sizeof word);
      // A bit left in lacking belongs to a slot without the mark. If the lowest one is bit 17,
      // then 17 / 8 gives the third slot, j + 2.
      if (const uint64_t lacking = ~word & each; lacking != 0) {
        return j + static_cast<size_t>(std::countr_zero(lacking)) / 8;
      }
    }
  }
  while (j < m && (marks[j] & idle) != 0) ++j;
  return j;
}

}  // namespace

// Calls fn on live, started components whose marks lack idle, and learns on the way which objects
// can be skipped from now on. An idle of 0 stands for a call that skips nobody and uses no list.
template <class Fn>
void World::ForEachLiveComponent(Fn&& fn, uint8_t idle) {
  // True when the object needs nothing from this pass, now or until it is listed again.
  auto visit = [&](size_t i) {
    GameObject* o = objects_[i].get();
    if (o == nullptr || !o->activeInHierarchy_ || o->dying_ || (o->idle_ & idle) != 0) return true;
    // Fixed before the walk: a component added by a hook waits for the next pass.
    const size_t m = o->components_.size();
    bool allIdle = idle != 0;
    for (size_t j = 0; j < m; ++j) {
      j = NextTaker(o->componentIdle_.data(), j, m, idle);
      if (j == m || !o->activeInHierarchy_) break;
      Component* c = o->components_[j].get();
      if (c == nullptr || c->IsDestroyed()) continue;
      ++componentVisits_;
      // started_ is part of the test, so no hook of this kind comes before Start.
      if ((c->idle_ & idle) == 0 && c->live_ && c->started_) fn(*c);
      // Its hook may have added or dropped components: the slot is looked up again.
      o->componentIdle_[j] = c->idle_;
      // Read after the hook, so a component that paused itself in this very call already counts as
      // idle.
      allIdle = allIdle && (c->idle_ & idle) != 0;
    }
    // A component added meanwhile clears the object's marks again.
    if (allIdle && m == o->components_.size()) {
      o->idle_ |= idle;
      // The hook may have destroyed the object, in which case its slot is empty and the parallel
      // mark is left alone.
      if (objects_[i].get() == o) idleHooks_[i] = o->idle_;
      return true;
    }
    return false;
  };
  if (idle == 0) {
    const size_t n = objects_.size();
    for (size_t i = 0; i < n; ++i) visit(i);
    return;
  }
  HookList& list = hookLists_[HookIndex(idle)];
  list.running = true;
  // Objects created during the pass get slots from here on and are left for the next one.
  list.end = static_cast<uint32_t>(objects_.size());
  // Entries listed while this runs go in ahead of the cursor, on the end or into `joining`.
  for (size_t k = 0; k < list.at.size(); ++k) {
    const uint32_t i = list.at[k];
    if (i >= list.end) break;
    list.cursor = i;
    ++hookVisits_;
    // A cheap test on the parallel array, made before the object itself is touched.
    if ((idleHooks_[i] & idle) != 0) continue;
    if (visit(i)) list.leaving = true;
  }
  EndPass(list, idle);
}

// ---------------------------------------------------------------- frame

void World::SetTimeScale(double scale) {
  // Zero is allowed: it stops game time while unscaled time runs on.
  if (!std::isfinite(scale) || scale < 0) {
    Log::Error("World", "time scale must be a finite number of 0 or more");
    return;
  }
  time_.timeScale = scale;
}

void World::Frame(double unscaledDt) {
  if (!std::isfinite(unscaledDt) || unscaledDt < 0) unscaledDt = 0;
  // While this is set, LoadScene and ActivateStagedBuild just note the request, so a scene is not
  // torn down under the callbacks of its own objects.
  inFrame_ = true;
  time_.frameCount++;
  time_.unscaledDeltaTime = unscaledDt;
  time_.unscaledTime += unscaledDt;
  // The clock is set twice: here with the new frame and the old game time, and again below once
  // game time has moved on, before due sequences run.
  scheduler_.SetClock(time_.frameCount, time_.time, time_.unscaledTime);

  input_.BeginFrame();
  // By index, since a system may add another one while it is being called.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->PollInput(*this);
  if (web_) web_->HandOver();
  if (pings_) pings_->Poll(time_.unscaledTime);
  // Called here even though the interface may have done so already, so that adverts run with no
  // interface present. Its once-a-frame part does not repeat.
  RouteInputToAds();
  displayAds_->DeliverEvents();
  videoAds_->DeliverEvents();
  // Starts run before the fixed steps and again before Update, so that objects made in between
  // have started by then.
  RunPendingStarts();

  const double scaled = unscaledDt * time_.timeScale;
  const double cap = time_.fixedDeltaTime * time_.maxFixedStepsPerFrame;
  // The cap limits catching up: with steps of 0.02 and at most 5 a frame, a stall of one second
  // leaves 0.1 to simulate and drops the rest.
  time_.accumulator = std::min(time_.accumulator + scaled, cap);
  for (int step = 0;
       step < time_.maxFixedStepsPerFrame && time_.accumulator + 1e-9 >= time_.fixedDeltaTime;
       ++step) {
    time_.accumulator -= time_.fixedDeltaTime;
    time_.fixedStepCount++;
    // During fixed steps deltaTime is the step length; the frame's own value replaces it below.
    time_.deltaTime = time_.fixedDeltaTime;
    ForEachLiveComponent([](Component& c) { c.FixedUpdate(); }, Component::kIdleFixedUpdate);
    for (size_t i = 0; i < systems_.size(); ++i)
      systems_[i]->FixedStep(*this, time_.fixedDeltaTime);
  }
  // The small tolerance in the loop can start a step a hair early and leave a tiny negative
  // remainder.
  time_.accumulator = std::max(time_.accumulator, 0.0);

  time_.deltaTime = scaled;
  time_.time += scaled;
  scheduler_.SetClock(time_.frameCount, time_.time, time_.unscaledTime);
  RunPendingStarts();
  ForEachLiveComponent([](Component& c) { c.Update(); }, Component::kIdleUpdate);
  scheduler_.RunDue();
  ForEachLiveComponent([](Component& c) { c.LateUpdate(); }, Component::kIdleLateUpdate);
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Render(*this);
  // Sound gets unscaled time, so a slowed or stopped game does not slow its playback.
  AdvanceAudio(unscaledDt);
  scheduler_.RunEndOfFrame();
  FlushDestruction();

  // After the first flush, so objects already queued are gone before the scene changes. A
  // LoadScene called while the new scene wakes is still served just below, in this same frame.
  if (activateStaged_) {
    activateStaged_ = false;
    FinishStagedActivation();
  }
  if (hasPendingScene_) {
    hasPendingScene_ = false;
    // Taken out before building, so a LoadScene made by the new scene is kept for the next frame.
    const std::string name = std::exchange(pendingScene_, {});
    BuildNow(name);
  }
  FlushDestruction();
  // No callback of a destroyed object is on the stack any more, so its memory can go.
  graveyard_.clear();
  inFrame_ = false;
}

void World::FlushDestruction() {
  // Callbacks may queue more destruction, so this repeats until both queues stay empty.
  while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
    auto objects = std::move(destroyQueue_);
    destroyQueue_.clear();
    auto components = std::move(destroyComponentQueue_);
    destroyComponentQueue_.clear();
    for (auto& r : components) {
      if (auto* c = r.get()) DestroyImmediate(*c);
    }
    for (auto& r : objects) {
      if (auto* o = r.get()) DestroyImmediate(*o);
    }
  }
  for (GameObject* o : compactOwners_) {
    o->compact_ = false;
    size_t kept = 0;
    for (size_t i = 0; i < o->components_.size(); ++i) {
      if (o->components_[i] == nullptr) continue;
      // Survivors move down in order, and their idle marks move with them to keep the two lists
      // parallel.
      if (kept != i) {
        o->components_[kept] = std::move(o->components_[i]);
        o->componentIdle_[kept] = o->componentIdle_[i];
      }
      ++kept;
    }
    o->components_.resize(kept);
    o->componentIdle_.resize(kept);
  }
  compactOwners_.clear();
  // Every walk steps over empty slots, so the list closes up only once there are enough of
  // them to be worth a pass over all of it.
  if (emptySlots_ == 0 || emptySlots_ < std::max<size_t>(32, objects_.size() / 8)) return;
  // With 1000 slots this point is reached at 125 empty ones, with 100 slots at 32.
  emptySlots_ = 0;
  constexpr uint32_t kGone = UINT32_MAX;
  std::vector<uint32_t>& moved = slotMoves_;
  // Maps old slots to new ones: if slot 1 of 4 is empty, then 0, 2 and 3 become 0, 1 and 2.
  moved.assign(objects_.size(), kGone);
  size_t kept = 0;
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i] == nullptr) continue;
    moved[i] = static_cast<uint32_t>(kept);
    idleHooks_[kept] = idleHooks_[i];
    // Must come before the move, which leaves objects_[i] null.
    objects_[i]->index_ = kept;
    if (kept != i) objects_[kept] = std::move(objects_[i]);
    ++kept;
  }
  objects_.resize(kept);
  idleHooks_.resize(kept);
  // The mapping keeps the order of the slots, so the lists remain sorted without another sort.
  for (HookList& list : hookLists_) {
    size_t n = 0;
    for (uint32_t at : list.at) {
      if (moved[at] != kGone) list.at[n++] = moved[at];
    }
    list.at.resize(n);
  }
}

// ---------------------------------------------------------------- scenes

void World::LoadScene(std::string_view name) {
  // An unknown name leaves the present scene running.
  if (!registry_.Has(name)) {
    Log::Error("World", "no scene named " + std::string(name));
    return;
  }
  if (inFrame_) {
    // The latest request wins over anything else due at the end of this frame.
    pendingScene_ = std::string(name);
    hasPendingScene_ = true;
    activateStaged_ = false;
    return;
  }
  // The caller may belong to the scene just replaced: its memory stays until the next frame ends.
  BuildNow(name);
  FlushDestruction();
}

void World::UnloadCurrentScene() {
  std::vector<GameObject*> roots;
  // Just the root's own mark counts: everything under a persistent root stays with it.
  for (auto& o : objects_) {
    if (o && !o->IsDestroyed() && o->parent_ == nullptr && !o->persistent_)
      roots.push_back(o.get());
  }
  for (auto* r : roots) DestroyImmediate(*r);
}

void World::BuildNow(std::string_view name) {
  const SceneBuilder* builder = registry_.Find(name);
  if (builder == nullptr) {
    Log::Error("World", "no scene named " + std::string(name));
    return;
  }
  // The builder has been found by now, so the old scene is not given up for nothing.
  UnloadCurrentScene();
  std::vector<GameObject*> built;
  auto* outer = buildList_;
  buildList_ = &built;
  SceneBuild build = (*builder)(*this);
  // The build runs to its end in one go; StepStagedBuild spreads the same steps over several
  // calls.
  while (!build.Step()) {
  }
  buildList_ = outer;
  // A failed build is logged but not undone: what was made so far becomes the active scene and is
  // woken.
  try {
    build.RethrowIfFailed();
  } catch (const std::exception& e) {
    Log::Error("World", "building " + std::string(name) + " failed: " + e.what());
  }
  activeScene_ = std::string(name);
  AwakePass(built);
  // Copied because a listener may remove itself or add others while being called.
  auto listeners = sceneLoadedListeners_;
  for (auto& [token, fn] : listeners) fn(activeScene_);
}

int World::AddSceneLoadedListener(std::function<void(const std::string&)> listener) {
  const int token = nextListenerToken_++;
  sceneLoadedListeners_.emplace_back(token, std::move(listener));
  return token;
}

void World::RemoveSceneLoadedListener(int token) {
  std::erase_if(sceneLoadedListeners_, [&](const auto& p) { return p.first == token; });
}

bool World::BeginStagedBuild(std::string_view name) {
  // There is one staged build at a time: a new one throws away the old, finished or not.
  DiscardStagedBuild();
  const SceneBuilder* builder = registry_.Find(name);
  if (builder == nullptr) {
    Log::Error("World", "no scene named " + std::string(name));
    return false;
  }
  staged_ = std::make_unique<Staged>();
  staged_->name = std::string(name);
  staged_->build = (*builder)(*this);
  return true;
}

// True once the build has ended, even if it failed. False means more steps are left or that no
// build was begun, so a loop on this result needs a successful BeginStagedBuild first.
bool World::StepStagedBuild() {
  if (staged_ == nullptr) return false;
  if (staged_->done) return true;
  auto* outer = buildList_;
  // The staged list is in place just for this step, so objects the game creates between steps go
  // to the running scene.
  buildList_ = &staged_->order;
  staged_->done = staged_->build.Step();
  buildList_ = outer;
  if (staged_->done) {
    try {
      staged_->build.RethrowIfFailed();
    } catch (const std::exception& e) {
      Log::Error("World", "building " + staged_->name + " failed: " + e.what());
    }
  }
  return staged_->done;
}

float World::stagedProgress() const {
  if (staged_ == nullptr) return 0;
  return staged_->done ? 1.0f : std::clamp(staged_->build.progress(), 0.0f, 1.0f);
}

bool World::stagedBuildDone() const {
  return staged_ != nullptr && staged_->done;
}

void World::ActivateStagedBuild() {
  if (!stagedBuildDone()) {
    Log::Error("World", "no finished background build to activate");
    return;
  }
  if (inFrame_) {
    activateStaged_ = true;
    // The later request wins here just as in LoadScene, which in turn cancels a waiting
    // activation.
    hasPendingScene_ = false;
  } else {
    FinishStagedActivation();
  }
}

void World::FinishStagedActivation() {
  if (!stagedBuildDone()) return;
  ++liveVersion_;
  // Moved out first, so that callbacks run below may begin another staged build.
  auto staged = std::move(staged_);
  // The old scene goes before the new objects are enlisted, otherwise they would be unloaded with
  // it.
  UnloadCurrentScene();
  for (auto& o : staged->objects) {
    o->staged_ = false;
    // Enlisting gives slots, creation numbers and tag entries; until then World's searches by name
    // and tag cannot find the staged objects.
    Enlist(std::move(o));
  }
  activeScene_ = staged->name;
  AwakePass(staged->order);
  auto listeners = sceneLoadedListeners_;
  for (auto& [token, fn] : listeners) fn(activeScene_);
}

void World::DiscardStagedBuild() {
  if (staged_ == nullptr) return;
  auto staged = std::move(staged_);
  ++cameraVersion_;
  // Never woken: no callbacks, just gone.
  for (auto& o : staged->objects) {
    o->destroyed_ = true;
    ++o->componentsVersion_;
    for (auto& c : o->components_) {
      if (c) c->destroyed_ = true;
    }
    // Kept until the graveyard is emptied, as the code that discards the build may still hold
    // references into it.
    graveyard_.push_back(std::move(o));
  }
  activateStaged_ = false;
}

// ---------------------------------------------------------------- services

void World::AddSystem(WorldSystem* system) {
  // Adding a system twice has no effect, so it is not called twice a frame.
  if (std::find(systems_.begin(), systems_.end(), system) == systems_.end()) {
    systems_.push_back(system);
  }
}

void World::RemoveSystem(WorldSystem* system) {
  std::erase(systems_, system);
}

void World::SetPhysics(std::unique_ptr<WorldSystem> physics) {
  // systems_ holds plain pointers, so the old physics must leave it before being freed.
  if (physics_) RemoveSystem(physics_.get());
  physics_ = std::move(physics);
  if (physics_) AddSystem(physics_.get());
}

WebClient& World::web() {
  // Made on first use: Frame skips the hand-over for a game that never asks for it.
  if (!web_) web_ = std::make_unique<WebClient>(settings_);
  return *web_;
}

PingClient& World::pings() {
  if (!pings_) pings_ = std::make_unique<PingClient>();
  return *pings_;
}

void World::SendApplicationPause(bool paused) {
  pausedByApplication_ = paused;
  // There are two independent reasons to pause: when the application resumes while an advert still
  // holds, the game stays paused.
  SetApplicationPaused(pausedByApplication_ || pausedForAd_);
}

void World::HoldAudioForAd(bool hold) {
  pausedForAd_ = hold;
  SetApplicationPaused(pausedByApplication_ || pausedForAd_);
}

void World::SetApplicationPaused(bool paused) {
  // Components hear of changes alone, not of a second reason joining the first.
  if (paused == app_.applicationPaused) return;
  app_.applicationPaused = paused;
  ForEachLiveComponent([paused](Component& c) { c.OnApplicationPause(paused); });
}

std::vector<AdLayer> World::adLayers() const {
  std::vector<AdLayer> layers;
  // Display layers come before video ones, matching the rule that video lies on top and is offered
  // clicks first.
  displayAds_->AppendLayers(layers);
  videoAds_->AppendLayers(layers);
  return layers;
}

void World::RouteInputToAds() {
  // This runs more than once a frame, from the interface and from Frame; adverts advance and the
  // counts reset just on the first call.
  if (adsFrame_ != time_.frameCount) {
    adsFrame_ = time_.frameCount;
    adsClicksSeen_ = 0;
    adsBackSeen_ = false;
    displayAds_->Advance(time_.unscaledDeltaTime);
    videoAds_->Advance(time_.unscaledDeltaTime);
  }
  const auto layers = adLayers();
  if (layers.empty()) return;
  // The topmost advert under a click takes it: the video over the display network's ads.
  for (size_t i = adsClicksSeen_; i < input_.clicksThisFrame().size();) {
    const Vec2 at = input_.clicksThisFrame()[i];
    if (videoAds_->Press(at.x, at.y) || displayAds_->Press(at.x, at.y)) {
      // The index stays put, because the next click moves into the place of the one taken.
      input_.TakeClick(i);
    } else {
      ++i;
    }
  }
  // Clicks the adverts let pass are not offered to them again by a later call in the same frame.
  adsClicksSeen_ = input_.clicksThisFrame().size();
  const bool covered =
      std::any_of(layers.begin(), layers.end(), [](const AdLayer& l) { return l.fullScreen; });
  if (!covered) return;
  // One press of Back closes at most one advert a frame: the video network is asked first, the
  // display network when it declines.
  if (!adsBackSeen_ && input_.BackDown()) {
    adsBackSeen_ = true;
    if (!videoAds_->Back()) displayAds_->Back();
  }
  // Under a full-screen advert the game gets none of the input that is left.
  input_.Block();
}

}  // namespace engine
