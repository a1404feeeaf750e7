// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Keeping a material's animator in step with its subroutines. Stand-in until material field
// animation is built: no field registers an animated property yet, so there is nothing to link
// again or to check; the calls sit where a slot changes so that the real ones slot in.
//
// Main thread only.
#pragma once

namespace orvo {

class MaterialAnimator;

// Links the animated properties again to the material's current subroutine fields.
void reLinkProperties(MaterialAnimator& r_animator);
// Checks the animator's property groups against the material's subroutines.
void verifyActiveSubRoutines(MaterialAnimator& r_animator);

}  // namespace orvo
