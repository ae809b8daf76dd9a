/*
 * Mirrors rigidbodies and colliders into a Bullet world, steps it, writes the poses back and tells
 * components what touches what. Adding a component just fills a slot record and queues it; Sync
 * later builds or refreshes the Bullet objects, for a whole step or, before a raycast, for what is
 * due. FixedStep syncs, applies forces, steps Bullet, damps velocities, writes transforms, then
 * compares the touching pairs with the previous step's to queue Enter, Stay and Exit events. Slots
 * are reused, so pairs are keyed by collider serials, which are not. Handlers run from Flush and
 * may call back in, so the lists must be consistent before it.
 */
#include "platform/bullet/physics_world.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "platform/engine/log.h"

namespace engine {

// The one door to the contact hooks, which components keep protected.
class PhysicsEvents {
 public:
  static void TriggerEnter(Component& c, Collider& other) { c.OnTriggerEnter(other); }
  static void TriggerStay(Component& c, Collider& other) { c.OnTriggerStay(other); }
  static void TriggerExit(Component& c, Collider& other) { c.OnTriggerExit(other); }
  static void CollisionEnter(Component& c, const Collision& other) { c.OnCollisionEnter(other); }
  static void CollisionStay(Component& c, const Collision& other) { c.OnCollisionStay(other); }
  static void CollisionExit(Component& c, const Collision& other) { c.OnCollisionExit(other); }
  // Whether `c` or every component of `o` has been seen to leave the hooks of `bit` alone.
  static bool Quiet(const Component& c, uint8_t bit) { return (c.quiet_ & bit) != 0; }
  static bool Quiet(const GameObject& o, uint8_t bit) { return (o.quiet_ & bit) != 0; }
  // Adds to the bits already there, so what was learned about the other hooks stays.
  static void MarkQuiet(GameObject& o, uint8_t bit) { o.quiet_ |= bit; }
  // The phase indexes both tables, so their order must match the values of Phase, which Deliver
  // casts to int: a trigger with phase 1 gives kQuietTriggerStay.
  static uint8_t QuietBit(bool trigger, int phase) {
    static constexpr uint8_t kTrigger[] = {
        Component::kQuietTriggerEnter, Component::kQuietTriggerStay, Component::kQuietTriggerExit};
    static constexpr uint8_t kCollision[] = {Component::kQuietCollisionEnter,
                                             Component::kQuietCollisionStay,
                                             Component::kQuietCollisionExit};
    return (trigger ? kTrigger : kCollision)[phase];
  }
};

namespace {

constexpr const char* kLog = "Physics";

// Who may touch whom. Kinematic and static things never meet each other's solids, and a
// trigger needs a body on at least one side.
constexpr int kDynamicSolid = 1 << 0;
constexpr int kKinematicSolid = 1 << 1;
constexpr int kStaticSolid = 1 << 2;
constexpr int kBodyTrigger = 1 << 3;
constexpr int kStaticTrigger = 1 << 4;
constexpr int kEverything =
    kDynamicSolid | kKinematicSolid | kStaticSolid | kBodyTrigger | kStaticTrigger;

// PairFilter asks both sides, so the table is symmetric: the kinematic row lists static triggers
// and the static trigger row lists kinematic solids. Group 0, given to a body without solids,
// falls to the default and meets nothing.
int MaskOf(int group) {
  switch (group) {
    case kDynamicSolid:
    case kBodyTrigger:
      return kEverything;
    case kKinematicSolid:
      return kDynamicSolid | kBodyTrigger | kStaticTrigger;
    case kStaticSolid:
      return kDynamicSolid | kBodyTrigger;
    case kStaticTrigger:
      return kDynamicSolid | kKinematicSolid | kBodyTrigger;
    default:
      return 0;
  }
}

// What a Bullet object stands for, in its user index 2; user index 1 is the collider or body
// slot, user index 3 the body slot it moves with (-1 when static).
constexpr int kObjectCollider = 1;
// For such an object user index 1 is a body slot, so ColliderOf still has to pick the collider
// from the body's solids.
constexpr int kObjectBody = 2;

// Smallest half extent or radius handed to Bullet, so that a flat or zero-sized collider still has
// some thickness.
constexpr float kMinExtent = 1e-3f;
// Rays longer than this lose too much precision in single floats to be worth casting.
constexpr float kMaxRayLength = 1e5f;

btVector3 ToBt(const Vec3& v) {
  return {v.x, v.y, v.z};
}
Vec3 ToVec(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(const Quat& q) {
  return {q.x, q.y, q.z, q.w};
}
Quat ToQuat(const btQuaternion& q) {
  // Quat takes w first while Bullet's constructor takes it last; swapping the orders would compile
  // and turn things wrongly.
  return {q.w(), q.x(), q.y(), q.z()};
}
btTransform Pose(const Vec3& p, const Quat& q) {
  return btTransform(ToBt(q), ToBt(p));
}

// The comparison is exact. An offset that is off by a rounding error just costs the body a
// compound shape, not a wrong pose.
bool IsIdentity(const btTransform& t) {
  return t.getOrigin().isZero() && t.getBasis() == btMatrix3x3::getIdentity();
}

// Multiplies the local scales axis by axis up to the root, ignoring rotations in between, and
// drops the signs: a parent of (2, 1, 1) over a child of (-1, 3, 1) gives (2, 3, 1).
Vec3 LossyScale(const GameObject& o) {
  Vec3 s(1.0f);
  for (const GameObject* n = &o; n != nullptr; n = n->parent())
    s *= Vec3(n->transform().localScale);
  return glm::abs(s);
}

// Counts ancestors, so a root has depth 0. WriteBack sorts by it to write parents before children.
int Depth(const GameObject& o) {
  int d = 0;
  for (const GameObject* n = o.parent(); n != nullptr; n = n->parent()) ++d;
  return d;
}

// The pose of `o` in the frame of its ancestor (or self) `top`: top's scale applies to the
// offset, its position and rotation do not. Built from local values so that a body moving
// around does not make its colliders look moved.
void RelativePose(const GameObject& o, const GameObject& top, Vec3& p, Quat& r) {
  p = Vec3(0.0f);
  r = Quat(1.0f, 0.0f, 0.0f, 0.0f);
  // With `o` equal to `top` the loop does not run and the result is the identity. A direct child
  // at (1, 0, 0) under a top scaled (2, 1, 1) leaves the loop with (1, 0, 0) and ends at (2, 0,
  // 0).
  for (const GameObject* n = &o; n != &top && n != nullptr; n = n->parent()) {
    const Transform& t = n->transform();
    p = t.localPosition + t.localRotation * (t.localScale * p);
    r = t.localRotation * r;
  }
  p *= Vec3(top.transform().localScale);
}

// Keeps the closest hit of a ray along with the child shape and world normal, which Raycast needs
// to name the collider.
struct NearestHit final : btCollisionWorld::RayResultCallback {
  NearestHit(bool hitTriggers, int ignoredBody) : triggers(hitTriggers), ignored(ignoredBody) {}

  // Passed-over bodies are left out here, before any narrow-phase test is paid for them.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (proxy->m_collisionFilterGroup == 0) return false;  // a body with no solid collider
    if (ignored >= 0 && o->getUserIndex3() == ignored) return false;
    // Triggers carry CF_NO_CONTACT_RESPONSE, so without hitTriggers this lets just the solids
    // through.
    return triggers || o->hasContactResponse();
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // The returned fraction is how far Bullet keeps looking, so a farther hit must leave both it
    // and the stored result as they are.
    if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    // For a compound this is the child that was hit.
    child = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
    // Bullet reports some normals in the object's own frame; those are rotated so that `normal` is
    // in world space either way.
    normal = normalInWorldSpace
                 ? r.m_hitNormalLocal
                 : m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }

  bool triggers;
  int ignored;  // body slot, or -1
  int child = -1;
  btVector3 normal{0, 0, 0};
};

}  // namespace

bool PhysicsWorld::PairFilter::needBroadphaseCollision(btBroadphaseProxy* a,
                                                       btBroadphaseProxy* b) const {
  // Each side's group must be in the other side's mask; one refusal is enough to drop the pair
  // before any contact work.
  if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) == 0 ||
      (b->m_collisionFilterGroup & a->m_collisionFilterMask) == 0) {
    return false;
  }
  // A body's triggers ride on it: they never meet its own solids.
  const int bodyA = static_cast<const btCollisionObject*>(a->m_clientObject)->getUserIndex3();
  const int bodyB = static_cast<const btCollisionObject*>(b->m_clientObject)->getUserIndex3();
  // Static things have slot -1, which is no body to share, so they pass here on either side. A
  // trigger riding on body 3 is refused against the solids of body 3 but not against those of body
  // 4.
  return bodyA < 0 || bodyA != bodyB;
}

