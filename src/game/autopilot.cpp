#include "game/autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/gameplay_script.h"
#include "game/road_graph.h"
#include "game/stops.h"
#include "game/traffic_driver.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vec3;

constexpr const char* kLog = "Autopilot";
constexpr float kKmh = 3.6f;
constexpr float kPlanDecel = 3;  // m/s², the braking it plans with; the car manages twice that
constexpr float kRoadReach = 9;  // a stop this near a road's centre line is reached by road
constexpr float kOffRoute = 8;   // further than this from the route, it plans again
constexpr float kGap = 7;        // metres kept to the centre of a car or cone ahead
constexpr float kCreep = 1.4f;   // m/s, edging forward into a zone it stopped short of
constexpr float kInZone = 2.5f;  // metres from the zone's middle that count as there
constexpr float kNearZone = 8;   // this near the zone only the last metres are left
constexpr float kOwnHalfWidth = 1.0f;
constexpr float kOwnHalfLength = 2.2f;
constexpr float kHazardStep = 2;      // metres between looks along the way ahead
constexpr double kStuckAfter = 2.5;   // seconds standing still while meaning to go
constexpr double kDeadlockAfter = 5;  // seconds held up by a car that stands still too
constexpr double kBackUpFor = 2.5;
constexpr float kRoomBehind = 2;  // metres it leaves behind itself when backing
constexpr double kLetThroughAtMost = 10;
constexpr double kDetourFor = 60;        // seconds it keeps off a way that stayed shut
constexpr float kContactMargin = 0.5f;   // a car's touch zone and some room, beyond its body
constexpr float kHeldCarMoved = 1.5f;    // metres the car that held it up goes before it drives on
constexpr int kPatienceGrowsAtMost = 3;  // back-offs in a row that each make it wait longer
constexpr float kMovingKmh = 10;         // going again after a jam
constexpr double kReplanEvery = 4;
constexpr float kJunctionLook = 12;      // metres short of a junction it looks into it
constexpr float kJunctionApproach = 14;  // a car this far out of a junction is about to enter
constexpr double kGiveWayAtMost = 8;

Vec3 Flat(Vec3 v) {
  v.y = 0;
  return v;
}

bool Live(const GameObject* o) {
  return o != nullptr && o->activeInHierarchy();
}

// The live, interactable button of a screen, by name when one is given.
engine::Button* ButtonOn(GameObject* screen, const char* name) {
  if (!Live(screen)) return nullptr;
  for (auto* b : screen->GetComponentsInChildren<engine::Button>()) {
    if (!b->isActiveAndEnabled() || !b->interactable) continue;
    if (name == nullptr || b->gameObject().name() == name) return b;
  }
  return nullptr;
}

// How far `o` reaches to either side of a line along `across`'s normal: its box turned as
// it stands, so a car across the road is as wide as it is long.
float ReachAcross(const GameObject& o, const Vec3& across) {
  const auto* box = o.GetComponent<engine::BoxCollider>();
  const Vec3 half = box != nullptr ? box->size * 0.5f : Vec3(1);
  const auto& t = o.transform();
  return std::abs(glm::dot(Flat(t.right()), across)) * half.x +
         std::abs(glm::dot(Flat(t.forward()), across)) * half.z;
}

}  // namespace

void Autopilot::ResetForScene(GamePlayScript* controller) {
  controller_ = controller;
  vehicle_.reset();
  target_.reset();
  controls_ = {};
  route_.Reset({});
  network_.reset();
  hazards_.clear();
  sceneSurveyed_ = false;
  givingWaySince_ = -1;
  dialogSince_ = -1;
  callSince_ = -1;
  stuckSince_ = -1;
  reverseUntil_ = -1;
  letThroughUntil_ = -1;
  heldBy_.reset();
  routeNodes_.clear();
  avoid_.clear();
  avoidUntil_ = -1;
  backOffs_ = 0;
}

void Autopilot::OnDisable() {
  Press({});
}

