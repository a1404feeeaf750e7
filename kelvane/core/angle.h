// Angle units and unwrapping. Rotation functions take degrees and convert with
// kDegreesToRadians (a float factor, so results match across the program bit for bit);
// Euler angles are radians; unwrapAngleNear works in degrees on doubles.
#pragma once

namespace orvo {

inline constexpr float kDegreesToRadians = 0.017453292f;
inline constexpr float kHalfPi = 1.5707964f;

// The angle equal to p_angle modulo 360 that lies within 180 degrees of p_reference, in
// degrees: (350, 10) gives -10 and (10, 350) gives 370. Keeps keyed rotations continuous.
double unwrapAngleNear(double p_angle, double p_reference);

// Of two Euler triples in degrees that give one rotation, the one nearer p_previous once each
// angle is unwrapped near its previous value (unwrapAngleNear); the first on a tie.
void nearerEulerTriple(const double p_a[3], const double p_b[3], const double p_previous[3], double r_out[3]);

}  // namespace orvo