// ---------------------------------------------------------------- the world

namespace {

// Bullet's default pools hold 4096 contacts and 4096 pair algorithms up front, megabytes a
// city never fills; past a pool Bullet allocates one at a time, so this changes no result.
btDefaultCollisionConstructionInfo PoolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 512;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  return info;
}

}  // namespace

// Built in order of need: the dispatcher reads the configuration, and the dynamics world keeps
// plain pointers to the parts made before it, so they must outlive it.
PhysicsWorld::PhysicsWorld()
    : config_(std::make_unique<btDefaultCollisionConfiguration>(PoolSizes())),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                       solver_.get(), config_.get())) {
  world_->setGravity(ToBt(gravity_));
  // Static things are moved by us, and we tell Bullet when; it need not recheck them all.
  world_->setForceUpdateAllAabbs(false);
  // Set before anything is added, since the callback is asked as pairs are formed and does not
  // look back at existing ones.
  world_->getPairCache()->setOverlapFilterCallback(&filter_);
}

PhysicsWorld::~PhysicsWorld() {
  // The Bullet world holds plain pointers to actions, objects and bodies, so each is taken out
  // while both sides still exist. No Exit events are queued on this path.
  for (const ActionRec& a : actions_) world_->removeAction(a.action);
  for (auto& c : colliders_) {
    if (c && c->object) world_->removeCollisionObject(c->object.get());
  }
  for (auto& b : bodies_) {
    if (b && b->body && b->inWorld) world_->removeRigidBody(b->body.get());
  }
}

PhysicsWorld& PhysicsWorld::Of(World& world) {
  if (auto* existing = Find(world)) return *existing;
  auto made = std::make_unique<PhysicsWorld>();
  // The reference is taken before ownership moves to the world; the object itself stays where it
  // is, so it remains valid.
  PhysicsWorld& ref = *made;
  world.SetPhysics(std::move(made));
  return ref;
}

PhysicsWorld* PhysicsWorld::Find(const World& world) {
  // Asked by every body call: the exact type is a cheaper question than a dynamic cast.
  WorldSystem* physics = world.physics();
  // The null test comes first because typeid of a null pointer's target throws. The match is
  // exact, so even a class derived from PhysicsWorld would read as null here.
  return physics != nullptr && typeid(*physics) == typeid(PhysicsWorld)
             ? static_cast<PhysicsWorld*>(physics)
             : nullptr;
}

void PhysicsWorld::SetGravity(const Vec3& g) {
  gravity_ = g;
  world_->setGravity(ToBt(g));
  // Bodies are flagged to ignore the world's gravity, so the new value has to be handed to each
  // dynamic one that uses it. Bodies not built yet pick up gravity_ in RebuildBody.
  for (auto& b : bodies_) {
    if (b && b->body && !b->kinematic && b->useGravity) b->body->setGravity(ToBt(g));
  }
}

// ---------------------------------------------------------------- registration

void PhysicsWorld::AddBody(Rigidbody& rb) {
  // A slot of 0 or more means already registered, so a repeated call changes nothing.
  if (rb.body_ >= 0) return;
  GameObject& object = rb.gameObject();
  int slot;
  if (!freeBodies_.empty()) {
    slot = freeBodies_.back();
    freeBodies_.pop_back();
  } else {
    slot = static_cast<int>(bodies_.size());
    bodies_.emplace_back();
  }
  // An object can hold one body. A second one keeps body_ at -1, so its later calls and its
  // removal do nothing, and the slot goes back to the free list with an empty record, which is why
  // loops over bodies_ test for null.
  if (!bodyByObject_.emplace(&object, slot).second) {
    Log::Error(kLog, object.name() + ": a second Rigidbody on one object is ignored");
    freeBodies_.push_back(slot);
    return;
  }
  auto rec = std::make_unique<BodyRec>();
  rec->rb = &rb;
  rec->object = &object;
  rec->depth = Depth(object);
  bodies_[static_cast<size_t>(slot)] = std::move(rec);
  rb.body_ = slot;
  Watch(object, true);
  // Colliders on this object or below it may now belong to the new body, so the next Sync looks up
  // their owners again.
  ownersStale_ = true;
  MarkDue(slot);
}

// Asks the engine to report moves of the object; registration turns this on and removal turns it
// off. engine_ is null until this or FixedStep first runs, hence the tests before it is used.
void PhysicsWorld::Watch(GameObject& object, bool watch) {
  engine_ = &object.world();
  engine_->WatchMoves(object, watch);
}

// The same slot may be queued many times, as Sync sorts the list and drops repeats. due_ is what
// lets a sync between steps return early.
void PhysicsWorld::MarkDue(int bodySlot) {
  dueBodies_.push_back(bodySlot);
  due_ = true;
}

// The flag on the record matters as much as the list: SyncCollider clears it, so a repeated or
// outdated entry is skipped.
void PhysicsWorld::MarkStale(int colliderSlot) {
  colliders_[static_cast<size_t>(colliderSlot)]->stale = true;
  staleColliders_.push_back(colliderSlot);
  due_ = true;
}

// Ends the contacts of the body's colliders, frees them from it, and then drops the body. The
// colliders stay registered and find their next owner, or become static, at the next Sync.
void PhysicsWorld::RemoveBody(Rigidbody& rb) {
  const int slot = rb.body_;
  if (slot < 0) return;
  BodyRec& b = *bodies_[static_cast<size_t>(slot)];
  for (size_t i = 0; i < colliders_.size(); ++i) {
    ColliderRec* c = colliders_[i].get();
    if (c != nullptr && c->attached && c->body == slot) {
      // Must come before Detach: the Exit events take their owner and velocity from the body
      // record, which Detach unlinks from the collider.
      LosePairs(static_cast<int>(i));
      Detach(*c);
    }
  }
  DropActions(slot);
  // Detach has already taken the body out if it had colliders, so inWorld guards against a second
  // removal.
  if (b.body && b.inWorld) world_->removeRigidBody(b.body.get());
  bodyByObject_.erase(b.object);
  Watch(*b.object, false);
  ownersStale_ = true;
  due_ = true;
  // Cleared before Flush, so that a handler that looks at this component finds it unregistered.
  rb.body_ = -1;
  bodies_[static_cast<size_t>(slot)].reset();
  freeBodies_.push_back(slot);
  // Last because handlers run here and may add or remove bodies, even into the slot just freed;
  // `b` no longer refers to a record by now.
  Flush();
}

// Fills a record and queues it. The shape and the Bullet object are made by the next Sync, once
// the owning body is known.
void PhysicsWorld::AddCollider(Collider& c) {
  if (c.shape_ >= 0) return;
  int slot;
  if (!freeColliders_.empty()) {
    slot = freeColliders_.back();
    freeColliders_.pop_back();
  } else {
    slot = static_cast<int>(colliders_.size());
    colliders_.emplace_back();
  }
  auto rec = std::make_unique<ColliderRec>();
  rec->collider = &c;
  rec->gameObject = &c.gameObject();
  // Serials are not reused, so a collider that takes over a freed slot is not mistaken for the
  // previous one in pairs or waiting events.
  rec->serial = nextSerial_++;
  // The kind is settled once here; ParamsOf, MakeShape and MeshEdited rely on it for their static
  // casts.
  if (dynamic_cast<BoxCollider*>(&c) != nullptr) {
    rec->kind = Shape::Box;
  } else if (dynamic_cast<SphereCollider*>(&c) != nullptr) {
    rec->kind = Shape::Sphere;
  } else if (dynamic_cast<CapsuleCollider*>(&c) != nullptr) {
    rec->kind = Shape::Capsule;
  } else if (dynamic_cast<MeshCollider*>(&c) != nullptr) {
    rec->kind = Shape::Mesh;
  } else {
    rec->kind = Shape::None;
  }
  if (rec->kind == Shape::Mesh) meshColliders_.push_back(slot);
  colliders_[static_cast<size_t>(slot)] = std::move(rec);
  c.shape_ = slot;
  // One object can carry several colliders, so a move of the object has to reach a list of slots.
  collidersByObject_[&c.gameObject()].push_back(slot);
  Watch(c.gameObject(), true);
  MarkStale(slot);
}

