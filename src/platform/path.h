#pragma once
// Objects that drive themselves around a loop: traffic and pedestrians on fixed routes.
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"

namespace engine {

// Moves its object along a closed route through `points` (world space, last joins first) at
// `speed`, facing the way it goes. Moves in fixed steps, so disabling it holds the object.
// With fewer than two points, or all of them in one place, it leaves the object alone.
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
  void Place();
  double FixedClock() const;

  float distance_ = 0;
  bool paused_ = false;
  bool timedPause_ = false;
  double resumeAt_ = 0;  // on the fixed-step clock
};

}  // namespace engine
