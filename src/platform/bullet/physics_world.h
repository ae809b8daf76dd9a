#pragma once
// The Bullet world behind one engine world. Game code never sees this header: it talks to
// the components of platform/physics.h, which forward here.
//
// Bullet objects are built lazily, right before a step or a ray cast, from the colliders and
// bodies that are enabled; removals happen at once so no Bullet object outlives its component.
//
// The Bullet side follows game code by what changed: the world queues the objects it watches
// when they move, and pending moves, new or removed parts and bodies due a rebuild are kept
// here. A step first brings all of that over and also looks for edited collider and body
// fields (isTrigger, size, isKinematic, mass, ...); a ray cast brings over only what is
// queued, so a field edited since the last step is seen from the next one.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "platform/physics.h"

namespace engine {

class PhysicsWorld final : public WorldSystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world's physics, made on first use.
  static PhysicsWorld& Of(World& world);
  // Null until something physical has woken in the world.
  static PhysicsWorld* Find(const World& world);
  static Vec3 DefaultGravity() { return {0.0f, -9.81f, 0.0f}; }

  void AddBody(Rigidbody& body);
  void RemoveBody(Rigidbody& body);
  void AddCollider(Collider& collider);
  void RemoveCollider(Collider& collider);
  // One of its settings was assigned: its shape is built again at the next step.
  void ColliderEdited(const Collider& collider);

  Vec3 gravity() const { return gravity_; }
  void SetGravity(const Vec3& g);

  Vec3 Velocity(const Rigidbody& body) const;
  void SetVelocity(Rigidbody& body, const Vec3& v);
  Vec3 AngularVelocity(const Rigidbody& body) const;
  void SetAngularVelocity(Rigidbody& body, const Vec3& v);
  void AddForce(Rigidbody& body, const Vec3& force);
  void MovePosition(Rigidbody& body, const Vec3& position);
  void MoveRotation(Rigidbody& body, const Quat& rotation);

