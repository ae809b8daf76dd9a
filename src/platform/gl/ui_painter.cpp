#include "platform/gl/ui_painter.h"

namespace engine::gl {

// Placeholder until the canvas is drawn.
struct UiPainter::State {};

UiPainter::UiPainter() = default;
UiPainter::~UiPainter() = default;

bool UiPainter::Init(const std::filesystem::path&) {
  return false;
}

void UiPainter::Draw(World&, int, int, RenderStats&) {}

}  // namespace engine::gl