void PhysicsWorld::RemoveCollider(Collider& c) {
  const int slot = c.shape_;
  if (slot < 0) return;
  // Comes first, while the record can still describe both sides of the contacts that end.
  LosePairs(slot);
  Detach(*colliders_[static_cast<size_t>(slot)]);
  // Copied out because the record is destroyed further down.
  GameObject* object = colliders_[static_cast<size_t>(slot)]->gameObject;
  if (auto it = collidersByObject_.find(object); it != collidersByObject_.end()) {
    std::erase(it->second, slot);
    if (it->second.empty()) collidersByObject_.erase(it);
  }
  Watch(*object, false);
  // Sync reads the records of mesh slots without a null test, so a slot left in this list would
  // lead to a missing record.
  std::erase(meshColliders_, slot);
  // A setting assigned just before it went must not reach whatever takes the slot next.
  std::erase(editedColliders_, slot);
  colliders_[static_cast<size_t>(slot)].reset();
  freeColliders_.push_back(slot);
  c.shape_ = -1;
  // Handlers run here, after the slot is free and shape_ is -1, so they may register colliders
  // again.
  Flush();
}

// Null when the component is not registered, which also covers a second body on one object.
PhysicsWorld::BodyRec* PhysicsWorld::BodyOf(const Rigidbody& rb) const {
  return rb.body_ >= 0 ? bodies_[static_cast<size_t>(rb.body_)].get() : nullptr;
}

// The nearest registered body on the object or above it owns the collider; -1 makes it static.
// With bodies at the root and at the parent, the parent's slot is returned.
int PhysicsWorld::OwnerBody(const GameObject& object) const {
  if (bodyByObject_.empty()) return -1;
  for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
    auto it = bodyByObject_.find(o);
    if (it != bodyByObject_.end()) return it->second;
  }
  return -1;
}

// ---------------------------------------------------------------- shapes

PhysicsWorld::ShapeParams PhysicsWorld::ParamsOf(const ColliderRec& rec, const Vec3& scale) const {
  // Takes a copy of what the shape depends on, so that SyncCollider can tell a real change from a
  // mere move by comparing it with the last copy.
  const Collider& c = *rec.collider;
  ShapeParams p;
  p.trigger = c.isTrigger;
  p.center = c.center;
  p.scale = scale;
  switch (rec.kind) {
    case Shape::Box:
      p.size = static_cast<const BoxCollider&>(c).size;
      break;
    case Shape::Sphere:
      p.radius = static_cast<const SphereCollider&>(c).radius;
      break;
    case Shape::Capsule: {
      const auto& capsule = static_cast<const CapsuleCollider&>(c);
      p.radius = capsule.radius;
      p.height = capsule.height;
      break;
    }
    case Shape::Mesh: {
      const auto& mesh = static_cast<const MeshCollider&>(c);
      // The address and the two lengths represent the lists, so comparing them takes the same time
      // whatever the size of the mesh.
      p.meshData = mesh.vertices.data();
      p.meshVertices = mesh.vertices.size();
      p.meshIndices = mesh.indices.size();
      break;
    }
    case Shape::None:
      break;
  }
  return p;
}

// Valid for mesh colliders alone, because of the cast. One that was not synced yet may differ from
// its empty copy, which merely queues it again.
bool PhysicsWorld::MeshEdited(const ColliderRec& rec) const {
  const auto& mesh = static_cast<const MeshCollider&>(*rec.collider);
  const ShapeParams& p = rec.params;
  return !(mesh.vertices.data() == p.meshData && mesh.vertices.size() == p.meshVertices &&
           mesh.indices.size() == p.meshIndices);
}

// Kept apart from the stale list: Sync takes these in at the step, so an edit alone does not make
// a raycast rebuild the shape. The caller has checked that shape_ is not negative.
void PhysicsWorld::ColliderEdited(const Collider& collider) {
  editedColliders_.push_back(collider.shape_);
}

// Builds the shape from rec.params, already scaled. On false the record has no shape and the
// collider must stay out of Bullet. Whatever used the old shape has to be out of the world before
// the call, since the old one is freed first.
bool PhysicsWorld::MakeShape(ColliderRec& rec, bool dynamicBody) {
  rec.shape.reset();
  const ShapeParams& p = rec.params;
  const Vec3 s = p.scale;
  auto bundle = std::make_unique<ShapeBundle>();
  switch (rec.kind) {
    case Shape::Box: {
      // Bullet wants half extents: a size of (2, 1, 0) at scale 1 becomes (1, 0.5, 0.001).
      const Vec3 half = glm::max(glm::abs(p.size * s) * 0.5f, Vec3(kMinExtent));
      bundle->shape = std::make_unique<btBoxShape>(ToBt(half));
      break;
    }
    case Shape::Sphere: {
      // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1, 3, 2)
      // gives 1.5.
      const float r = std::max(std::abs(p.radius) * std::max({s.x, s.y, s.z}), kMinExtent);
      bundle->shape = std::make_unique<btSphereShape>(r);
      break;
    }
    case Shape::Capsule: {
      // Bullet's height is between the two sphere centres; ours is end to end.
      const float r = std::max(std::abs(p.radius) * std::max(s.x, s.z), kMinExtent);
      // The capsule stands along y, so height follows y and radius the wider of x and z. At scale
      // 1, height 2 and radius 0.5 leave 1 between the centres; height 0.5 would leave less than
      // nothing and is held at 0, a plain sphere.
      const float h = std::max(std::abs(p.height) * s.y - 2 * r, 0.0f);
      bundle->shape = std::make_unique<btCapsuleShape>(r, h);
      break;
    }
    case Shape::Mesh: {
      const auto& mesh = static_cast<const MeshCollider&>(*rec.collider);
      const size_t n = mesh.vertices.size();
      // Bullet follows the indices without checking them, so one past the end would read outside
      // the vertex list.
      const bool valid =
          n >= 3 && !mesh.indices.empty() && mesh.indices.size() % 3 == 0 &&
          std::all_of(mesh.indices.begin(), mesh.indices.end(), [n](uint32_t i) { return i < n; });
      if (!valid) {
        Log::Error(kLog, rec.collider->gameObject().name() +
                             ": a mesh collider needs whole triangles over its vertices");
        return false;
      }
      bundle->vertices.reserve(n * 3);
      for (const Vec3& v : mesh.vertices) {
        const Vec3 scaled = v * s;
        // Scale is baked into the points, so a change of scale means a new shape.
        bundle->vertices.insert(bundle->vertices.end(), {scaled.x, scaled.y, scaled.z});
      }
      // Points are packed as three numbers without the padding of btVector3, and the stride has to
      // say so: 12 bytes when btScalar is a float.
      const int stride = 3 * static_cast<int>(sizeof(btScalar));
      if (dynamicBody) {
        // Bullet cannot simulate a moving triangle soup: a body gets the hull of its points.
        bundle->shape = std::make_unique<btConvexHullShape>(bundle->vertices.data(),
                                                            static_cast<int>(n), stride);
      } else {
        // The vertex array and the triangle shape keep pointers into these lists, so the bundle
        // owns them for as long as the shape lives. The hull above copies its points instead.
        bundle->indices.assign(mesh.indices.begin(), mesh.indices.end());
        bundle->mesh = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(bundle->indices.size() / 3), bundle->indices.data(),
            3 * static_cast<int>(sizeof(int)), static_cast<int>(n), bundle->vertices.data(),
            stride);
        bundle->shape = std::make_unique<btBvhTriangleMeshShape>(bundle->mesh.get(), true);
      }
      break;
    }
    case Shape::None:
      return false;
  }
  rec.shape = std::move(bundle);
  return true;
}

// The world keeps a plain pointer to the object, so it is removed there before it is freed.
void PhysicsWorld::DropBulletObject(ColliderRec& rec) {
  if (!rec.object) return;
  world_->removeCollisionObject(rec.object.get());
  rec.object.reset();
}

// Undoes an attachment and leaves the collider registered. Callers that need Exit events run
// LosePairs first, as the link to the body is gone afterwards.
void PhysicsWorld::Detach(ColliderRec& rec) {
  DropBulletObject(rec);
  if (rec.body >= 0) {
    // Its compound still holds the shape: out of the world until it is rebuilt.
    if (BodyRec* b = bodies_[static_cast<size_t>(rec.body)].get()) {
      b->dirty = true;
      MarkDue(rec.body);
      if (b->inWorld) {
        world_->removeRigidBody(b->body.get());
        b->inWorld = false;
      }
    }
  }
  rec.shape.reset();
  // With this false, SyncCollider looks the owner up again and counts the shape as changed, which
  // rebuilds what was dropped.
  rec.attached = false;
  rec.body = -1;
}

