#pragma once
// Objects that drive themselves around a loop: traffic and pedestrians on fixed routes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"

namespace engine {

class Rigidbody;

// Moves its object along a closed, smooth route through `points` (world space, last joins
// first) at `speed`, facing the way it goes. The route is a centripetal Catmull-Rom curve, so
// it rounds corners without overshooting and keeps straight runs of points straight. Moves in
// fixed steps, so disabling it holds the object. With fewer than two points, or all of them in
// one place, it leaves the object alone. An object with a kinematic body is moved through the
// body, so it pushes what it drives into.
class PathFollower final : public Component {
 public:
  std::vector<Vec3> points;
  float speed = 8;  // metres per second

  // 0 holds until Resume; more than 0 resumes by itself after that many seconds of game time
  // (the clock keeps running while the component is disabled).
  void Pause(float pauseTime);
  void Resume();
  bool isPaused() const;

  // How far along the route from the first point, in metres; back to 0 at each lap.
  float distance() const { return distance_; }
  // Any distance, negative or past a lap, wraps onto the route; the object is placed at once.
  void SetDistance(float d);
  // Length of the whole loop; 0 when there is no route to follow.
  float length() const;

 protected:
  void Start() override;
  void FixedUpdate() override;

 private:
  static constexpr int kSlices = 16;  // arc-length samples per span

  // One piece of the curve between two neighbouring points, as a cubic in u = 0..1.
  struct Span {
    glm::dvec3 a{0.0}, b{0.0}, c{0.0}, d{0.0};  // a u^3 + b u^2 + c u + d
    double start = 0;                           // route distance where it begins
    std::array<double, kSlices + 1> arc{};      // length from u = 0 to u = i / kSlices
  };

  const std::vector<Span>& Route() const;
  void Place(const std::vector<Span>& spans, bool jump);
  // The span holding `along` and the u within it whose arc length matches.
  size_t SpanAt(const std::vector<Span>& spans, double along) const;
  double SolveU(const Span& s, double local);
  double FixedClock() const;

  SiblingComponent<Rigidbody> body_;
  float distance_ = 0;
  bool paused_ = false;
  bool timedPause_ = false;
  double resumeAt_ = 0;  // on the fixed-step clock

  // Built from the points they were made for; remade whenever those change.
  mutable std::vector<Vec3> builtFor_;
  mutable std::vector<Span> spans_;
  mutable double length_ = 0;
  mutable bool built_ = false;
  mutable uint64_t generation_ = 0;  // goes up each time the spans are made

  // Where the last placement landed. The next step is a few metres on, so the search for its
  // span and slice starts here; a car standing still asks for the same point again.
  size_t lastSpan_ = 0;
  ptrdiff_t lastSlice_ = 0;
  double lastAlong_ = -1;
  double lastU_ = 0;
  uint64_t lastGeneration_ = 0;
  Vec3 lastHeading_{0.0f};  // no heading ever faces this way
  Quat lastFacing_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace engine
