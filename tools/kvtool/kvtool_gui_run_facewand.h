// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the face, UV-island, mesh and wand selection tools' settings fields for
// selectset (kvtool_gui_run_facewand.cpp).
#pragma once

#include <string>

namespace orvo {
class VPToolPaintSelect;
}

namespace kvtool {

// Sets a face or wand field of the tool's record: tolerance (0..100), contiguous, space (0 UV,
// 1 3D), selectFrom (0, 1), doubleClick (0..2), entireMesh. False when the field is none of
// these; r_error is set when it is one the tool does not have.
bool selectSetFaceWandField(orvo::VPToolPaintSelect* p_tool, const std::string& p_field, double p_value,
                            std::string& r_error);

}  // namespace kvtool
