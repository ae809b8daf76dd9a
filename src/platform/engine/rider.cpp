#include "platform/rider.h"

#include "platform/physics.h"

namespace engine {

void Rider::Update() {
  if (crashed_) return;
  const GameObject* from = probe ? probe.get() : &gameObject();
  Vec3 origin = from->transform().position();
  const Vec3 ahead = transform().forward();
  float reach = kLookAhead;
  // The vehicle's own colliders can sit in front of the probe and hide what is beyond
  // them: look past each one for the rest of the way.
  constexpr float kPastOwn = 1e-3f;
  for (int tries = 0; tries < 8 && reach > 0; ++tries) {
    const auto hit = Physics::Raycast(world(), origin, ahead, reach);
    if (!hit || hit->collider == nullptr) return;
    if (!IsPartOfVehicle(hit->collider->gameObject())) {
      if (CurrentSpeed() > crashSpeed) Crash();
      return;
    }
    origin = hit->point + ahead * kPastOwn;
    reach -= hit->distance + kPastOwn;
  }
}

float Rider::CurrentSpeed() const {
  if (speed) return speed();
  const Rigidbody* body = gameObject().GetComponent<Rigidbody>();
  return body != nullptr ? glm::length(body->velocity()) * 3.6f : 0.0f;
}

// Anything under the vehicle, the rider figure too until it is thrown off.
bool Rider::IsPartOfVehicle(const GameObject& object) const {
  for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
    if (o == &gameObject()) return true;
  }
  return false;
}

void Rider::Crash() {
  crashed_ = true;  // first, so whatever onCrash does cannot crash it again
  if (crashSound) {
    // A source of its own: the vehicle's other sounds keep theirs.
    auto& source = gameObject().AddComponent<AudioSource>();
    source.clip = crashSound;
    source.Play();
  }
  if (GameObject* figure = riderFigure.get()) ThrowOff(*figure);
  if (onCrash) onCrash();
}

void Rider::ThrowOff(GameObject& figure) {
  Transform& t = figure.transform();
  const Vec3 at = t.position();
  const Quat facing = t.rotation();
  // Scale carries over axis by axis; near enough for a figure that is about to tumble.
  Vec3 scale = t.localScale;
  for (const GameObject* p = figure.parent(); p != nullptr; p = p->parent()) {
    scale *= Vec3(p->transform().localScale);
  }
  figure.SetParent(nullptr);
  t.localPosition = at;
  t.localRotation = facing;
  t.localScale = scale;

  if (figure.GetComponent<Collider>() == nullptr) figure.AddComponent<BoxCollider>();
  Rigidbody* body = figure.GetComponent<Rigidbody>();
  if (body == nullptr) body = &figure.AddComponent<Rigidbody>();
  body->isKinematic = false;
  // It leaves the seat at the vehicle's speed, so it flies on rather than dropping in place.
  if (const Rigidbody* vehicle = gameObject().GetComponent<Rigidbody>()) {
    body->SetVelocity(vehicle->velocity());
  }
}

}  // namespace engine
