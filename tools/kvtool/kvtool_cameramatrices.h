// Printing the camera matrices a camera pushed onto cpr::Mat's stacks.
#pragma once

namespace kvtool {

// Prints the tops of the projection and view stacks as "projection M0 ... M15" and
// "view M0 ... M15" (column-major, %.9g), then pops both stacks and restores the matrix mode
// that was current.
void printAndPopCameraMatrices();

}  // namespace kvtool
