// The GPU library's test scene, drawn by `kvtool gpu draw-test` (into a 256 x 256 image that is
// compared with a reference) and by `kvtool gpu window` (into a window's swap chain).
//
// The output is cut into a 4 x 4 grid of cells, counted from the bottom left as viewports are:
//
//   row 3  | cull back, CCW front | cull back, CW front | cull front | cull none        |
//   row 2  | depth less          | depth greater       | no depth write | wireframe     |
//   row 1  | blend factor and operation pairs, 60 small squares over four cells      |
//   row 0  | indirect quad       | scissor test        | stencil write and test | viewport |
//
// Each culling cell holds a triangle that is counter-clockwise on screen (left) and one that is
// clockwise (right). Orientation marks are drawn last: red at the bottom-left corner, green at
// the top-left, blue at the bottom-right. The output needs a depth/stencil attachment.
#pragma once

#include <memory>

namespace kvtool {

class DrawScene {
 public:
  DrawScene();
  ~DrawScene();
  DrawScene(const DrawScene&) = delete;
  DrawScene& operator=(const DrawScene&) = delete;

  // Compiles the shaders and makes buffers and states; false (reported through the library)
  // when something cannot be made.
  bool create();
  // Clears the current output and draws the scene into it. p_time moves the window's
  // animated parts (0 draws the still scene).
  void draw(float p_time);

 private:
  struct Objects;
  struct Painter;
  std::unique_ptr<Objects> m_objects;
};

}  // namespace kvtool
