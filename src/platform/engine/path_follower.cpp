#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/path.h"
#include "platform/physics.h"

namespace engine {
namespace {

// Fixed steps add up in doubles; a pause of whole steps must not lose one to rounding.
constexpr double kClockSlack = 1e-9;

float Wrap(float d, float loop) {
  float w = std::fmod(d, loop);
  if (w < 0) w += loop;
  return w >= loop ? 0.0f : w;  // fmod of a tiny negative can round up to a full lap
}

glm::dvec3 Velocity(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c, double u) {
  return (3.0 * a * u + 2.0 * b) * u + c;
}

// Length of the cubic between u0 and u1: five-point Gauss-Legendre is exact enough for the
// short slices it is asked about.
double ArcLength(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c, double u0,
                 double u1) {
  static constexpr double kNodes[] = {0.0, -0.5384693101056831, 0.5384693101056831,
                                      -0.9061798459386640, 0.9061798459386640};
  static constexpr double kWeights[] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                        0.2369268850561891, 0.2369268850561891};
  const double half = 0.5 * (u1 - u0);
  const double mid = 0.5 * (u1 + u0);
  double sum = 0;
  for (int i = 0; i < 5; ++i)
    sum += kWeights[i] * glm::length(Velocity(a, b, c, mid + half * kNodes[i]));
  return sum * half;
}

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

const std::vector<PathFollower::Span>& PathFollower::Route() const {
  // Asked every step: the bytes first, which is most of the time all it takes.
  if (built_ && builtFor_.size() == points.size() &&
      (points.empty() ||
       std::memcmp(builtFor_.data(), points.data(), points.size() * sizeof(Vec3)) == 0)) {
    return spans_;
  }
  if (built_ && builtFor_ == points) return spans_;
  built_ = true;
  ++generation_;
  builtFor_ = points;
  spans_.clear();
  length_ = 0;

  // A point repeated straight after itself is no corner: the curve would stall on it.
  std::vector<glm::dvec3> pts;
  for (const Vec3& p : points) {
    if (!Finite(p)) return spans_;
    if (pts.empty() || glm::length(glm::dvec3(p) - pts.back()) > 1e-6) pts.emplace_back(p);
  }
  while (pts.size() > 1 && glm::length(pts.back() - pts.front()) <= 1e-6) pts.pop_back();
  const size_t n = pts.size();
  if (n < 2) return spans_;

  spans_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const glm::dvec3& p0 = pts[(i + n - 1) % n];
    const glm::dvec3& p1 = pts[i];
    const glm::dvec3& p2 = pts[(i + 1) % n];
    const glm::dvec3& p3 = pts[(i + 2) % n];
    // Centripetal knots: steps of the square root of each chord keep tight corners from
    // looping or overshooting.
    const double t0 = std::sqrt(glm::length(p1 - p0));
    const double t1 = std::sqrt(glm::length(p2 - p1));
    const double t2 = std::sqrt(glm::length(p3 - p2));
    const glm::dvec3 m1 = ((p1 - p0) / t0 - (p2 - p0) / (t0 + t1) + (p2 - p1) / t1) * t1;
    const glm::dvec3 m2 = ((p2 - p1) / t1 - (p3 - p1) / (t1 + t2) + (p3 - p2) / t2) * t1;

    Span& s = spans_[i];
    s.d = p1;
    s.c = m1;
    s.b = 3.0 * (p2 - p1) - 2.0 * m1 - m2;
    s.a = 2.0 * (p1 - p2) + m1 + m2;
    s.start = length_;
    s.arc[0] = 0;
    for (int k = 0; k < kSlices; ++k) {
      s.arc[k + 1] = s.arc[k] + ArcLength(s.a, s.b, s.c, static_cast<double>(k) / kSlices,
                                          static_cast<double>(k + 1) / kSlices);
    }
    length_ += s.arc[kSlices];
  }
  if (!std::isfinite(length_) || length_ <= 0) {
    spans_.clear();
    length_ = 0;
  }
  return spans_;
}

float PathFollower::length() const {
  Route();
  return static_cast<float>(length_);
}

void PathFollower::Pause(float pauseTime) {
  paused_ = true;
  timedPause_ = pauseTime > 0;  // NaN and negatives hold like 0
  resumeAt_ = timedPause_ ? FixedClock() + pauseTime : 0;
}

void PathFollower::Resume() {
  paused_ = false;
  timedPause_ = false;
}

bool PathFollower::isPaused() const {
  if (!paused_) return false;
  return !timedPause_ || FixedClock() + kClockSlack < resumeAt_;
}

void PathFollower::SetDistance(float d) {
  const std::vector<Span>& spans = Route();
  const auto loop = static_cast<float>(length_);
  if (loop <= 0 || !std::isfinite(d)) return;
  distance_ = Wrap(d, loop);
  Place(spans, true);
}

// Onto the route before the first step, so it never drives from wherever it was built.
void PathFollower::Start() {
  SetDistance(distance_);
}

