// MaterialWindow: the window of the scene's materials, registered as "material".
//
// STAND-IN until material editing lands: the window keeps its palette's item size (the thumbnail
// size step, 0 to 3, 2 at first), which workspaces save and restore; it shows nothing. The
// material editor's window replaces it, its palette rebuilding at the new size.
#pragma once

#include <cstdint>

#include "gui/window.h"

namespace orvo {

class MaterialWindow : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("MATW");

  // Titled "Material".
  MaterialWindow();
  ~MaterialWindow() override;
  uint32_t typeCode() const override { return kTypeCode; }

  int32_t getItemSize() const { return m_itemSize; }
  // Kept within 0..3.
  void setItemSize(int32_t p_size);

 private:
  int32_t m_itemSize = 2;
};

}  // namespace orvo
