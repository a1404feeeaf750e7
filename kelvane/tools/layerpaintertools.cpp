// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/layerpaintertools.h"

#include "layers/paintersceneobject.h"
#include "scene/fourcc.h"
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

void installLayerPainterTools() {
  setPainterToolMaker(&makePaintEffectTool);
  VPToolLayerPainter::installTangentWrap();
}

}  // namespace orvo
