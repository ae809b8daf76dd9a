#pragma once
// Reading a sound file whole, for the clip library (which measures it, and decodes a short one
// for the device to take) and for a device that is given a clip it has not seen.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace engine {

struct ClipFileInfo {
  int sampleRate = 0;
  int channels = 0;
  size_t frames = 0;  // what really decodes, whatever the header says
};

// Decodes the whole file, into interleaved 16-bit `samples` unless that is null or the file
// plays longer than `keepSeconds` (then `samples` is left empty); an error message says why it
// could not.
std::string ReadClipFile(const std::filesystem::path& file, ClipFileInfo& info,
                         std::vector<int16_t>* samples,
                         double keepSeconds = std::numeric_limits<double>::infinity());

}  // namespace engine
