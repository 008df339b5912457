/*
 * Answers size and frame-limit questions from one fixed table of screen models, and cuts a
 * requested start down to the frames that exist and fit.
 */
#include "services/media/screen_model.h"

#include <algorithm>

namespace quorvex::media {

namespace {

struct ScreenModelRow {
  int displayerType;
  ScreenSize size;
  int framesOneSlot;
  int framesTwoSlots;
};

constexpr ScreenModelRow kScreenModels[] = {
    {0, {320, 172}, 75, 37},
    {1, {240, 135}, 128, 64},
    {2, {296, 240}, 58, 29},
};

constexpr int kDefaultFrameLimit = 20;

const ScreenModelRow* findRow(int displayerType) {
  for (const auto& row : kScreenModels) {
    if (row.displayerType == displayerType) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<ScreenSize> screenSize(int displayerType) {
  const auto* row = findRow(displayerType);
  if (!row) return std::nullopt;
  return row->size;
}

int frameLimit(int displayerType, int gifNum) {
  const auto* row = findRow(displayerType);
  if (row && gifNum == 1) return row->framesOneSlot;
  if (row && gifNum == 2) return row->framesTwoSlots;
  return kDefaultFrameLimit;
}

// With 60 frames and a limit of 37, start 0 gives 37 frames and start 40 gives the remaining 20. A
// negative start or a limit of 0 gives none.
FrameRange framesToSend(int start, int frameCount, int limit) {
  if (start < 0 || start >= frameCount || limit <= 0) return {start, 0};
  return {start, std::min(limit, frameCount - start)};
}

}  // namespace quorvex::media