void PhysicsWorld::BuildStatic(int slot) {
  ColliderRec& rec = *colliders_[static_cast<size_t>(slot)];
  // A collider without a usable shape remains registered but has no Bullet object; PushTransforms
  // passes it over.
  if (!MakeShape(rec, false)) return;
  const Transform& t = rec.collider->transform();
  rec.syncedPos = t.position();
  rec.syncedRot = t.rotation();
  // The scale is in the shape already, so just the centre needs it: a centre of (0, 1, 0) at scale
  // 2 puts the shape 2 above the object.
  rec.local = btTransform(btQuaternion::getIdentity(), ToBt(rec.params.center * rec.params.scale));
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(rec.shape->shape.get());
  object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                            (rec.params.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  // Set before the object is added, because Bullet computes its broad-phase box from the pose at
  // that moment.
  object->setWorldTransform(Pose(rec.syncedPos, rec.syncedRot) * rec.local);
  object->setUserIndex(slot);
  object->setUserIndex2(kObjectCollider);
  // Marks the object as riding on no body, which both PairFilter and the ray's ignore test read.
  object->setUserIndex3(-1);
  const int group = rec.params.trigger ? kStaticTrigger : kStaticSolid;
  world_->addCollisionObject(object.get(), group, MaskOf(group));
  // Static things never need Bullet's attention on their own; we refresh them when moved.
  object->forceActivationState(ISLAND_SLEEPING);
  rec.object = std::move(object);
}

// Makes the Bullet body, or refits the existing one, from the Rigidbody's settings and its
// attached colliders. The btRigidBody is kept across rebuilds, so actions that point to it stay
// valid.
void PhysicsWorld::RebuildBody(int slot) {
  BodyRec& b = *bodies_[static_cast<size_t>(slot)];
  const Rigidbody& rb = *b.rb;
  // Bullet treats a mass of 0 as immovable, so a mass of 0 or less is handled as kinematic even
  // when the flag is off.
  const bool kinematic = rb.isKinematic || rb.mass <= 0;
  const bool kindChanged = b.body && kinematic != b.kinematic;

  btTransform pose;
  // Velocities set before the body existed were kept in the record and start it off.
  Vec3 linear = b.velocity;
  Vec3 angular = b.angularVelocity;
  if (b.body) {
    // Group, mask and kind are fixed when a body is added, so it leaves the world and joins again
    // with the new ones.
    if (b.inWorld) world_->removeRigidBody(b.body.get());
    b.inWorld = false;
    // An existing body keeps Bullet's own pose; a transform changed by game code is noticed and
    // applied later, by PushTransforms.
    pose = b.body->getWorldTransform();
    linear = ToVec(b.body->getLinearVelocity());
    angular = ToVec(b.body->getAngularVelocity());
  } else {
    const Transform& t = b.object->transform();
    b.syncedPos = t.position();
    b.syncedRot = t.rotation();
    pose = Pose(b.syncedPos, b.syncedRot);
  }
  // A kinematic body takes its motion from its poses, and one that changes kind in either
  // direction starts from rest.
  if (kinematic || kindChanged) {
    linear = Vec3(0.0f);
    angular = Vec3(0.0f);
  }

  // The old compound goes before the shapes it lists; it does not look at them as it dies.
  b.ownShape.reset();
  b.solids.clear();
  b.triggers.clear();
  // Going in slot order fixes the order of `solids`, which becomes the order of the compound's
  // children.
  for (size_t i = 0; i < colliders_.size(); ++i) {
    ColliderRec* c = colliders_[i].get();
    if (c == nullptr || !c->attached || c->body != slot) continue;
    DropBulletObject(*c);
    // A collider whose shape cannot be made joins neither list but stays attached, so a later edit
    // can bring it back.
    if (!MakeShape(*c, !kinematic)) continue;
    c->local = btTransform(ToBt(c->relRot),
                           ToBt(c->relPos + c->relRot * (c->params.center * c->params.scale)));
    (c->params.trigger ? b.triggers : b.solids).push_back(static_cast<int>(i));
  }

  btCollisionShape* shape = nullptr;
  // A lone solid sitting exactly at the body's origin is used directly. With an offset it needs a
  // compound, since a body's shape has no pose of its own.
  if (b.solids.size() == 1 && IsIdentity(colliders_[static_cast<size_t>(b.solids[0])]->local)) {
    shape = colliders_[static_cast<size_t>(b.solids[0])]->shape->shape.get();
  } else if (b.solids.empty()) {
    // A body must have a shape even with no solids, as it may carry triggers or simply move.
    b.ownShape = std::make_unique<btEmptyShape>();
    shape = b.ownShape.get();
  } else {
    // The flag turns on the compound's own search tree, worth its upkeep once there are more than
    // 8 children.
    auto compound = std::make_unique<btCompoundShape>(b.solids.size() > 8);
    for (int s : b.solids) {
      const ColliderRec& c = *colliders_[static_cast<size_t>(s)];
      // Child k is b.solids[k]; ColliderOf depends on this to turn a child index back into a
      // collider.
      compound->addChildShape(c.local, c.shape->shape.get());
    }
    shape = compound.get();
    b.ownShape = std::move(compound);
  }

  const float mass = kinematic ? 0.0f : rb.mass;
  btVector3 inertia(0, 0, 0);
  if (!kinematic) {
    if (b.solids.empty()) {
      // A solid ball has an inertia of 2/5 x mass x radius squared, so with radius 0.5 that is 0.4
      // x 0.25 = 0.1 x mass.
      inertia = btVector3(1, 1, 1) * (0.1f * mass);  // a half-metre ball's worth
    } else {
      shape->calculateLocalInertia(mass, inertia);
    }
  }
  if (!b.body) {
    // No motion state is given, so poses are read from and written to the body directly.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = pose;
    b.body = std::make_unique<btRigidBody>(info);
  } else {
    b.body->setCollisionShape(shape);
    b.body->setMassProps(mass, inertia);
    // Bullet derives a kinematic body's velocity from the distance between its interpolation pose
    // and its current one; leaving an old pose here would produce a push that did not happen.
    if (kindChanged) b.body->setInterpolationWorldTransform(pose);
  }
  // Comes after the mass is set, because Bullet marks a body of zero mass as static and a
  // kinematic one must not keep that mark.
  int flags = b.body->getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  b.body->setCollisionFlags(flags);
  // Must be set before the body is added, or Bullet would replace the gravity chosen below with
  // the world's.
  b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  b.body->updateInertiaTensor();
  b.body->setGravity(!kinematic && rb.useGravity ? ToBt(gravity_) : btVector3(0, 0, 0));
  b.body->setLinearVelocity(ToBt(linear));
  b.body->setAngularVelocity(ToBt(angular));
  // Sleeping would freeze contact reports and ignore velocities set by game code.
  b.body->forceActivationState(DISABLE_DEACTIVATION);
  b.body->setUserIndex(slot);
  b.body->setUserIndex2(kObjectBody);
  b.body->setUserIndex3(slot);
  // Group 0 keeps a body with no solids out of contacts and lets NearestHit pass over it.
  const int group = b.solids.empty() ? 0 : kinematic ? kKinematicSolid : kDynamicSolid;
  world_->addRigidBody(b.body.get(), group, MaskOf(group));
  b.inWorld = true;

  // Triggers cannot be part of the compound, which responds to contacts as a whole, so each gets
  // its own object placed at the body's pose.
  for (int t : b.triggers) {
    ColliderRec& c = *colliders_[static_cast<size_t>(t)];
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(c.shape->shape.get());
    object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    object->setWorldTransform(pose * c.local);
    object->setUserIndex(t);
    object->setUserIndex2(kObjectCollider);
    // Shares the body's slot, so that the trigger ignores the solids it rides with and a ray that
    // ignores the body ignores it too.
    object->setUserIndex3(slot);
    world_->addCollisionObject(object.get(), kBodyTrigger, MaskOf(kBodyTrigger));
    object->forceActivationState(DISABLE_DEACTIVATION);
    c.object = std::move(object);
  }

  // Remembers the settings this build was made with; BodyFieldsChanged and Sync compare the
  // component against them.
  b.kinematic = kinematic;
  b.mass = rb.mass;
  b.useGravity = rb.useGravity;
  b.depth = Depth(*b.object);
  b.dirty = false;
  // Stays set until PushTransforms sees it, where it makes a body that just changed kind be placed
  // and not swept.
  b.fresh = b.fresh || kindChanged;
}

// ---------------------------------------------------------------- keeping up with game code

void PhysicsWorld::TakeMoved(bool ownWrites) {
  moved_.clear();
  // Without an engine nothing has been registered for watching, so there is no list to take.
  if (engine_ == nullptr || !engine_->hasMovedObjects()) return;
  engine_->TakeMovedObjects(moved_);
  for (GameObject* o : moved_) {
    if (ownWrites && MovedWithWrittenBody(*o)) continue;
    if (auto it = collidersByObject_.find(o); it != collidersByObject_.end()) {
      for (int slot : it->second) {
        // A collider being destroyed is left alone; its removal comes separately, and there is no
        // use in reading its settings again.
        if (!colliders_[static_cast<size_t>(slot)]->collider->IsDestroyed()) MarkStale(slot);
      }
    }
    auto it = bodyByObject_.find(o);
    if (it != bodyByObject_.end()) {
      // Just the pose is in doubt, so this does not mark the body dirty and no rebuild follows.
      bodies_[static_cast<size_t>(it->second)]->poseStale = true;
      MarkDue(it->second);
    }
  }
}

// Tells whether a reported move merely follows from the WriteBack in progress, so that poses
// Bullet produced are not handed back to it as changes.
bool PhysicsWorld::MovedWithWrittenBody(const GameObject& object) {
  for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
    auto it = bodyByObject_.find(o);
    if (it == bodyByObject_.end()) continue;
    // The nearest body decides: its colliders keep their place in it however it moved, and
    // a body between that was not written has been carried off and must be pushed again.
    const BodyRec* b = bodies_[static_cast<size_t>(it->second)].get();
    if (b->written != writeSerial_) return false;
    // Read again, so that a later change between here and the body still reaches this one.
    if (o != &object) object.transform().position();
    return true;
  }
  // No body at or above it: the object stands on its own and its move has to be passed on.
  return false;
}

