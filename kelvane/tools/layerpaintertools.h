// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The paint effect's viewport tools in the program: a selected texture project's paint layer
// offers the layer painter and eraser, the gradient and the flood fill (made here), and the
// paint-selection codes the tool factory makes. Installs the layer painter's Tangent-Wrap frame
// as the surface pickers' hook and connects its adjustments to the registered brush editor
// ("brusheditor"). Idempotent; called after registerSceneTools, before the first tool bar is
// made.
#pragma once

#include <cstdint>

namespace orvo {

class VPTool;

void installLayerPainterTools();
// The layer painter's drag adjustments and stencil toggle edit the registered brush editor's
// brush (nothing while none is registered).
void connectBrushEditor();
// A new tool of an effect's tool code, or null for a code nothing here or in the factory makes
// (without the factory's warning: effects may offer codes this program has no tool for yet;
// the tool bar's stand-in maker, when set, gets those).
VPTool* makePaintEffectTool(uint32_t p_code);

}  // namespace orvo
