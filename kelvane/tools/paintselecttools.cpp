// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/paintselecttools.h"

#include "scene/fourcc.h"
#include "tools/vptoolpaintselectellipse.h"
#include "tools/vptoolpaintselectlasso.h"
#include "tools/vptoolpaintselectmarquee.h"
#include "tools/vptoolpaintselectpoly.h"
#include "viewport/vptoolfactory.h"

namespace orvo {

void registerPaintSelectTools() {
  setToolConstructor(fourCC("LPMS"), []() -> VPTool* { return new VPToolPaintSelectMarquee(); });
  setToolConstructor(fourCC("LPME"), []() -> VPTool* { return new VPToolPaintSelectEllipse(); });
  setToolConstructor(fourCC("LPPS"), []() -> VPTool* { return new VPToolPaintSelectPoly(); });
  setToolConstructor(fourCC("LPPL"), []() -> VPTool* { return new VPToolPaintSelectLasso(); });
}

}  // namespace orvo
