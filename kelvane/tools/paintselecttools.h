// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The factory entries of the paint-selection tools (LPMS, LPME, LPPS, LPPL, LPFS, LPUS, LPCS, WAND): after this call
// VPTool::AllocByType makes them, and so do the tool lists of texture projects. Idempotent.
#pragma once

namespace orvo {

void registerPaintSelectTools();

}  // namespace orvo