bool PhysicsWorld::BodyFieldsChanged(const BodyRec& b) const {
  const Rigidbody& rb = *b.rb;
  const bool kinematic = rb.isKinematic || rb.mass <= 0;
  // A new mass matters just to a dynamic body: 1 to 5 on a kinematic one rebuilds nothing, while 1
  // to 0 on a dynamic one changes its kind. A body not built yet reports false, having nothing to
  // compare with.
  return b.body && (kinematic != b.kinematic || (!kinematic && rb.mass != b.mass));
}

// Reads one collider afresh and picks the cheapest update that covers the change: a rebuild of its
// body, a new trigger pose, a new static object, or a move of the static object it has.
void PhysicsWorld::SyncCollider(int slot) {
  ColliderRec* rec = colliders_[static_cast<size_t>(slot)].get();
  const GameObject& object = *rec->gameObject;
  // The climb through the parents is skipped while the stored owner is known to be current.
  const int owner = ownersStale_ || !rec->attached ? OwnerBody(object) : rec->body;
  const ShapeParams params = ParamsOf(*rec, LossyScale(object));
  Vec3 relPos(0.0f);
  Quat relRot(1.0f, 0.0f, 0.0f, 0.0f);
  if (owner >= 0)
    RelativePose(object, *bodies_[static_cast<size_t>(owner)]->object, relPos, relRot);
  // What was read here is kept: its next move queues it again.
  object.transform().position();
  rec->stale = false;
  ++work_.collidersRead;

  // Another owner, or solid turned trigger: the old contacts end here.
  if (rec->attached && (owner != rec->body || params.trigger != rec->params.trigger)) {
    // Done with the old parameters and owner still in the record, so the Exit events describe the
    // contact as it was.
    LosePairs(slot);
    Detach(*rec);
  }
  // A collider that was just detached counts as changed, which leads to a full build below.
  const bool shapeChanged = !rec->attached || !(params == rec->params);
  const bool poseChanged = relPos != rec->relPos || relRot != rec->relRot;
  rec->params = params;
  rec->relPos = relPos;
  rec->relRot = relRot;
  if (owner >= 0) {
    rec->body = owner;
    rec->attached = true;
    BodyRec& b = *bodies_[static_cast<size_t>(owner)];
    // A solid is part of its body's shape, so moving it within the body rebuilds the body. A
    // trigger has its own object and needs just a new offset.
    if (shapeChanged || (poseChanged && !params.trigger)) {
      b.dirty = true;
      MarkDue(owner);
    } else if (poseChanged) {
      rec->local =
          btTransform(ToBt(relRot), ToBt(relPos + relRot * (params.center * params.scale)));
      b.triggersStale = true;
      MarkDue(owner);
    }
  } else if (shapeChanged) {
    // The object leaves before its shape is freed, as it holds a plain pointer to it.
    DropBulletObject(*rec);
    rec->shape.reset();
    rec->body = -1;
    rec->attached = true;
    BuildStatic(slot);
  } else {
    // Same shape and no body: PushTransforms will move the existing object if its pose really
    // differs.
    movedStatics_.push_back(slot);
  }
}

// Brings Bullet up to date with game code. Colliders go first because they decide which bodies
// need a rebuild, then bodies, then poses, since a pose needs a body to go to. Exit events found
// on the way are sent at the end.
void PhysicsWorld::Sync(SyncKind kind) {
  TakeMoved();
  const bool step = kind == SyncKind::Step;
  const uint64_t hierarchy = engine_ != nullptr ? engine_->hierarchyVersion() : 0;
  // A change of parents can give a collider another owner without any component being added or
  // removed.
  if (hierarchy != hierarchySeen_) {
    hierarchySeen_ = hierarchy;
    ownersStale_ = true;
  }
  // The usual way out for repeated raycasts: with nothing queued since the last sync, they pay for
  // no more than these tests.
  if (!step && !due_ && !ownersStale_) return;
  due_ = false;

  // Slot order throughout, as Bullet hears of things in the order they are handed over.
  auto inOrder = [](std::vector<int>& slots) {
    std::sort(slots.begin(), slots.end());
    // Repeats are dropped after sorting, as unique compares neighbours: 5, 2, 5 becomes 2, 5.
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  };
  if (step) {
    // Settings assigned since the last step, and mesh lists edited in place, count from now.
    for (int slot : editedColliders_) {
      if (colliders_[static_cast<size_t>(slot)] != nullptr) MarkStale(slot);
    }
    editedColliders_.clear();
    for (int slot : meshColliders_) {
      ++work_.settingsCompared;
      if (MeshEdited(*colliders_[static_cast<size_t>(slot)])) MarkStale(slot);
    }
  }
  if (ownersStale_) {
    for (size_t i = 0; i < colliders_.size(); ++i) {
      if (colliders_[i] != nullptr) SyncCollider(static_cast<int>(i));
    }
  } else {
    inOrder(staleColliders_);
    for (int slot : staleColliders_) {
      ColliderRec* rec = colliders_[static_cast<size_t>(slot)].get();
      // The collider may have been removed since it was queued, or already read.
      if (rec != nullptr && rec->stale) SyncCollider(slot);
    }
  }
  staleColliders_.clear();
  // Cleared after the loop because SyncCollider reads it to decide whether to look for an owner.
  ownersStale_ = false;

  inOrder(dueBodies_);
  auto body = [&](size_t at) -> BodyRec* {
    return step ? bodies_[at].get() : bodies_[static_cast<size_t>(dueBodies_[at])].get();
  };
  // A step goes through all bodies to compare their settings; between steps the queued ones are
  // enough.
  const size_t bodyCount = step ? bodies_.size() : dueBodies_.size();
  for (size_t k = 0; k < bodyCount; ++k) {
    BodyRec* b = body(k);
    if (b == nullptr) continue;
    if (!step && !b->dirty) continue;
    const size_t i = step ? k : static_cast<size_t>(dueBodies_[k]);
    const Rigidbody& rb = *b->rb;
    if (BodyFieldsChanged(*b)) b->dirty = true;
    if (b->dirty) {
      RebuildBody(static_cast<int>(i));
    } else if (rb.useGravity != b->useGravity) {
      const bool kinematic = rb.isKinematic || rb.mass <= 0;
      b->useGravity = rb.useGravity;
      b->body->setGravity(!kinematic && rb.useGravity ? ToBt(gravity_) : btVector3(0, 0, 0));
    }
  }

  PushTransforms(kind);
  // PushTransforms still walks this list in a sync between steps, so it is emptied afterwards.
  dueBodies_.clear();
  Flush();
}

