#pragma once
// Reading a sound file whole, for the clip library (which only measures it) and for the device
// (which decodes it the first time it plays it).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

struct ClipFileInfo {
  int sampleRate = 0;
  int channels = 0;
  size_t frames = 0;  // what really decodes, whatever the header says
};

// Decodes the whole file, into interleaved 16-bit `samples` unless that is null; an error
// message says why it could not.
std::string ReadClipFile(const std::filesystem::path& file, ClipFileInfo& info,
                         std::vector<int16_t>* samples);

}  // namespace engine
