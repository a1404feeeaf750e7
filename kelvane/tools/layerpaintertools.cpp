// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/layerpaintertools.h"

#include "layers/paintersceneobject.h"
#include "scene/fourcc.h"
#include "tools/brusheditor.h"
#include "tools/stencilwidget.h"
#include "tools/vptoollayerpainter.h"
#include "tools/vptoolpaintfloodfill.h"
#include "tools/vptoolpaintgradient.h"
#include "viewport/toolbar.h"
#include "viewport/vptoolfactory.h"

namespace orvo {

VPTool* makePaintEffectTool(uint32_t p_code) {
  if (VPTool* painter = makeLayerPainterTool(p_code)) return painter;
  if (p_code == fourCC("FLFL")) return new VPToolPaintFloodFill();
  if (p_code == fourCC("GRDT")) return new VPToolPaintGradient();
  VPTool* tool = isFactoryToolType(p_code) ? VPTool::AllocByType(p_code) : nullptr;
  if (!tool && ToolBar::missingToolMaker) tool = ToolBar::missingToolMaker(p_code);
  return tool;
}

void connectBrushEditor() {
  BrushEditorLink& link = brushEditorLink();
  link.edited = []() -> BrushSettings* {
    BrushEditor* editor = BrushEditor::find();
    return editor ? &editor->brush : nullptr;
  };
  link.applySettings = [] {
    if (BrushEditor* editor = BrushEditor::find()) editor->applyToActiveLayer();
  };
  link.stepBrushSize = [](bool p_up) {
    if (BrushEditor* editor = BrushEditor::find()) editor->adjustBrushSize(p_up, false);
  };
  link.refreshStencil = [] {
    if (BrushEditor* editor = BrushEditor::find())
      if (editor->stencilWidget) editor->stencilWidget->refresh();
  };
}

void installLayerPainterTools() {
  setPainterToolMaker(&makePaintEffectTool);
  VPToolLayerPainter::installTangentWrap();
  connectBrushEditor();
}

}  // namespace orvo
