// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialanimatorlink.h"

namespace orvo {

// Free functions apart from the MaterialAnimator members of these names; calls change nothing.
void reLinkProperties(MaterialAnimator&) {}

void verifyActiveSubRoutines(MaterialAnimator&) {}

}  // namespace orvo
