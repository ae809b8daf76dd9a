/*
 * Builds paths under one data folder, moves whole files in and out of them, and reports a failed
 * file operation by its return value and an error text. Paths are put together from DataFolder on
 * each call, so SetDataFolder affects only those asked for afterwards. An icon goes from
 * GetImagePath through LoadPNG, which reads and decodes it, to SpriteFromTex2d, which checks its
 * pixel count. ResolveAddress touches no file: it works on text alone, with the two helpers for
 * schemes and dot segments.
 */
#include "promo/self_cross_promo_utils.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/engine.h"

namespace game {
namespace {

constexpr std::string_view kLog = "SelfCrossPromo";

// A lookup that fails reads as "not there", since the error_code overload does not throw for it.
bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// "scheme:" at the start, before any '/', '?' or '#'.
bool HasScheme(std::string_view reference) {
  const size_t colon = reference.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(reference[0]))) return false;
  // This loop is what rejects "icons/a:b.png": the colon is at 7, but the '/' at 5 comes first and
  // no scheme may hold one.
  for (size_t i = 1; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(reference[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// "." and ".." taken out of a path that starts with '/'.
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  size_t start = 1;
  bool trailingSlash = false;
  // The `<=` lets in the empty segment after a final slash: for "/a/" the last round starts at 3,
  // the size, and keeps "", which puts the slash back.
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, slash - start);
    const bool last = slash == path.size();
    if (segment == "..") {
      // With nothing left to drop, ".." stays at the root: "/../a" gives "/a".
      if (!kept.empty()) kept.pop_back();
      // A path that ends in ".." names a folder, so "/a/b/.." becomes "/a/" and not "/a".
      trailingSlash = last;
    } else if (segment == ".") {
      trailingSlash = last;
    } else {
      kept.push_back(segment);
      trailingSlash = false;
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& segment : kept) {
    out += '/';
    out += segment;
  }
  if (trailingSlash || out.empty()) out += '/';
  return out;
}

}  // namespace

void SelfCrossPromoUtils::SetDataFolder(std::filesystem::path folder) {
  dataFolder_ = std::move(folder);
}

std::filesystem::path SelfCrossPromoUtils::DataFolder() {
  return dataFolder_ ? *dataFolder_ : engine::DefaultDataFolder();
}

std::filesystem::path SelfCrossPromoUtils::GetSettingsFilePath() {
  return DataFolder() / MORE_APPS_FILENAME;
}

// Tells presence only; whether the text parses comes out when it is loaded.
bool SelfCrossPromoUtils::ConfigFileExists() {
  return Exists(GetSettingsFilePath());
}

// The index is the only tie between an icon file and its game, so a list in another order makes
// the files on disk wrong.
std::filesystem::path SelfCrossPromoUtils::GetImagePath(int index) {
  return DataFolder() / ("SelfCrossPromo_" + std::to_string(index) + ".png");
}

std::shared_ptr<engine::DecodedImage> SelfCrossPromoUtils::LoadPNG(
    const std::filesystem::path& filePath, std::string& error) {
  if (!Exists(filePath)) {
    error = "no file";
    return nullptr;
  }
  const auto bytes = ReadAll(filePath, error);
  if (!bytes) return nullptr;
  auto image = engine::DecodePng(*bytes, error);
  if (!image) return nullptr;
  return std::make_shared<engine::DecodedImage>(std::move(*image));
}

Sprite SelfCrossPromoUtils::SpriteFromTex2d(std::shared_ptr<engine::DecodedImage> tex) {
  if (!tex) {
    engine::Log::Error(kLog, "no texture to make a sprite of");
    return nullptr;
  }
  // Widened before multiplying, so that large sides do not overflow int. A negative side would
  // wrap here, which is why the signs are tested before the count is used. A 2 x 3 picture needs
  // 24 bytes.
  const size_t pixels = static_cast<size_t>(tex->width) * static_cast<size_t>(tex->height);
  if (tex->width <= 0 || tex->height <= 0 || tex->rgba.size() != pixels * 4) {
    engine::Log::Error(kLog, "a texture of " + std::to_string(tex->width) + " x " +
                                 std::to_string(tex->height) + " with " +
                                 std::to_string(tex->rgba.size()) + " bytes of pixels");
    return nullptr;
  }
  return tex;
}

Sprite SelfCrossPromoUtils::GetSprite(int index) {
  const auto path = GetImagePath(index);
  std::string error;
  auto tex = LoadPNG(path, error);
  if (!tex) {
    // LoadPNG logs nothing itself, so its reason is logged here; SpriteFromTex2d logs its own.
    engine::Log::Error(kLog, "no icon from " + path.filename().string() + ": " + error);
    return nullptr;
  }
  return SpriteFromTex2d(std::move(tex));
}

std::optional<std::string> SelfCrossPromoUtils::ReadAll(const std::filesystem::path& path,
                                                        std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.filename().string();
    return std::nullopt;
  }
  std::ostringstream bytes;
  // An empty file gives an empty string, not nullopt: copying no characters marks only `bytes` as
  // failed, and that is not tested.
  bytes << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + path.filename().string();
    return std::nullopt;
  }
  return std::move(bytes).str();
}