void Autopilot::SetActivity(std::string what) {
  if (what == activity_) return;
  activity_ = std::move(what);
  const auto tenths = static_cast<long>(world().time().unscaledTime * 10);
  engine::Log::Info(
      kLog, std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s: " + activity_);
}

void Autopilot::SetActivity(std::string_view what, std::string_view which) {
  const std::string_view now = activity_;
  if (now.size() == what.size() + which.size() && now.starts_with(what) && now.ends_with(which)) {
    return;
  }
  SetActivity(std::string(what).append(which));
}

void Autopilot::Update() {
  auto* controller = GamePlayScript::_instance.get();
  if (controller != controller_.get()) ResetForScene(controller);
  if (controller == nullptr) {
    SetActivity("waiting for a level");
    return;
  }
  const double now = world().time().unscaledTime;
  if (AnswerDialogs(*controller, now)) {
    Press({});
    return;
  }
  if (controller->levelEnded()) {
    Press({});
    SetActivity("level over");
    return;
  }
  GameObject* vehicle = FindVehicle();
  auto* drive = vehicle != nullptr ? vehicle->GetComponent<engine::Vehicle>() : nullptr;
  if (drive == nullptr) {
    SetActivity("waiting for a vehicle");
    return;
  }
  Drive(*drive, now);
}

bool Autopilot::AnswerDialogs(GamePlayScript& c, double now) {
  // The screens a person deals with before driving on, and the button each wants.
  struct Screen {
    GameObject* screen;
    const char* button;
    double delay;
    const char* what;
  };
  const double call = hearsCallOut ? std::numeric_limits<double>::infinity() : callListening;
  const Screen screens[] = {
      {c.rateScreen.get(), "NotNowButton", readingTime, "declining the rating prompt"},
      {c.pauseScreen.get(), "ResumeButton", readingTime, "resuming"},
      {c.objectiveScreen.get(), nullptr, readingTime, "reading the objective"},
      {c.StartObjectiveScreen.get(), nullptr, readingTime, "reading the order"},
      {c.ConversationPanelWindow.get(), "EndCallButton", call, "listening to the call"},
  };
  // End screens are for whoever runs the autopilot to act on.
  if (Live(c.levelcompleteScreen.get()) || Live(c.levelfailScreen.get())) return false;
  for (const auto& s : screens) {
    if (!Live(s.screen)) continue;
    SetActivity(s.what);
    engine::Button* button = ButtonOn(s.screen, s.button);
    if (button == nullptr) {
      // Still typing, or the call's skip is not up yet.
      dialogSince_ = -1;
      return true;
    }
    if (dialogSince_ < 0) dialogSince_ = now;
    if (now - dialogSince_ >= s.delay) {
      dialogSince_ = -1;
      button->Click();
    }
    return true;
  }
  dialogSince_ = -1;
  return false;
}

GameObject* Autopilot::FindVehicle() {
  if (Live(vehicle_.get())) return vehicle_.get();
  vehicle_.reset();
  for (auto* o : world().FindGameObjectsWithTag("Player")) {
    if (o->GetComponent<engine::Vehicle>() != nullptr) {
      vehicle_ = o;
      route_.Reset({});
      break;
    }
  }
  return vehicle_.get();
}

GameObject* Autopilot::FindTarget(const GameObject& vehicle) {
  // It keeps to the stop it chose until that one is served, then takes the next one.
  if (!Live(target_.get())) target_ = NextStop(world(), vehicle.transform().position());
  return target_.get();
}

void Autopilot::Plan(const GameObject& vehicle, const GameObject& target) {
  const Vec3 from = vehicle.transform().position();
  const Vec3 heading = vehicle.transform().forward();
  const Vec3 to = target.transform().position();
  auto* network = network_.get();
  const double now = world().time().unscaledTime;
  if (now >= avoidUntil_) avoid_.clear();
  if (network != nullptr && network->isActiveAndEnabled()) {
    route_.Reset(PlanRoute(network->roads, network->laneOffset(), kRoadReach, from, heading, to,
                           avoid_, &routeNodes_));
  } else {
    route_.Reset({Flat(from), Flat(to)});
    routeNodes_.clear();
  }
  replanAt_ = now + kReplanEvery;
}

std::optional<Autopilot::Hazard> Autopilot::HazardAhead(const GameObject& vehicle,
                                                        float lookAhead) {
  // Along the way it means to take, not straight on: through a turn the car's nose points at
  // whatever stands beyond the corner.
  const Vec3 at = Flat(vehicle.transform().position());
  looks_.clear();
  float reach = 0;  // how far from the car the furthest look lands
  for (float d = kHazardStep; d <= lookAhead + 1e-3f; d += kHazardStep) {
    looks_.push_back(
        Flat(route_.empty() ? at + Flat(vehicle.transform().forward()) * d : route_.PointAhead(d)));
    reach = std::max(reach, glm::distance(at, looks_.back()));
  }
  // Each look asks about every hazard, so those too far off to stand beside any of them are
  // left out first: a box reaches across a line at most its half width plus half length.
  nearHazards_.clear();
  for (auto& hazard : hazards_) {
    GameObject* o = hazard.object.get();
    if (!Live(o)) continue;
    const auto* box = hazard.box.Get(*o);
    const Vec3 half = box != nullptr ? glm::abs(box->size * 0.5f) : Vec3(1);
    const Vec3 stands = Flat(o->transform().position());
    constexpr float kWidestMargin = 0.4f, kSlack = 0.5f;
    if (glm::distance(at, stands) >
        reach + half.x + half.z + kOwnHalfWidth + kWidestMargin + kSlack) {
      continue;
    }
    nearHazards_.push_back({o, stands});
  }
  std::optional<Hazard> nearest;
  Vec3 from = at;
  for (const Vec3& to : looks_) {
    const Vec3 step = to - from;
    const float length = glm::length(step);
    if (length < 1e-3f) break;  // the end of the route
    const Vec3 forward = step / length;
    const Vec3 right(forward.z, 0, -forward.x);
    for (const auto& [o, stands] : nearHazards_) {
      const Vec3 offset = stands - from;
      const float along = glm::dot(offset, forward);
      if (along < 0 || along > length) continue;
      // Cones are passed close by; cars get room.
      const float margin = o->CompareTag("Traffic") ? 0.4f : 0.1f;
      if (std::abs(glm::dot(offset, right)) > ReachAcross(*o, right) + kOwnHalfWidth + margin) {
        continue;
      }
      const float ahead = glm::distance(at, from) + along;
      // One beside it, that does not reach past its front, is not in its way: a car nosing
      // into a junction the vehicle stands in waits for it to drive on.
      if (ahead + ReachAcross(*o, forward) < kOwnHalfLength) continue;
      if (!nearest || ahead < nearest->distance) nearest = Hazard{ahead, o};
    }
    if (nearest) break;
    from = to;
  }
  return nearest;
}

bool Autopilot::WaitedOn(const GameObject& vehicle) const {
  const Vec3 at = Flat(vehicle.transform().position());
  const Vec3 forward = Flat(vehicle.transform().forward());
  for (const auto& hazard : hazards_) {
    const GameObject* o = hazard.object.get();
    if (!Live(o)) continue;
    const auto* driver = o->GetComponent<TrafficDriver>();
    if (driver == nullptr || driver->blocker() != &vehicle) continue;
    // Backing off does nothing for a car queued behind.
    if (glm::dot(Flat(o->transform().position()) - at, forward) < -kOwnHalfLength) continue;
    return true;
  }
  return false;
}

float Autopilot::ClearBehind(const GameObject& vehicle, float lookBehind) const {
  const Vec3 at = Flat(vehicle.transform().position());
  const Vec3 back = -glm::normalize(Flat(vehicle.transform().forward()));
  const Vec3 side(back.z, 0, -back.x);
  float clear = lookBehind;
  for (const auto& hazard : hazards_) {
    const GameObject* o = hazard.object.get();
    if (!Live(o)) continue;
    const Vec3 offset = Flat(o->transform().position()) - at;
    const float along = glm::dot(offset, back);
    if (along <= 0) continue;
    if (std::abs(glm::dot(offset, side)) > ReachAcross(*o, side) + kOwnHalfWidth + kContactMargin) {
      continue;
    }
    const float gap = along - kOwnHalfLength - ReachAcross(*o, back) - kContactMargin;
    clear = std::min(clear, std::max(0.0f, gap));
  }
  return clear;
}

std::optional<float> Autopilot::GiveWay(const GameObject& vehicle) const {
  const auto* network = network_.get();
  if (network == nullptr || !network->isActiveAndEnabled()) return std::nullopt;
  const Vec3 at = Flat(vehicle.transform().position());
  const Vec3 forward = Flat(vehicle.transform().forward());
  const float box = network->roadWidth / 2;
  for (const auto& node : network->roads.nodes) {
    const Vec3 offset = Flat(node) - at;
    const float ahead = glm::dot(offset, forward);
    // Only a junction it is about to enter, not one it is already in.
    if (ahead < box + 1 || ahead > box + kJunctionLook) continue;
    if (glm::length(offset - forward * ahead) > box) continue;
    for (const auto& hazard : hazards_) {
      const GameObject* o = hazard.object.get();
      if (!Live(o) || !o->CompareTag("Traffic")) continue;
      const Vec3 fromCentre = Flat(o->transform().position() - node);
      if (glm::length(fromCentre) > box + kJunctionApproach) continue;
      // A car on its way out is no reason to wait.
      if (glm::length(fromCentre) > 2 && glm::dot(Flat(o->transform().forward()), fromCentre) > 0) {
        continue;
      }
      return ahead - box - 1.5f;
    }
  }
  return std::nullopt;
}

Autopilot::Pedals Autopilot::Steer(const engine::Vehicle& vehicle, Pedals pedals) const {
  const auto& t = vehicle.transform();
  const float v = vehicle.speed() / kKmh;
  const float lookAhead = std::clamp(3 + 0.5f * std::abs(v), 4.0f, 12.0f);
  const Vec3 aim = Flat(route_.PointAhead(lookAhead) - t.position());
  const float along = glm::dot(aim, Flat(t.forward()));
  const float side = glm::dot(aim, Flat(t.right()));
  const float alpha = std::atan2(side, along);  // + to the right
  if (std::abs(v) < 1.5f) {
    pedals.right = alpha > 0.08f;
    pedals.left = alpha < -0.08f;
    return pedals;
  }
  // Pure pursuit asks for a curvature; the yaw rate says how much it has.
  const float wanted = 2 * std::sin(alpha) / std::max(glm::length(aim), 1.0f);
  const auto* body = vehicle.gameObject().GetComponent<engine::Rigidbody>();
  const float has = body != nullptr ? body->angularVelocity().y / v : 0;
  const float error = wanted - has;
  pedals.right = error > 0.006f;
  pedals.left = error < -0.006f;
  return pedals;
}

void Autopilot::Drive(engine::Vehicle& vehicle, double now) {
  if (!sceneSurveyed_) {
    // What a driver learns of a level at a glance: its roads, its cars and cones.
    sceneSurveyed_ = true;
    network_ = world().FindObjectOfType<RoadNetwork>();
    for (const char* tag : {"Traffic", "Hurdles"}) {
      for (auto* o : world().FindGameObjectsWithTag(tag)) hazards_.push_back({o, {}});
    }
  }
  controls_ = vehicle.controls;
  GameObject& car = vehicle.gameObject();
  const auto* throttle = controls_.throttle.get();
  if (throttle == nullptr || !throttle->gameObject().activeInHierarchy()) {
    // A stop's hand-over: the controls are away until it is done.
    SetActivity("waiting at the stop");
    stuckSince_ = -1;
    reverseUntil_ = -1;
    Press({});
    return;
  }
  GameObject* target = FindTarget(car);
  if (target == nullptr) {
    route_.Reset({});
    SetActivity("looking for the next stop");
    Pedals coast;
    coast.brake = vehicle.speed() > 3;
    Press(coast);
    return;
  }
  const Vec3 at = car.transform().position();
  const bool newTarget = route_.empty() || glm::distance(Flat(route_.points().back()),
                                                         Flat(target->transform().position())) > 1;
  if (newTarget) Plan(car, *target);
  const float toZone = glm::distance(Flat(at), Flat(target->transform().position()));
  // Standing for a while it looks for a better way, but not while it waits in the zone.
  const bool routine = now >= replanAt_ && vehicle.speed() < 1 && toZone > kNearZone;
  if (route_.Update(at) > kOffRoute || routine) {
    Plan(car, *target);
    route_.Update(at);
  }
  const float kmh = vehicle.speed();
  if (now >= reverseUntil_ && letThroughUntil_ >= 0) {
    // Standing back until the car that held it up has gone on: driving straight back in would
    // close the gap it has just opened. A car still waiting for it (one turning across its
    // lane, say) gets more room while there is room behind.
    const GameObject* held = heldBy_.get();
    const bool stands =
        Live(held) && glm::distance(Flat(held->transform().position()), heldAt_) < kHeldCarMoved;
    if (stands && now < letThroughUntil_) {
      SetActivity("letting a car through");
      const bool further = WaitedOn(car) && ClearBehind(car, kRoomBehind) >= kRoomBehind;
      Pedals hold;
      hold.brake = further ? kmh > -6 : kmh > 1;
      hold.throttle = !further && kmh < -1;
      stuckSince_ = -1;
      Press(hold);
      return;
    }
    if (stands && routeNodes_.size() >= 2) {
      // It stood back and the car still stands: the way it meant to take stays shut for now,
      // so it takes another at the junction ahead, and another again if that one shuts too.
      engine::Log::Info(kLog, "held up at the junction; another way");
      avoid_.push_back({routeNodes_[0], routeNodes_[1]});
      avoidUntil_ = now + kDetourFor;
      Plan(car, *target);
      route_.Update(at);
    }
    letThroughUntil_ = -1;
  }
  SetActivity("driving to ",
              target->parent() != nullptr ? target->parent()->name() : target->name());

  const float left = route_.remaining();
  Pedals pedals;

  if (now < reverseUntil_) {
    // Backing out of a jam, straight, so it comes back the way it went; not into a car.
    if (ClearBehind(car, kRoomBehind) >= kRoomBehind) pedals.brake = kmh > -6;
    Press(pedals);
    return;
  }

  // The speed it wants: cruising, slowed for turns, for what is ahead and for the stop.
  float wanted = cruiseKmh / kKmh;
  if (auto turn = route_.NextTurn(40, 35)) {
    const float corner = cornerKmh / kKmh;
    wanted = std::min(wanted, std::sqrt(corner * corner + 2 * kPlanDecel * turn->distance));
  }
  const float approach = approachKmh / kKmh;
  wanted = std::min(wanted, std::sqrt(approach * approach + 2 * kPlanDecel * left));
  wanted = std::min(wanted, std::sqrt(2 * kPlanDecel * std::max(0.0f, left - 1)));
  const bool there = toZone < kInZone || left < 0.5f;
  if (!there) wanted = std::max(wanted, kCreep);
  const auto hazard = HazardAhead(car, 30);
  if (hazard) {
    wanted = std::min(wanted, std::sqrt(2 * kPlanDecel * std::max(0.0f, hazard->distance - kGap)));
  }
  // Give way to a car in the junction ahead, but not for ever: it may be waiting in turn.
  bool givingWay = false;
  if (auto line = GiveWay(car)) {
    if (givingWaySince_ < 0) givingWaySince_ = now;
    givingWay = now - givingWaySince_ < kGiveWayAtMost;
    if (givingWay) wanted = std::min(wanted, std::sqrt(2 * kPlanDecel * std::max(0.0f, *line)));
  } else {
    givingWaySince_ = -1;
  }

  const float wantedKmh = wanted * kKmh;
  if (wantedKmh < 0.5f) {
    // Standing: no pedal, so the brake never turns into reverse.
    pedals.brake = kmh > 3;
  } else if (kmh < wantedKmh - 2) {
    pedals.throttle = true;
  } else if (kmh > wantedKmh + 3 && kmh > 3) {
    pedals.brake = true;
  }
  pedals = Steer(vehicle, pedals);

  // Standing still while it means to go and nothing is in the way: back up and try again.
  // Held up by a car that does not move either: it may be waiting for this one at a junction,
  // or for one that waits for this one, so back off and stand back until it has gone; if it
  // still stands, it is held, and waiting a while longer is all there is to do.
  const bool standing = std::abs(kmh) < 1;
  const bool meansToGo = wanted > 2 && !hazard && !givingWay;
  if (standing && (meansToGo || hazard)) {
    if (stuckSince_ < 0) stuckSince_ = now;
    const double patience =
        hazard ? kDeadlockAfter * (1 + 2 * std::min(backOffs_, kPatienceGrowsAtMost)) : kStuckAfter;
    if (now - stuckSince_ > patience) {
      engine::Log::Info(kLog, hazard ? "held up; backing off" : "stuck; backing up");
      reverseUntil_ = now + kBackUpFor;
      stuckSince_ = -1;
      replanAt_ = now + kBackUpFor;
      if (hazard) ++backOffs_;
      // Only a car can go on; a cone stays where it is.
      heldBy_ = hazard && hazard->object->CompareTag("Traffic") ? hazard->object : nullptr;
      if (heldBy_) {
        heldAt_ = Flat(hazard->object->transform().position());
        letThroughUntil_ = reverseUntil_ + kLetThroughAtMost;
      }
    }
  } else {
    stuckSince_ = -1;
  }
  if (kmh > kMovingKmh) backOffs_ = 0;
  Press(pedals);
}

void Autopilot::Press(const Pedals& pedals) {
  // A finger only holds a control it can see.
  auto set = [](const engine::Ref<engine::DriveControl>& control, bool held) {
    auto* c = control.get();
    if (c == nullptr) return;
    const bool visible = c->gameObject().activeInHierarchy();
    c->SetPressed(held && visible);
  };
  set(controls_.throttle, pedals.throttle);
  set(controls_.brake, pedals.brake);
  set(controls_.left, pedals.left);
  set(controls_.right, pedals.right);
  set(controls_.nitro, false);
}

}  // namespace game