// Hands Bullet the poses game code has set: teleports, queued moves, the triggers that ride on
// moved bodies, and static colliders.
void PhysicsWorld::PushTransforms(SyncKind kind) {
  const bool step = kind == SyncKind::Step;
  const size_t bodyCount = step ? bodies_.size() : dueBodies_.size();
  for (size_t k = 0; k < bodyCount; ++k) {
    BodyRec* b = step ? bodies_[k].get() : bodies_[static_cast<size_t>(dueBodies_[k])].get();
    if (b == nullptr || !b->body) continue;
    const bool pending = b->poseStale || b->fresh || b->movePosition || b->moveRotation;
    if (pending) {
      const bool fresh = std::exchange(b->fresh, false);
      b->poseStale = false;
      const Transform& t = b->object->transform();
      const Vec3 p = t.position();
      const Quat r = t.rotation();
      // The comparison is exact and still holds for a body at rest, because WriteBack stores the
      // pose as the transform returns it.
      const bool teleported = p != b->syncedPos || r != b->syncedRot;
      b->syncedPos = p;
      b->syncedRot = r;
      if (teleported || b->movePosition || b->moveRotation) {
        const bool placed = fresh && !b->movePosition && !b->moveRotation;
        // A queued move is laid over the teleport: a body teleported to (5, 0, 0) with a queued
        // position of (6, 0, 0) ends at (6, 0, 0) with the teleport's rotation.
        btTransform pose = teleported ? Pose(p, r) : b->body->getWorldTransform();
        if (b->movePosition) pose.setOrigin(ToBt(*b->movePosition));
        if (b->moveRotation) pose.setRotation(ToBt(*b->moveRotation));
        // WriteBack passes over kinematic bodies unless this is set, and a queued move has not
        // reached the transform yet.
        b->moved = b->moved || b->movePosition || b->moveRotation;
        b->movePosition.reset();
        b->moveRotation.reset();
        // A kinematic body keeps its last pose as the start of this step's motion, so it
        // pushes what it moves into; a dynamic one just jumps and keeps its velocity, and so
        // does a body put in place as it turns kinematic.
        b->body->setWorldTransform(pose);
        if (!b->kinematic || placed) b->body->setInterpolationWorldTransform(pose);
        // Keeps the broad-phase box in step with the pose, so that a ray cast before the next step
        // finds the body where it now is.
        if (b->inWorld) world_->updateSingleAabb(b->body.get());
        b->triggersStale = true;
        ++work_.posesPushed;
      }
    }
    // A trigger whose body has not moved since it was placed stays: Bullet refreshes the box
    // of everything awake in its own order at the step, and re-placing it unchanged would
    // only repeat that work.
    if (!b->triggersStale) continue;
    b->triggersStale = false;
    for (int slot : b->triggers) {
      ColliderRec& c = *colliders_[static_cast<size_t>(slot)];
      if (!c.object) continue;
      c.object->setWorldTransform(b->body->getWorldTransform() * c.local);
      world_->updateSingleAabb(c.object.get());
    }
  }
  std::sort(movedStatics_.begin(), movedStatics_.end());
  for (int slot : movedStatics_) {
    ColliderRec* c = colliders_[static_cast<size_t>(slot)].get();
    // The collider may have gained a body or lost its object after it was queued.
    if (c == nullptr || !c->object || c->body >= 0) continue;
    const Transform& t = c->gameObject->transform();
    const Vec3 p = t.position();
    const Quat r = t.rotation();
    // A reported move can end where it began; leaving early saves the box update.
    if (p == c->syncedPos && r == c->syncedRot) continue;
    c->syncedPos = p;
    c->syncedRot = r;
    c->object->setWorldTransform(Pose(p, r) * c->local);
    world_->updateSingleAabb(c->object.get());
    ++work_.posesPushed;
  }
  movedStatics_.clear();
}

// Copies Bullet's poses to the transforms, then takes in the moves this causes so that the next
// Sync does not push them back.
void PhysicsWorld::WriteBack() {
  // What moves from here on is this write's own doing when nothing else was waiting: those
  // objects already stand where Bullet has them.
  const bool ownWrites = engine_ != nullptr && !engine_->hasMovedObjects();
  ++writeSerial_;
  std::vector<BodyRec*>& order = writeOrder_;
  order.clear();
  for (auto& owned : bodies_) {
    BodyRec* b = owned.get();
    // A kinematic body that game code placed through its transform already stands right; just one
    // moved by a queued move is written.
    if (b == nullptr || !b->body || (b->kinematic && !b->moved)) continue;
    b->depth = Depth(*b->object);
    order.push_back(b);
  }
  // A parent first: a child's world pose is set through its parent's. Ties keep slot order,
  // which the slot in each body's user index tells without a stable sort's buffer.
  std::sort(order.begin(), order.end(), [](const BodyRec* x, const BodyRec* y) {
    return x->depth != y->depth ? x->depth < y->depth
                                : x->body->getUserIndex() < y->body->getUserIndex();
  });
  for (BodyRec* b : order) {
    const btTransform& pose = b->body->getWorldTransform();
    Transform& t = b->object->transform();
    t.SetPositionAndRotation(ToVec(pose.getOrigin()), ToQuat(pose.getRotation()));
    // Read back through the parents instead of copied from Bullet, so rounding on the way does not
    // look like a teleport later.
    b->syncedPos = t.position();
    b->syncedRot = t.rotation();
    b->moved = false;
    b->written = writeSerial_;
  }
  // If other moves were waiting they cannot be told apart here, so the whole list is left for the
  // next Sync, which compares poses.
  if (ownWrites) TakeMoved(true);
}

// ---------------------------------------------------------------- the step

void PhysicsWorld::FixedStep(World& world, double dt) {
  engine_ = &world;
  Sync(SyncKind::Step);
  const auto step = static_cast<btScalar>(dt);
  for (auto& owned : bodies_) {
    BodyRec* b = owned.get();
    if (b == nullptr || !b->body) continue;
    if (!b->kinematic) {
      if (b->force != Vec3(0.0f)) b->body->applyCentralForce(ToBt(b->force));
      // Taken before the step, so that a collision reports the speed at which things met and not
      // what was left after the bounce.
      b->stepVelocity = ToVec(b->body->getLinearVelocity());
    }
    // A force lasts for one step. On a kinematic body it is dropped unused, so it cannot build up
    // and act later.
    b->force = Vec3(0.0f);
  }
  // With 0 substeps Bullet takes the given time as a single step instead of saving up and
  // splitting time itself.
  world_->stepSimulation(step, 0, step);
  for (auto& owned : bodies_) {
    BodyRec* b = owned.get();
    if (b == nullptr || !b->body) continue;
    if (b->kinematic) {
      // Bullet works this velocity out during the step, from the pose change, so it can be read
      // just afterwards.
      b->stepVelocity = ToVec(b->body->getLinearVelocity());
      continue;
    }
    b->triggersStale = true;
    // The distance from the start of the vector is the slot. The body is queued so that its
    // triggers follow it even in a sync before the next step.
    MarkDue(static_cast<int>(&owned - bodies_.data()));
    // Drag as a rate: any value from 0 up keeps the body stable.
    const Rigidbody& rb = *b->rb;
    // With a drag of 1 and a step of 0.02 the body keeps 1 / 1.02, about 98% of its speed. A
    // negative drag counts as 0, so it cannot speed a body up.
    const btScalar keep = 1 / (1 + std::max(rb.drag, 0.0f) * step);
    const btScalar keepTurning = 1 / (1 + std::max(rb.angularDrag, 0.0f) * step);
    b->body->setLinearVelocity(b->body->getLinearVelocity() * keep);
    b->body->setAngularVelocity(b->body->getAngularVelocity() * keepTurning);
  }
  WriteBack();
  GatherAndDispatch();
}

// ---------------------------------------------------------------- contacts and events

int PhysicsWorld::ColliderOf(const btCollisionObject* object, int childIndex) const {
  switch (object->getUserIndex2()) {
    case kObjectCollider:
      return object->getUserIndex();
    case kObjectBody: {
      const BodyRec* b = bodies_[static_cast<size_t>(object->getUserIndex())].get();
      if (b == nullptr || b->solids.empty()) return -1;
      // With one solid the index is not used, and one outside the list falls back to the first
      // solid.
      if (b->solids.size() > 1 && childIndex >= 0 &&
          static_cast<size_t>(childIndex) < b->solids.size()) {
        return b->solids[static_cast<size_t>(childIndex)];
      }
      return b->solids[0];
    }
    default:
      return -1;
  }
}

