/*
 * Loads the cached list or downloads one, then fetches icons, picks a game and wires the buttons
 * to it. A download runs from checkForUpdates through DownloadJsonDescriptor and
 * updateMoreAppsPage to updateUI, and each of these sequences waits for the one it starts. They
 * share _currentDesc, which updateUI and downloadImage index while icons arrive, so it must not
 * change during a build. For that reason a build from the cache asks for the download only at its
 * end.
 */
#include "promo/self_cross_promotion_handler.h"

#include <system_error>
#include <utility>

#include "platform/app.h"
#include "platform/settings.h"
#include "promo/coroutine_with_data.h"
#include "promo/item_container.h"
#include "promo/self_cross_promo_utils.h"

namespace game {
namespace {

constexpr std::string_view kLog = "SelfCrossPromo";

using Utils = SelfCrossPromoUtils;

void Info(std::string_view message) {
  engine::Log::Info(kLog, message);
}

void Error(std::string_view message) {
  engine::Log::Error(kLog, message);
}

// A member as text: absent reads as empty, anything but a string is no app entry.
std::optional<std::string> TextOf(const engine::JsonValue& node, std::string_view key) {
  const engine::JsonValue value = node.Get(key);
  if (value.isNull()) return std::string();
  // A missing "Id" therefore passes parseItem as empty text, while a number there rejects the
  // entry and, through parseResponse, the whole list.
  return value.AsString();
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

std::optional<AppItem> SelfCrossPromotionHandler::parseItem(const engine::JsonValue& node) {
  if (!node.isObject()) return std::nullopt;
  auto title = TextOf(node, "AppTitle");
  auto icon = TextOf(node, "IconUrl");
  auto appId = TextOf(node, "Id");
  if (!title || !icon || !appId) return std::nullopt;
  AppItem item;
  item.AppTitle = std::move(*title);
  item.IconUrl = std::move(*icon);
  item.Id = std::move(*appId);
  return item;
}

// All or nothing: one bad entry refuses the list, so AppsCount and Items.size() agree in what is
// returned. updateUI and downloadImage rely on that when they index Items by a number below
// AppsCount.
std::optional<CrossPromoDescriptor> SelfCrossPromotionHandler::parseResponse(
    std::string_view json) {
  auto fail = [] {
    Error("Json parse error");
    return std::nullopt;
  };
  CrossPromoDescriptor desc;
  std::string error;
  const auto document = engine::JsonValue::Parse(json, error);
  if (!document || !document->isObject()) return fail();
  const auto version = document->Get(KEY_VERSION).AsInt();
  // Without a version updateMoreAppsPage could not tell whether the list is newer.
  if (!version) return fail();
  desc.Version = *version;
  // Only the other platform's list, or none: nothing to show here.
  const engine::JsonValue list = document->Get(std::string(KEY_APPLIST) + KEY_ANDROID);
  if (!list.isNull() && !list.isArray()) return fail();
  desc.AppsCount = static_cast<int>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    auto item = parseItem(list.At(i));
    if (!item) return fail();
    desc.Items.push_back(std::move(*item));
  }
  return desc;
}

// Either failure, reading or parsing, leaves _currentDesc empty, and Start takes that as an
// unreadable cache.
void SelfCrossPromotionHandler::loadConfig() {
  std::string error;
  const auto path = Utils::GetSettingsFilePath();
  const auto text = Utils::ReadAll(path, error);
  if (!text) {
    Error(error);
    _currentDesc.reset();
    return;
  }
  _currentDesc = parseResponse(*text);
}

void SelfCrossPromotionHandler::Start() {
  // Comes before the cache is looked at, so a list already on disk is not shown either.
  if (configFileUrl.empty()) return;
  if (Utils::DataFolder().empty()) {
    Info("no data folder: no window");
    return;
  }
  if (Utils::ConfigFileExists()) {
    loadConfig();
    if (_currentDesc) {
      // The cached list goes up without waiting for the network; updateUI starts the update check
      // when it is done.
      StartSequence("updateUI", updateUI(false));
    } else {
      // Kept, it would stop every download and every window for good: set it aside for
      // whoever wants to look at it, and start again as on a first start.
      std::string error;
      const auto path = Utils::GetSettingsFilePath();
      const auto aside = Utils::MoveAside(path, error);
      if (aside.empty()) {
        Error("cannot move the unreadable " + path.filename().string() + " aside: " + error);
      } else {
        Error("moved the unreadable " + path.filename().string() + " aside to " +
              aside.filename().string());
        // Set before the download starts, because updateMoreAppsPage reads it to decide whether
        // old icons may stay.
        cacheSetAside_ = true;
        checkForUpdates();
      }
    }
  } else {
    checkForUpdates();
  }
  if (logOn) Info("data path: " + Utils::GetSettingsFilePath().string());
}

void SelfCrossPromotionHandler::checkForUpdates() {
  // However often the menu is loaded: a list that failed to come waits for the next start.
  if (_updatesChecked) return;
  // Static, so it holds for other handlers in the process too. It is set before the sequence
  // starts, so that the updateUI at the end of that chain does not ask again.
  _updatesChecked = true;
  StartSequence("DownloadJsonDescriptor", DownloadJsonDescriptor());
}

engine::Sequence SelfCrossPromotionHandler::DownloadJsonDescriptor() {
  const engine::WebRequest request =
      engine::WebGet(world(), configFileUrl, engine::WebBudget::Document, nullptr, this);
  // Awaiters are named: GCC 12 destroys a temporary one that holds a capture twice.
  auto arrived = engine::WaitUntil([request] { return request.done(); });
  co_await arrived;
  const engine::WebResult& result = request.result();
  if (!result.ok()) {
    Error("WWW error: " + result.error);
    co_return;
  }
  if (logOn) Info("Descriptor downloaded");
  const engine::SequenceHandle apply =
      StartSequence("updateMoreAppsPage", updateMoreAppsPage(result.body));
  co_await apply;
}

// The text is taken by value, so the sequence owns it across suspensions. It is written to disk
// just as it arrived, not rebuilt from the parsed list.
engine::Sequence SelfCrossPromotionHandler::updateMoreAppsPage(std::string responseJson) {
  auto desc = parseResponse(responseJson);
  if (!desc) {
    Error("Error parsing downloaded descriptor file");
    co_return;
  }
  bool forceReplace = false;
  // Both are needed: if the file has gone while a list is still in memory, the download is
  // accepted whatever its version.
  const bool cached = Utils::ConfigFileExists() && _currentDesc.has_value();
  // An equal version is refused: with 4 cached, 4 is dropped and 5 is taken.
  if (cached && desc->Version <= _currentDesc->Version) {
    if (logOn) Info("Downloaded version is not new.");
    co_return;
  }
  if (!cached && logOn) Info("First time file load");
  std::string error;
  // The file is written before icons or _currentDesc change, so a failed write leaves the old list
  // and its icons in use.
  if (!Utils::WriteAll(Utils::GetSettingsFilePath(), responseJson, error)) {
    Error(error);
    co_return;
  }
  if (cached) {
    // Icons past the end of the new list: going from 5 apps to 3 removes those of 3 and 4. This
    // needs the old count, so it runs before _currentDesc is replaced.
    for (int i = desc->AppsCount; i < _currentDesc->AppsCount; ++i) {
      const auto icon = Utils::GetImagePath(i);
      std::error_code ec;
      if (Exists(icon)) std::filesystem::remove(icon, ec);
    }
    // Index 0 may now be another game, so an icon file being there no longer proves it is the
    // right one.
    forceReplace = true;
  } else {
    // Icons left beside a cache that was set aside may be of any list.
    forceReplace = cacheSetAside_;
  }
  _currentDesc = std::move(desc);
  const engine::SequenceHandle build = StartSequence("updateUI", updateUI(forceReplace));
  co_await build;
}

engine::Sequence SelfCrossPromotionHandler::updateUI(bool forceReplace) {
  if (!_currentDesc) {
    Error("desciptor is NULL");
    co_return;
  }
  for (int i = 0; i < _currentDesc->AppsCount; ++i) {
    if (!forceReplace && Exists(Utils::GetImagePath(i))) continue;
    // `download` must live until the wait is over, because its follower sequence writes the result
    // into it. Waiting inside the loop also fetches the icons one at a time.
    CoroutineWithData<bool> download(*this, downloadImage(i), "downloadImage");
    co_await download.coroutine();
    // Covers both false and no value at all. The build goes on, and a game without an icon can
    // still be picked.
    if (download.result() != true) Error("Failded to load image");
  }

  const auto& items = _currentDesc->Items;
  if (items.empty()) {
    Info("no games in the list: no window");
    windowReady_ = false;
    CloseWindow();
  } else {
    ItemContainer container;
    randomNumberofApps = engine::Random::Range(0, static_cast<int>(items.size()));
    const AppItem& chosen = items[static_cast<size_t>(randomNumberofApps)];
    id = chosen.Id;
    if (auto* image = PromoImage.get()) {
      // The list may hold the running game itself. Its picture is then switched off, while title,
      // buttons and windowReady_ are set as usual.
      if (id == engine::ApplicationId(world())) {
        image->SetEnabled(false);
        image->picture = nullptr;
      } else {
        // An earlier build may have switched the image off.
        image->SetEnabled(true);
        image->picture = Utils::GetSprite(randomNumberofApps);
        container.sprite = image->picture;
      }
    }
    if (auto* title = PromoTitle.get()) title->SetText(chosen.AppTitle);
    container.btnAction = getBtnAction(id);
    // Each build replaces what the buttons did: one press opens one page.
    for (auto* button : {PlayBtn.get(), OkBtn.get()}) {
      if (button == nullptr) continue;
      button->RemoveAllListeners();
      button->AddListener(getBtnAction(id));
    }
    windowReady_ = true;
  }

  // Passes only for a build from the cache before the check has been made; after a first download
  // forceReplace can be false too, but _updatesChecked is already true. It stays last, as a new
  // list would replace _currentDesc under the loop above.
  if (!forceReplace && !_updatesChecked) checkForUpdates();
}

// Each path yields one bool before it ends, which CoroutineWithData hands to updateUI as the
// result. `index` must be below the size of Items.
engine::Sequence SelfCrossPromotionHandler::downloadImage(int index) {
  // Worked out before the wait, so nothing is read from _currentDesc afterwards. A relative icon
  // address is taken from the place of the descriptor.
  const std::string address =
      Utils::ResolveAddress(configFileUrl, _currentDesc->Items[static_cast<size_t>(index)].IconUrl);
  const engine::WebRequest request =
      engine::WebGet(world(), address, engine::WebBudget::Image, nullptr, this);
  auto arrived = engine::WaitUntil([request] { return request.done(); });
  co_await arrived;
  const engine::WebResult& result = request.result();
  if (!result.ok()) {
    Error("WWW error: " + result.error);
    co_yield false;
    co_return;
  }
  std::string error;
  if (!Utils::WriteAll(Utils::GetImagePath(index), result.body, error)) {
    Error(error);
    co_yield false;
    co_return;
  }
  co_yield true;
}

// Holds a Ref and not `this`, so a press does nothing once the handler is gone. The address is
// fixed here, and a later change of `id` does not alter it.
std::function<void()> SelfCrossPromotionHandler::getBtnAction(const std::string& appId) {
  engine::Ref<SelfCrossPromotionHandler> self(this);
  std::string address = kStoreDetailsPage + engine::QueryValue(appId);
  return [self, address = std::move(address)] {
    if (auto* handler = self.get()) engine::OpenAddress(handler->world(), address);
  };
}

// True means a game is picked, even when `window` is unset and nothing is switched on.
bool SelfCrossPromotionHandler::ShowWindow() {
  if (!windowReady_) return false;
  if (auto* w = window.get()) w->SetActive(true);
  return true;
}

// Leaves windowReady_ as it is, so ShowWindow can bring the same pick back.
void SelfCrossPromotionHandler::CloseWindow() {
  if (auto* w = window.get()) w->SetActive(false);
}

}  // namespace game
