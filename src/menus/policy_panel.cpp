/*
 * Reads the policy text once, breaks it into lines and shows as many as there are labels. Open
 * loads on first use, and Wrap splits the text into paragraphs and hands each to WrapParagraph.
 * Every movement, by arrow, key or opening, ends in ScrollTo, which alone changes first_ and
 * refreshes the labels, the thumb and the arrows from it. Widths are counted in characters, while
 * cuts are made in bytes.
 */
#include "menus/policy_panel.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "audio/sound_manager.h"
#include "platform/app.h"
#include "platform/input.h"

namespace game {
namespace {

constexpr const char* kLog = "PrivacyPolicy";
// Uses the same "# " heading form as the policy file, because it goes through Wrap too.
constexpr const char* kUnreadable =
    "# Privacy policy\n"
    "Curbside keeps your progress on this device and shows adverts only after you accept. The "
    "full policy could not be read; installing the game again restores it.";

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters as a reader counts them: UTF-8 continuation bytes add nothing.
size_t Width(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

// Bytes of the first `count` characters.
size_t BytesOf(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size(); ++at) {
    // Stops only at the first byte of a character, so a cut never splits one: two characters of
    // "aéb" are 3 bytes. Text shorter than `count` gives its full size.
    if (!IsContinuation(text[at]) && seen++ == count) break;
  }
  return at;
}

void WrapParagraph(std::string_view text, size_t limit, bool heading,
                   std::vector<PolicyPanel::Line>& out) {
  std::string line;
  auto flush = [&] {
    if (!line.empty()) out.push_back({std::move(line), heading});
    // A moved-from string has no guaranteed content, so it is emptied before it is filled again.
    line.clear();
  };
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    size_t end = std::min(text.find(' ', start), text.size());
    std::string_view word = text.substr(start, end - start);
    at = end;
    // The limit must be at least 1, as Wrap ensures, or the cut would be 0 bytes and the loop
    // would not end. With a limit of 4, "abcdefghij" gives "abcd" and "efgh", and "ij" begins the
    // next line.
    while (Width(word) > limit) {
      flush();
      const size_t cut = BytesOf(word, limit);
      out.push_back({std::string(word.substr(0, cut)), heading});
      word.remove_prefix(cut);
    }
    if (word.empty()) continue;
    // The 1 is the joining space: at a limit of 10, "hello" takes "you" (9) but not "world" (11).
    if (!line.empty() && Width(line) + 1 + Width(word) > limit) flush();
    if (!line.empty()) line += ' ';
    line += word;
  }
  flush();
}

}  // namespace

std::vector<PolicyPanel::Line> PolicyPanel::Wrap(std::string_view text, int columns) {
  const size_t limit = static_cast<size_t>(std::max(columns, 1));
  std::vector<Line> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view paragraph = text.substr(at, end - at);
    at = end + 1;
    // The file is read in binary mode, so Windows line ends leave a carriage return here.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    const bool heading = paragraph.starts_with("# ");
    if (heading) paragraph.remove_prefix(2);
    if (paragraph.find_first_not_of(' ') == std::string_view::npos) {
      out.push_back({});
      continue;
    }
    WrapParagraph(paragraph, limit, heading, out);
  }
  while (!out.empty() && out.back().text.empty()) out.pop_back();
  return out;
}

void PolicyPanel::Load() {
  // Set before reading, so a failed read is not repeated and the fallback text stays.
  loaded_ = true;
  const auto path = engine::AssetFolder() / assetPath;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // An empty file opens without error, hence the second test.
  if (!in || text.str().empty()) {
    engine::Log::Error(kLog, "cannot read " + path.string());
    lines_ = Wrap(kUnreadable, columns);
    return;
  }
  lines_ = Wrap(text.str(), columns);
}

void PolicyPanel::Open() {
  if (!loaded_) Load();
  // Placed before the panel is shown, so it does not appear at the old position.
  ScrollTo(0);
  gameObject().SetActive(true);
}

void PolicyPanel::Close() {
  SoundManager::PlayUISound(world(), clickSound);
  gameObject().SetActive(false);
}

bool PolicyPanel::isOpen() const {
  return gameObject().activeInHierarchy();
}

void PolicyPanel::ScrollUp() {
  SoundManager::PlayUISound(world(), clickSound);
  // At least 1, so a window of a single line still moves.
  ScrollTo(first_ - std::max(window() - 1, 1));
}

void PolicyPanel::ScrollDown() {
  SoundManager::PlayUISound(world(), clickSound);
  ScrollTo(first_ + std::max(window() - 1, 1));
}

void PolicyPanel::Update() {
  const auto& input = world().input();
  if (input.GetKeyDown(engine::Key::Up)) ScrollTo(first_ - 1);
  if (input.GetKeyDown(engine::Key::Down)) ScrollTo(first_ + 1);
}

void PolicyPanel::ScrollTo(int first) {
  const int last = std::max(static_cast<int>(lines_.size()) - window(), 0);
  // With 50 lines and 20 labels the last start is 30, so a request for 45 ends at 30. Text shorter
  // than the window stays at 0.
  first_ = std::clamp(first, 0, last);
  for (int i = 0; i < window(); ++i) {
    auto* label = lineLabels[static_cast<size_t>(i)].get();
    if (label == nullptr) continue;
    const size_t k = static_cast<size_t>(first_ + i);
    const bool has = k < lines_.size();
    label->SetText(has ? lines_[k].text : std::string());
    label->color = has && lines_[k].heading ? headingColor : textColor;
  }
  if (auto* bar = thumb.get()) {
    // At least 1, to avoid dividing by zero before any text is loaded.
    const float total = static_cast<float>(std::max(lines_.size(), size_t{1}));
    const float top = static_cast<float>(first_) / total;
    const float bottom = std::min(static_cast<float>(first_ + window()) / total, 1.0f);
    bar->anchorMin = {0, top};
    bar->anchorMax = {1, bottom};
    // With no offset and no extra size, the thumb fills exactly the span between its anchors.
    bar->anchoredPosition = {0, 0};
    bar->sizeDelta = {0, 0};
  }
  if (auto* up = upButton.get()) up->interactable = first_ > 0;
  if (auto* down = downButton.get()) down->interactable = first_ < last;
}

}  // namespace game