// Copies what an event needs to know about one side, so that it can be sent after the records have
// changed. With a body, the body's object receives the events and not the collider's.
PhysicsWorld::Side PhysicsWorld::SideOf(int slot) const {
  const ColliderRec& rec = *colliders_[static_cast<size_t>(slot)];
  Side s;
  s.collider = rec.collider;
  s.serial = rec.serial;
  const BodyRec* b = rec.body >= 0 ? bodies_[static_cast<size_t>(rec.body)].get() : nullptr;
  s.ownerObject = b != nullptr ? b->object : rec.gameObject;
  if (b != nullptr) {
    s.body = b->rb;
    s.velocity = b->stepVelocity;
  }
  return s;
}

// Ends the contacts of a collider that is leaving or changing role. The record must still exist;
// as this runs before a slot is freed, the pairs left behind name live slots.
void PhysicsWorld::LosePairs(int slot) {
  const uint64_t serial = colliders_[static_cast<size_t>(slot)]->serial;
  auto touches = [serial](const PairRec& p) { return p.lo == serial || p.hi == serial; };
  for (const PairRec& p : pairs_) {
    // A pair whose Enter was not sent is dropped in silence, so no handler gets an Exit without an
    // Enter from here.
    if (!touches(p) || !p.announced) continue;
    Event e;
    e.phase = Phase::Exit;
    e.trigger = p.trigger;
    e.lo = SideOf(p.slotLo);
    e.hi = SideOf(p.slotHi);
    queue_.push_back(std::move(e));
  }
  std::erase_if(pairs_, touches);
}

// Turns Bullet's contact points into sorted pairs and compares them with the previous step's to
// decide between Enter, Stay and Exit.
void PhysicsWorld::GatherAndDispatch() {
  std::vector<PairRec>& found = found_;
  found.clear();
  std::vector<Touch>& touches = touches_;
  touches.clear();
  const int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const size_t manifoldStart = touches.size();
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      if (pt.getDistance() > 0) continue;  // near, not touching
      const int s0 = ColliderOf(m->getBody0(), pt.m_index0);
      const int s1 = ColliderOf(m->getBody1(), pt.m_index1);
      if (s0 < 0 || s1 < 0 || s0 == s1) continue;
      const ColliderRec& c0 = *colliders_[static_cast<size_t>(s0)];
      const ColliderRec& c1 = *colliders_[static_cast<size_t>(s1)];
      // The older collider is the low side whatever order Bullet uses, so a pair has the same key
      // in each step.
      const bool swap = c0.serial > c1.serial;
      Touch t;
      t.lo = swap ? c1.serial : c0.serial;
      t.hi = swap ? c0.serial : c1.serial;
      t.slotLo = swap ? s1 : s0;
      t.slotHi = swap ? s0 : s1;
      t.trigger = c0.params.trigger || c1.params.trigger;
      if (!t.trigger) {
        // Bullet's normal points from body 1 to body 0; the low side's view wants it from the
        // high side towards itself.
        const Vec3 normal = ToVec(pt.m_normalWorldOnB);
        // The contact point is midway between the two surfaces. If body 0 has serial 7 and body 1
        // serial 4, the sides swap and the normal is negated to point towards serial 4.
        t.contact = {ToVec((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5)),
                     swap ? -normal : normal};
      }
      // A trigger pair keeps no points: one of its manifold's points is enough.
      if (t.trigger && touches.size() > manifoldStart && touches.back().lo == t.lo &&
          touches.back().hi == t.hi) {
        continue;
      }
      // std::sort does not keep equal items in order, so the position is stored to break ties.
      t.listed = static_cast<uint32_t>(touches.size());
      touches.push_back(t);
    }
  }
  // One pair per key, in key order, with its contacts in the order Bullet listed them.
  std::sort(touches.begin(), touches.end(), [](const Touch& a, const Touch& b) {
    if (a.lo != b.lo) return a.lo < b.lo;
    return a.hi != b.hi ? a.hi < b.hi : a.listed < b.listed;
  });
  for (const Touch& t : touches) {
    // Touches of one pair are neighbours after the sort, so comparing with the last pair found is
    // enough to group them.
    if (found.empty() || found.back().lo != t.lo || found.back().hi != t.hi) {
      PairRec p;
      p.lo = t.lo;
      p.hi = t.hi;
      p.slotLo = t.slotLo;
      p.slotHi = t.slotHi;
      p.trigger = t.trigger;
      found.push_back(std::move(p));
    }
    if (!t.trigger) found.back().contacts.push_back(t.contact);
  }
  auto byKey = [](const PairRec& a, const PairRec& b) {
    return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
  };

  auto event = [this](Phase phase, const PairRec& p) {
    Event e;
    e.phase = phase;
    e.trigger = p.trigger;
    e.lo = SideOf(p.slotLo);
    e.hi = SideOf(p.slotHi);
    e.contacts = p.contacts;
    queue_.push_back(std::move(e));
  };
  size_t a = 0;
  size_t b = 0;
  // Walks two sorted lists side by side. With (1,2) and (1,5) before and (1,5) and (3,4) now, it
  // gives Exit for (1,2), Stay for (1,5) and Enter for (3,4).
  while (a < pairs_.size() || b < found.size()) {
    if (b == found.size() || (a < pairs_.size() && byKey(pairs_[a], found[b]))) {
      event(Phase::Exit, pairs_[a++]);
    } else if (a == pairs_.size() || byKey(found[b], pairs_[a])) {
      event(Phase::Enter, found[b++]);
    } else {
      // The new record replaces the old one, so it has to inherit whether Enter went out.
      found[b].announced = pairs_[a].announced;
      event(Phase::Stay, found[b]);
      ++a;
      ++b;
    }
  }
  // Before Flush, since Send looks its pairs up in pairs_. The swap keeps the memory of both lists
  // for the next step.
  pairs_.swap(found);
  found.clear();
  Flush();
}

// The slot alone proves nothing: a collider removed and added again by a handler may sit in the
// same slot, but with a new serial.
bool PhysicsWorld::Registered(const Side& side) const {
  const int slot = side.collider->shape_;
  return slot >= 0 && colliders_[static_cast<size_t>(slot)] &&
         colliders_[static_cast<size_t>(slot)]->serial == side.serial;
}

// A binary search, so pairs_ must stay sorted by lo and then hi; erasing from it keeps that order.
// The pointer holds until the list next changes.
PhysicsWorld::PairRec* PhysicsWorld::FindPair(uint64_t lo, uint64_t hi) {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::pair(lo, hi),
                             [](const PairRec& p, const std::pair<uint64_t, uint64_t>& k) {
                               return p.lo != k.first ? p.lo < k.first : p.hi < k.second;
                             });
  return it != pairs_.end() && it->lo == lo && it->hi == hi ? &*it : nullptr;
}

void PhysicsWorld::Flush() {
  if (dispatching_) return;  // the running dispatch picks new events up
  struct Guard {
    // The flag is reset on any way out, including an exception from a handler, which would
    // otherwise stop events for good.
    bool& flag;
    ~Guard() { flag = false; }
  } guard{dispatching_};
  dispatching_ = true;
  // The two lists trade places and keep their room, so a step's events need no new memory.
  while (!queue_.empty()) {
    sending_.clear();
    // Handlers may queue events while the batch is being walked; those land in the other list and
    // go out in the next round.
    sending_.swap(queue_);
    for (const Event& e : sending_) Send(e);
    sending_.clear();
  }
}

void PhysicsWorld::Send(const Event& e) {
  if (e.phase != Phase::Exit) {
    // A side that left since the step was gathered has had its Exit queued instead, or, if
    // its Enter never went out, nothing at all.
    if (!Registered(e.lo) || !Registered(e.hi)) return;
    PairRec* pair = FindPair(e.lo.serial, e.hi.serial);
    if (pair == nullptr) return;
    // Set before delivery: if the first handler removes one of the colliders, LosePairs sees the
    // pair as announced and queues its Exit.
    pair->announced = true;
  }
  Deliver(e.lo, e.hi, e.phase, e.trigger, e.contacts, false);
  // Contact normals are stored as the low side sees them, so the high side asks for them flipped.
  Deliver(e.hi, e.lo, e.phase, e.trigger, e.contacts, true);
}

