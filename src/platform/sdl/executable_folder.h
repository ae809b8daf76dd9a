#pragma once
#include <filesystem>

namespace engine {

// The folder the running program's file is in; empty where the platform does not say (an
// Android app, whose libraries are found by name).
std::filesystem::path ExecutableFolder();

}  // namespace engine