  std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                    bool hitTriggers, const Rigidbody* ignore = nullptr);

  void FixedStep(World& world, double dt) override;

  const PhysicsWork& work() const { return work_; }

  // ---------------------------------------------------------------- actions on a body
  // For back-ends that drive a body through Bullet directly (vehicles). The Bullet body behind
  // `body`, built now if it is due; null when it is not simulated. The pointer holds until the
  // Rigidbody leaves physics: rebuilds reuse the same Bullet body.
  btRigidBody* BulletBody(Rigidbody& body);
  // Steps `action` with the world until removed or until `body` leaves physics, which takes
  // the action out too (HasAction turns false) so it never sees a dead body.
  void AddAction(Rigidbody& body, btActionInterface& action);
  void RemoveAction(btActionInterface& action);
  bool HasAction(const btActionInterface& action) const;
  btDynamicsWorld& dynamics() { return *world_; }

 private:
  enum class Shape { Box, Sphere, Capsule, Mesh, None };

  // A Bullet shape with the buffers a triangle mesh reads from.
  struct ShapeBundle {
    std::unique_ptr<btCollisionShape> shape;
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
  };

  // What a collider's Bullet shape was built from; a difference means a rebuild.
  struct ShapeParams {
    bool trigger = false;
    Vec3 center{0.0f};
    Vec3 size{0.0f};  // box
    float radius = 0;
    float height = 0;
    const void* meshData = nullptr;  // a mesh edited in place keeps its buffers: not seen
    size_t meshVertices = 0;
    size_t meshIndices = 0;
    Vec3 scale{1.0f};
    bool operator==(const ShapeParams&) const = default;
  };

  struct ColliderRec {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;  // the collider's, watched for moves while registered
    bool stale = true;                 // owner, shape or pose may differ from what was built
    Shape kind = Shape::Box;
    uint64_t serial = 0;    // unique for the life of the world: pair keys and event order
    bool attached = false;  // owner decided and Bullet side built (or scheduled, for a body)
    int body = -1;          // owning body slot, or -1 when static
    ShapeParams params;
    Vec3 relPos{0.0f};  // pose of the collider's object in its body's frame
    Quat relRot{1.0f, 0.0f, 0.0f, 0.0f};
    btTransform local = btTransform::getIdentity();  // shape frame in its owner's frame
    Vec3 syncedPos{0.0f};  // a static collider's object pose as last pushed
    Quat syncedRot{1.0f, 0.0f, 0.0f, 0.0f};
    std::unique_ptr<ShapeBundle> shape;
    std::unique_ptr<btCollisionObject> object;  // static or trigger collider; null in a compound
  };

  struct BodyRec {
    Rigidbody* rb = nullptr;
    GameObject* object = nullptr;
    bool dirty = true;  // colliders or kind changed: rebuild before the next step
    bool inWorld = false;
    bool kinematic = false;  // as built
    float mass = 0;
    bool useGravity = true;
    int depth = 0;  // in the hierarchy: parents write back before children
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCollisionShape> ownShape;  // compound or empty; null when one collider
    std::vector<int> solids;                     // collider slots, in compound child order
    std::vector<int> triggers;
    Vec3 syncedPos{0.0f};
    Quat syncedRot{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 velocity{0.0f};  // kept until the Bullet body exists
    Vec3 angularVelocity{0.0f};
    Vec3 force{0.0f};
    std::optional<Vec3> movePosition;
    std::optional<Quat> moveRotation;
    bool moved = false;         // MovePosition/MoveRotation reached the body this step
    bool fresh = true;          // new or just turned kinematic: its next move is a jump
    bool poseStale = true;      // its object moved: compare with the pose last pushed
    bool triggersStale = true;  // its Bullet pose changed since its triggers were placed
    Vec3 stepVelocity{0.0f};    // going into the step, for Collision::relativeVelocity
    uint64_t written = 0;       // the write-back that last set its object's pose
  };

  struct PairRec {
    uint64_t lo = 0;  // collider serials, lo < hi
    uint64_t hi = 0;
    int slotLo = -1;
    int slotHi = -1;
    bool trigger = false;
    bool announced = false;              // its Enter went out: it owes an Exit
    std::vector<ContactPoint> contacts;  // normals point from hi's side to lo's
  };

  enum class Phase { Enter, Stay, Exit };

  // Plain pointers: what the world destroys stays in memory until its frame ends, and each
  // call checks the destroyed flags first.
  struct Side {
    Collider* collider = nullptr;
    uint64_t serial = 0;
    Rigidbody* body = nullptr;
    GameObject* ownerObject = nullptr;
    Vec3 velocity{0.0f};
  };

  struct Event {
    Phase phase = Phase::Enter;
    bool trigger = false;
    Side lo;
    Side hi;
    std::vector<ContactPoint> contacts;
  };

  struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
  };

  BodyRec* BodyOf(const Rigidbody& body) const;
  int OwnerBody(const GameObject& object) const;
  ShapeParams ParamsOf(const ColliderRec& rec, const Vec3& scale) const;
  // Whether a mesh collider's triangles changed since its shape was built: its lists are
  // looked at once a step, as they tell no one when edited.
  bool MeshEdited(const ColliderRec& rec) const;
  bool MakeShape(ColliderRec& rec, bool dynamicBody);
  void DropBulletObject(ColliderRec& rec);
  void Detach(ColliderRec& rec);
  void BuildStatic(int slot);
  void RebuildBody(int slot);
  // Everything, before a step; or, for ray casts and vehicles, only what is known to be due.
  enum class SyncKind { Step, Due };
  void Sync(SyncKind kind);
  void SyncCollider(int slot);
  // With ownWrites, objects that moved only with a body just written back are let go.
  void TakeMoved(bool ownWrites = false);
  bool MovedWithWrittenBody(const GameObject& object);
  bool BodyFieldsChanged(const BodyRec& b) const;
  void PushTransforms(SyncKind kind);
  void WriteBack();
  int ColliderOf(const btCollisionObject* object, int childIndex) const;
  void GatherAndDispatch();
  Side SideOf(int slot) const;
  void LosePairs(int slot);
  void DropActions(int slot);
  bool Registered(const Side& side) const;
  PairRec* FindPair(uint64_t lo, uint64_t hi);
  void Flush();
  void Send(const Event& e);
  void Deliver(const Side& to, const Side& other, Phase phase, bool trigger,
               const std::vector<ContactPoint>& contacts, bool flip);
  void Watch(GameObject& object, bool watch);
  void MarkDue(int bodySlot);
  void MarkStale(int colliderSlot);

  Vec3 gravity_ = DefaultGravity();
  PairFilter filter_;  // before the Bullet world, which may consult it while it goes
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;

  std::vector<std::unique_ptr<ColliderRec>> colliders_;  // null slots are free
  std::vector<int> freeColliders_;
  std::vector<std::unique_ptr<BodyRec>> bodies_;
  std::vector<int> freeBodies_;
  std::unordered_map<const GameObject*, int> bodyByObject_;
  // Collider slots by object, so a move finds its colliders without asking every component.
  std::unordered_map<const GameObject*, std::vector<int>> collidersByObject_;
  uint64_t nextSerial_ = 1;

  struct ActionRec {
    btActionInterface* action = nullptr;
    int body = -1;
  };
  std::vector<ActionRec> actions_;

  std::vector<PairRec> pairs_;  // the last step's touching pairs, sorted by key
  std::vector<Event> queue_;
  std::vector<Event> sending_;  // the batch Flush is sending
  bool dispatching_ = false;

  PhysicsWork work_;
  World* engine_ = nullptr;     // the engine world whose objects are mirrored here
  bool due_ = true;             // something for the next sync of any kind
  bool ownersStale_ = true;     // bodies came or went: every collider's owner is asked again
  uint64_t hierarchySeen_ = 0;  // the engine world's hierarchy version at the last sync
  uint64_t writeSerial_ = 0;    // counts write-backs
  std::vector<GameObject*> moved_;
  std::vector<int> movedStatics_;     // static collider slots to place again
  std::vector<int> staleColliders_;   // slots whose record went stale since the last sync
  std::vector<int> editedColliders_;  // slots whose settings were assigned since the last step
  std::vector<int> meshColliders_;    // slots of mesh colliders, looked at each step
  std::vector<int> dueBodies_;        // body slots with something for the next sync
  std::vector<BodyRec*> writeOrder_;
  std::vector<Component*> receivers_;
  std::vector<PairRec> found_;
  // A touching contact point as Bullet lists it, before the points are grouped into pairs.
  struct Touch {
    uint64_t lo = 0;
    uint64_t hi = 0;
    int slotLo = -1;
    int slotHi = -1;
    bool trigger = false;
    uint32_t listed = 0;   // where Bullet listed it, which orders a pair's contacts
    ContactPoint contact;  // unused for a trigger
  };
  std::vector<Touch> touches_;
};

}  // namespace engine