void PhysicsWorld::Deliver(const Side& to, const Side& other, Phase phase, bool trigger,
                           const std::vector<ContactPoint>& contacts, bool flip) {
  GameObject* owner = to.ownerObject;
  // An object that is destroyed or inactive hears nothing, not even an Exit.
  if (owner == nullptr || owner->IsDestroyed() || !owner->activeInHierarchy()) return;
  // Most objects hear nothing of their contacts: once all their components are seen to leave
  // this hook alone they are passed over without a look at each.
  const uint8_t quiet = PhysicsEvents::QuietBit(trigger, static_cast<int>(phase));
  if (PhysicsEvents::Quiet(*owner, quiet)) return;
  // Handlers may add, remove or disable components: pick the receivers first, check each.
  // Past `first` the list is this call's, so a nested dispatch cannot disturb it.
  const size_t first = receivers_.size();
  // Compared after the calls, to tell whether handlers changed the set of components.
  const uint64_t version = owner->componentsVersion();
  bool allQuiet = true;
  for (const auto& c : owner->components()) {
    if (!c || c->IsDestroyed() || PhysicsEvents::Quiet(*c, quiet)) continue;
    // A disabled component that has not proved quiet still counts, as it may be enabled later and
    // want its events.
    allQuiet = false;
    if (c->isActiveAndEnabled()) receivers_.push_back(c.get());
  }
  struct Trim {
    std::vector<Component*>& list;
    size_t size;
    ~Trim() { list.resize(size); }
  } trim{receivers_, first};
  if (allQuiet) PhysicsEvents::MarkQuiet(*owner, quiet);
  if (receivers_.size() == first) return;
  Collision collision;
  if (!trigger) {
    collision.gameObject = other.ownerObject;
    collision.collider = other.collider;
    collision.rigidbody = other.body;
    collision.relativeVelocity = other.velocity - to.velocity;  // the other side, seen from here
    // A copy for this side, because the flip below must not reach the event, which the other side
    // still reads.
    collision.contacts = contacts;
    if (flip) {
      for (auto& cp : collision.contacts) cp.normal = -cp.normal;
    }
  }
  for (size_t i = first; i < receivers_.size(); ++i) {
    Component* c = receivers_[i];
    // Checked again right before each call, since an earlier handler may have disabled or
    // destroyed this receiver.
    if (c->IsDestroyed() || !c->isActiveAndEnabled() || !c->gameObject().activeInHierarchy())
      continue;
    ++work_.contactCalls;
    if (trigger) {
      switch (phase) {
        case Phase::Enter:
          PhysicsEvents::TriggerEnter(*c, *other.collider);
          break;
        case Phase::Stay:
          PhysicsEvents::TriggerStay(*c, *other.collider);
          break;
        case Phase::Exit:
          PhysicsEvents::TriggerExit(*c, *other.collider);
          break;
      }
    } else {
      switch (phase) {
        case Phase::Enter:
          PhysicsEvents::CollisionEnter(*c, collision);
          break;
        case Phase::Stay:
          PhysicsEvents::CollisionStay(*c, collision);
          break;
        case Phase::Exit:
          PhysicsEvents::CollisionExit(*c, collision);
          break;
      }
    }
  }
  // The calls may have shown more components to be quiet, so the object is judged again, but not
  // if its components changed meanwhile.
  if (owner->IsDestroyed() || owner->componentsVersion() != version) return;
  for (const auto& c : owner->components()) {
    if (c && !c->IsDestroyed() && !PhysicsEvents::Quiet(*c, quiet)) return;
  }
  PhysicsEvents::MarkQuiet(*owner, quiet);
}

// ---------------------------------------------------------------- bodies as game code sees them

Vec3 PhysicsWorld::Velocity(const Rigidbody& rb) const {
  const BodyRec* b = BodyOf(rb);
  if (b == nullptr) return Vec3(0.0f);
  // Before the first Sync there is no Bullet body, and the value waiting in the record is the
  // answer.
  return b->body ? ToVec(b->body->getLinearVelocity()) : b->velocity;
}

void PhysicsWorld::SetVelocity(Rigidbody& rb, const Vec3& v) {
  BodyRec* b = BodyOf(rb);
  if (b == nullptr) return;
  if (!b->body) {
    b->velocity = v;
  } else if (!b->kinematic) {
    b->body->setLinearVelocity(ToBt(v));
  }
}

Vec3 PhysicsWorld::AngularVelocity(const Rigidbody& rb) const {
  const BodyRec* b = BodyOf(rb);
  if (b == nullptr) return Vec3(0.0f);
  return b->body ? ToVec(b->body->getAngularVelocity()) : b->angularVelocity;
}

void PhysicsWorld::SetAngularVelocity(Rigidbody& rb, const Vec3& v) {
  BodyRec* b = BodyOf(rb);
  if (b == nullptr) return;
  if (!b->body) {
    b->angularVelocity = v;
  } else if (!b->kinematic) {
    b->body->setAngularVelocity(ToBt(v));
  }
}

void PhysicsWorld::AddForce(Rigidbody& rb, const Vec3& force) {
  // Forces add up until the next FixedStep: (1, 0, 0) given twice acts as (2, 0, 0).
  if (BodyRec* b = BodyOf(rb)) b->force += force;
}

void PhysicsWorld::MovePosition(Rigidbody& rb, const Vec3& position) {
  if (BodyRec* b = BodyOf(rb)) {
    // A later call replaces an earlier one. The move is applied by the next Sync, which a raycast
    // can also bring about.
    b->movePosition = position;
    MarkDue(rb.body_);
  }
}

void PhysicsWorld::MoveRotation(Rigidbody& rb, const Quat& rotation) {
  if (BodyRec* b = BodyOf(rb)) {
    b->moveRotation = rotation;
    MarkDue(rb.body_);
  }
}

// ---------------------------------------------------------------- actions on a body

btRigidBody* PhysicsWorld::BulletBody(Rigidbody& rb) {
  BodyRec* due = BodyOf(rb);
  if (due == nullptr) return nullptr;
  // The vehicle asks for its body's kind right away: a body turned kinematic is rebuilt now.
  if (BodyFieldsChanged(*due)) {
    due->dirty = true;
    MarkDue(rb.body_);
  }
  Sync(SyncKind::Due);
  const BodyRec* b = BodyOf(rb);  // the sync's events may have removed it
  return b != nullptr ? b->body.get() : nullptr;
}

// The action is not owned: the caller keeps it alive until it is removed or its body goes. Adding
// it twice has no effect.
void PhysicsWorld::AddAction(Rigidbody& rb, btActionInterface& action) {
  if (BodyOf(rb) == nullptr || HasAction(action)) return;
  world_->addAction(&action);
  actions_.push_back({&action, rb.body_});
}

void PhysicsWorld::RemoveAction(btActionInterface& action) {
  auto it = std::find_if(actions_.begin(), actions_.end(),
                         [&action](const ActionRec& a) { return a.action == &action; });
  // The action may already have left with its body through DropActions, and is then not removed a
  // second time.
  if (it == actions_.end()) return;
  world_->removeAction(&action);
  actions_.erase(it);
}

bool PhysicsWorld::HasAction(const btActionInterface& action) const {
  return std::any_of(actions_.begin(), actions_.end(),
                     [&action](const ActionRec& a) { return a.action == &action; });
}

// An action may point to the body it drives, so it leaves the world before that body is freed.
void PhysicsWorld::DropActions(int slot) {
  std::erase_if(actions_, [this, slot](const ActionRec& a) {
    if (a.body != slot) return false;
    world_->removeAction(a.action);
    return true;
  });
}

// ---------------------------------------------------------------- queries

std::optional<RaycastHit> PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction,
                                                float maxDistance, bool hitTriggers,
                                                const Rigidbody* ignore) {
  const float length = glm::length(direction);
  // Written as negated tests so that NaN is refused along with zero and negative values.
  if (!(length > 0) || !std::isfinite(length) || !(maxDistance > 0)) return std::nullopt;
  // Makes the ray see what game code changed since the last step. It can also send Exit events, so
  // handlers may run here.
  Sync(SyncKind::Due);
  const Vec3 dir = direction / length;
  // An endless maxDistance is accepted and cut to the longest ray allowed.
  const float reach = std::min(maxDistance, kMaxRayLength);
  // Read after the sync, whose handlers may have unregistered the body; -1 then ignores nothing.
  NearestHit nearest(hitTriggers, ignore != nullptr ? ignore->body_ : -1);
  world_->rayTest(ToBt(origin), ToBt(origin + dir * reach), nearest);
  if (!nearest.hasHit()) return std::nullopt;
  const int slot = ColliderOf(nearest.m_collisionObject, nearest.child);
  if (slot < 0) return std::nullopt;
  RaycastHit hit;
  hit.collider = colliders_[static_cast<size_t>(slot)]->collider;
  // The hit fraction is a share of the ray as cast, so it is scaled by reach: 0.2 of a 50 long ray
  // is 10.
  hit.distance = nearest.m_closestHitFraction * reach;
  hit.point = origin + dir * hit.distance;
  hit.normal = ToVec(nearest.normal.normalized());
  return hit;
}

}  // namespace engine
