// The layout records of a dock as workspace files keep them: a frame's columns of rows of
// stacks, with positions and sizes truncated to integers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

struct StackLayout {
  struct Entry {
    std::string name;
    bool visible = false;  // its tab is present and shown
  };
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool visible = true;
  bool collapsedH = false;
  bool collapsedV = false;
  int32_t expandH = 0;
  bool isAuto = false;
  std::string active;
  std::vector<Entry> windows;
};

struct RowLayout {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool visible = true;
  bool collapsed = false;
  int32_t expandH = 0;
  std::vector<StackLayout> stacks;
};

struct ColumnLayout {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool visible = true;
  bool collapsed = false;
  int32_t expandW = 0;
  std::vector<RowLayout> rows;
};

// A frame's entry in a workspace layout: its placement (position in screen pixels, size in GUI
// units), visibility and dock columns.
struct FrameState {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool visible = true;
  std::vector<ColumnLayout> columns;
};

}  // namespace orvo
