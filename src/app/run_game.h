#pragma once
// Runs the game from a command line; returns the process exit code.
#include <ostream>
#include <string>
#include <vector>

namespace app {

int RunGame(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
