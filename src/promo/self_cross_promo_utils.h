#pragma once
// The cross-promotion's files in the data folder: the descriptor last accepted and the icon of
// each listed game, by its index; and icons turned into pictures for the window.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"

namespace game {

// An icon as the window's image shows it.
using Sprite = std::shared_ptr<const engine::DecodedImage>;

class SelfCrossPromoUtils {
 public:
  static constexpr const char* MORE_APPS_FILENAME = "Vireo_SelfCrossPromo.json";

  // The folder the files live in: the one given, else the platform's data folder.
  static void SetDataFolder(std::filesystem::path folder);
  static std::filesystem::path DataFolder();

  static std::filesystem::path GetSettingsFilePath();
  static bool ConfigFileExists();
  static std::filesystem::path GetImagePath(int index);

  // The PNG in the file, decoded within the limits of outside pictures; null with the reason in
  // `error` when there is no file or it does not decode.
  static std::shared_ptr<engine::DecodedImage> LoadPNG(const std::filesystem::path& filePath,
                                                       std::string& error);
  // A sprite of the whole texture; null, with one error-log line, when there is no texture or
  // its pixels do not fill its size.
  static Sprite SpriteFromTex2d(std::shared_ptr<engine::DecodedImage> tex);
  // The sprite of the cached icon of app `index`; null, with one error-log line, when the file
  // is missing or is no picture the game can show.
  static Sprite GetSprite(int index);

  // --- whole files
  static std::optional<std::string> ReadAll(const std::filesystem::path& path, std::string& error);
  // Writes beside `path` and renames over it, so that a crash mid-write leaves the old file
  // whole, never half a new one.
  static bool WriteAll(const std::filesystem::path& path, std::string_view bytes,
                       std::string& error);
  // Renames the file to a free name next to it (NAME.bad, NAME.bad-2, ...): the new name, or
  // empty with `error` set.
  static std::filesystem::path MoveAside(const std::filesystem::path& path, std::string& error);

  // `reference` resolved against `base`, the address of the document that holds it, as a link
  // in a web page is: an absolute address stays as it is, "icons/a.png" in
  // http://h/promo/descriptor.json is http://h/promo/icons/a.png.
  static std::string ResolveAddress(std::string_view base, std::string_view reference);

 private:
  static inline std::optional<std::filesystem::path> dataFolder_;
};

}  // namespace game
