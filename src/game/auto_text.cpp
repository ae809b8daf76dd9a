/*
 * Types a label's text out step by step. Enabling the component copies the label's UTF-8 text and
 * starts a sequence that hides the button, converts the text to UTF-16 once, then writes an ever
 * longer prefix back to the label as UTF-8. The button returns only after the last step's wait.
 */
#include "game/auto_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "audio/sound_manager.h"

namespace game {
namespace {

constexpr double kLetterSeconds = 0.05;
constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Malformed bytes read as one replacement character each, so whatever the label held the
// typed text is valid UTF-8.
std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1Fu;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0Fu;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07u;
      minimum = 0x10000;
    }
    // The length test comes first, so a sequence cut off by the end of the text never reads past
    // it.
    bool ok = length > 0 && i + length <= text.size();
    for (size_t k = 1; ok && k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      ok = IsContinuation(c);
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates are refused
    // too, so any in the result come in pairs.
    ok = ok && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!ok) {
      cp = kReplacement;
      // Only the lead byte is skipped, so the bytes after it are read afresh: E2 82 41 gives two
      // replacements, then "A".
      length = 1;
    }
    i += length;
    // U+1F600 leaves 0xF600, which splits into D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The first `units` code units back as UTF-8. A cut through a surrogate pair leaves its high
// half alone at the end; it is dropped, and the character appears whole one step later.
std::string PrefixUtf8(const std::u16string& text, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units) break;
      // The low half goes unchecked because ToUtf16 writes a high half only with its low half
      // following.
      const char16_t low = text[i + 1];
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace

void AutoText::OnEnable() {
  label_ = gameObject().GetComponent<engine::Text>();
  if (!label_) {
    engine::Log::Error("AutoText", gameObject().name() + ": no Text to type on");
    return;
  }
  objectiveText = label_->text();
  // A sequence still running from an earlier enable is stopped first, so two never type on the
  // same label.
  StopSequence("ShowText");
  StartSequence("ShowText", ShowText());
}

engine::Sequence AutoText::ShowText() {
  if (okButton) okButton->SetActive(false);
  const std::u16string text = ToUtf16(objectiveText);
  // The bound is inclusive: "Hi" shows "", "H" and "Hi", making three waits.
  for (size_t i = 0; i <= text.size(); ++i) {
    currentTxt = PrefixUtf8(text, i);
    if (textAudio) SoundManager::PlayUISound(world(), textAudio);
    if (label_) label_->SetText(currentTxt);
    co_await engine::Wait(kLetterSeconds);
  }
  if (okButton) okButton->SetActive(true);
}

}  // namespace game
