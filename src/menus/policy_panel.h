#pragma once
// A reader for the privacy policy that ships with the game, for when no policy address is
// set: the text wrapped to the panel's width and shown a window of lines at a time, moved by
// the panel's arrows or the Up and Down keys.
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

class PolicyPanel final : public engine::Component {
 public:
  struct Line {
    std::string text;
    bool heading = false;
  };

  // The window of lines, top to bottom.
  std::vector<engine::Ref<engine::Text>> lineLabels;
  engine::Ref<engine::Button> upButton;
  engine::Ref<engine::Button> downButton;
  // Spans the share of the text in sight, within its parent (the track).
  engine::Ref<engine::RectTransform> thumb;
  engine::Color textColor{1, 1, 1, 1};
  engine::Color headingColor{1, 1, 1, 1};
  engine::ClipRef clickSound;  // closing and the arrows click; the Up and Down keys do not
  int columns = 60;            // characters a line label holds at its font size
  std::string assetPath = "text/privacy_policy.txt";

  // Shows the panel (its own object) at the top of the text, read the first time.
  void Open();
  void Close();
  bool isOpen() const;
  // The arrows: by a window less one line, so the line at the edge stays in sight.
  void ScrollUp();
  void ScrollDown();
  int firstLine() const { return first_; }
  const std::vector<Line>& lines() const { return lines_; }

  // Each line of `text` is a paragraph, broken between words to at most `columns`
  // characters (a longer word is cut); "# " starts a heading; a blank line stays blank.
  static std::vector<Line> Wrap(std::string_view text, int columns);

 protected:
  void Update() override;

 private:
  void Load();
  void ScrollTo(int first);
  int window() const { return static_cast<int>(lineLabels.size()); }

  std::vector<Line> lines_;
  bool loaded_ = false;
  int first_ = 0;
};

}  // namespace game
