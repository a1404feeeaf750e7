// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/paintselecttools.h"

#include "scene/fourcc.h"
#include "tools/vptoolpaintselectchunk.h"
#include "tools/vptoolpaintselectellipse.h"
#include "tools/vptoolpaintselectface.h"
#include "tools/vptoolpaintselectlasso.h"
#include "tools/vptoolpaintselectmarquee.h"
#include "tools/vptoolpaintselectpoly.h"
#include "tools/vptoolpaintselectuvisland.h"
#include "tools/vptoolpaintwand.h"
#include "viewport/vptoolfactory.h"

namespace orvo {

// Ties each four-character type code to a captureless lambda that makes one tool class, so a tool
// can be built from its code alone. Registration itself constructs no tool; each call of a lambda
// returns a new object as a plain VPTool pointer. The code is the key, so a further tool needs a
// code of its own and a line here.
void registerPaintSelectTools() {
  setToolConstructor(fourCC("LPMS"), []() -> VPTool* { return new VPToolPaintSelectMarquee(); });
  setToolConstructor(fourCC("LPME"), []() -> VPTool* { return new VPToolPaintSelectEllipse(); });
  setToolConstructor(fourCC("LPPS"), []() -> VPTool* { return new VPToolPaintSelectPoly(); });
  setToolConstructor(fourCC("LPPL"), []() -> VPTool* { return new VPToolPaintSelectLasso(); });
  setToolConstructor(fourCC("LPFS"), []() -> VPTool* { return new VPToolPaintSelectFace(); });
  setToolConstructor(fourCC("LPUS"), []() -> VPTool* { return new VPToolPaintSelectUVIsland(); });
  setToolConstructor(fourCC("LPCS"), []() -> VPTool* { return new VPToolPaintSelectChunk(); });
  setToolConstructor(fourCC("WAND"), []() -> VPTool* { return new VPToolPaintWand(); });
}

}  // namespace orvo