bool SelfCrossPromoUtils::WriteAll(const std::filesystem::path& path, std::string_view bytes,
                                   std::string& error) {
  std::filesystem::path part = path;
  part += ".part";
  std::error_code ec;
  // A failure here is not tested, because opening the part file then fails and is reported below.
  std::filesystem::create_directories(path.parent_path(), ec);
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, so that an error in the last flush is seen too, and before the
    // rename.
    out.close();
    if (!out) {
      error = "cannot write " + part.filename().string();
      std::filesystem::remove(part, ec);
      return false;
    }
  }
  std::filesystem::rename(part, path, ec);
  if (ec) {
    // The message is taken first, as the remove below overwrites `ec`.
    error = "cannot replace " + path.filename().string() + ": " + ec.message();
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

std::filesystem::path SelfCrossPromoUtils::MoveAside(const std::filesystem::path& path,
                                                     std::string& error) {
  std::filesystem::path aside = path;
  aside += ".bad";
  for (int n = 2; Exists(aside); ++n) {
    // Rebuilt from `path` each round; adding to the last try would give ".bad.bad-2".
    aside = path;
    aside += ".bad-" + std::to_string(n);
  }
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    error = ec.message();
    return {};
  }
  return aside;
}

std::string SelfCrossPromoUtils::ResolveAddress(std::string_view base, std::string_view reference) {
  if (HasScheme(reference) || !HasScheme(base)) return std::string(reference);
  // The base's query goes first, or a '/' inside it could be taken for the end of the folder.
  base = base.substr(0, base.find_first_of("?#"));
  const size_t schemeEnd = base.find(':') + 1;
  if (reference.starts_with("//"))
    return std::string(base.substr(0, schemeEnd)) + std::string(reference);
  size_t pathStart = schemeEnd;
  if (base.substr(pathStart).starts_with("//")) {
    pathStart = std::min(base.find('/', pathStart + 2), base.size());
  }
  const std::string_view origin = base.substr(0, pathStart);
  const std::string_view basePath = base.substr(pathStart);
  // The query and fragment are kept apart, so that dots in them are not folded as path segments.
  const size_t tailAt = std::min(reference.find_first_of("?#"), reference.size());
  const std::string_view refPath = reference.substr(0, tailAt);
  const std::string_view tail = reference.substr(tailAt);
  if (refPath.empty()) {
    return std::string(origin) + (basePath.empty() ? "/" : std::string(basePath)) +
           std::string(tail);
  }
  std::string merged;
  if (refPath.front() == '/') {
    merged = refPath;
  } else {
    const size_t slash = basePath.rfind('/');
    // An empty base path becomes "/", since RemoveDotSegments skips the first character as a
    // slash.
    merged = slash == std::string_view::npos ? "/" : std::string(basePath.substr(0, slash + 1));
    merged += refPath;
  }
  return std::string(origin) + RemoveDotSegments(merged) + std::string(tail);
}

}  // namespace game