void PathFollower::FixedUpdate() {
  if (paused_) {
    // This step began where the clock stood before it; a pause ending there lets it move.
    const double stepStart = FixedClock() - world().time().fixedDeltaTime;
    if (!timedPause_ || stepStart + kClockSlack < resumeAt_) return;
    Resume();
  }
  // The route is checked against its points once a step.
  const std::vector<Span>& spans = Route();
  const auto loop = static_cast<float>(length_);
  if (loop <= 0) return;
  distance_ = Wrap(distance_ + speed * static_cast<float>(world().deltaTime()), loop);
  Place(spans, false);
}

double PathFollower::FixedClock() const {
  const TimeState& t = world().time();
  return static_cast<double>(t.fixedStepCount) * t.fixedDeltaTime;
}

size_t PathFollower::SpanAt(const std::vector<Span>& spans, double along) const {
  // The last span whose start is not past `along` (the first when all are), as a binary
  // search would find it; walked from the last one, which is almost always it or the next.
  const size_t n = spans.size();
  size_t i = std::min(lastSpan_, n - 1);
  while (i + 1 < n && !(along < spans[i + 1].start)) ++i;
  while (i > 0 && along < spans[i].start) --i;
  return i;
}

double PathFollower::SolveU(const Span& s, double local) {
  // Which slice, then the u within it whose arc length matches: Newton, kept in the slice.
  // The slice is walked from the last one, as the span is.
  ptrdiff_t slice = std::clamp<ptrdiff_t>(lastSlice_, 0, kSlices - 1);
  while (slice + 1 < kSlices && !(local < s.arc[static_cast<size_t>(slice) + 1])) ++slice;
  while (slice > 0 && local < s.arc[static_cast<size_t>(slice)]) --slice;
  lastSlice_ = slice;
  const auto k = static_cast<size_t>(slice);
  double lo = static_cast<double>(slice) / kSlices;
  double hi = static_cast<double>(slice + 1) / kSlices;
  const double sliceLength = s.arc[k + 1] - s.arc[k];
  const double base = lo;
  double u = sliceLength > 0 ? lo + (hi - lo) * (local - s.arc[k]) / sliceLength : lo;
  for (int i = 0; i < 8; ++i) {
    const double miss = s.arc[k] + ArcLength(s.a, s.b, s.c, base, u) - local;
    if (std::abs(miss) < 1e-9) break;
    (miss > 0 ? hi : lo) = u;
    const double rate = glm::length(Velocity(s.a, s.b, s.c, u));
    const double stepped = rate > 1e-12 ? u - miss / rate : lo;
    u = stepped > lo && stepped < hi ? stepped : 0.5 * (lo + hi);
  }
  return u;
}

void PathFollower::Place(const std::vector<Span>& spans, bool jump) {
  if (spans.empty()) return;
  const double along = distance_;
  double u = lastU_;
  // Standing still, or placed again where it stands: the same point as last time.
  const bool same =
      along == lastAlong_ && generation_ == lastGeneration_ && lastSpan_ < spans.size();
  if (!same) {
    const size_t index = SpanAt(spans, along);
    if (index != lastSpan_ || generation_ != lastGeneration_) lastSlice_ = 0;
    lastSpan_ = index;
    // The last span takes what rounding leaves past the end of the loop.
    const Span& s = spans[index];
    const double local = std::clamp(along - s.start, 0.0, s.arc[kSlices]);
    u = SolveU(s, local);
    lastAlong_ = along;
    lastU_ = u;
    lastGeneration_ = generation_;
  }
  const Span& s = spans[lastSpan_];

  const Vec3 at((s.a * u + s.b) * u * u + s.c * u + s.d);
  glm::dvec3 tangent = Velocity(s.a, s.b, s.c, u);
  const double rate = glm::length(tangent);
  std::optional<Quat> facing;
  if (rate > 1e-9) {
    Vec3 heading(tangent / rate);
    if (speed < 0) heading = -heading;  // backing round the loop still faces the way it goes
    // Straight up or down has no heading with +y up, nor has a stop at a turnaround: keep
    // the last one.
    if (heading == lastHeading_) {
      facing = lastFacing_;  // a straight run: the same heading step after step
    } else if (std::abs(heading.x) + std::abs(heading.z) >= 1e-6f) {
      facing = glm::quatLookAtLH(heading, Vec3(0, 1, 0));
      lastHeading_ = heading;
      lastFacing_ = *facing;
    }
  }

  // A kinematic body moves through physics, so what it drives into is pushed and triggers
  // hear it arrive; a jump is a placement and goes straight to the transform.
  Rigidbody* body = body_.Get(gameObject());
  if (!jump && body != nullptr && body->isKinematic && body->isActiveAndEnabled()) {
    body->MovePosition(at);
    if (facing) body->MoveRotation(*facing);
    return;
  }
  transform().SetPosition(at);
  if (facing) transform().SetRotation(*facing);
}

}  // namespace engine
