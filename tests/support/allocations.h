#pragma once
// How many times the test binary has allocated so far, to tell whether a frame allocates.
// Counted by the replaced operator new in game/guidance_arrow_test.cpp.
namespace testing_support {
long AllocationsSoFar();
}  // namespace testing_support
