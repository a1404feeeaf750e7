// kvtool anim: verbs shared between the keyframe and the property-set source files.
#pragma once

#include <string>

#include "kvtool.h"

namespace orvo {
class KeyFrameSequence;
}

namespace kvtool {

// KEYS: "FRAME:VALUE:MODE[:WIN:WOUT]" items joined by ','; each a setKeyFrame in order, given
// weights written to the key then at that frame. MODE is a number or a mode name.
bool parseAnimKeys(const std::string& p_text, orvo::KeyFrameSequence& r_keys, std::string& r_error);
// One "FRAME VALUE MODE WIN WOUT" line per key.
void printAnimKeys(const orvo::KeyFrameSequence& p_keys);
std::string formatAnimDouble(double p_value);

int runAnimTree(const Args& p_args);
int runAnimProps(const Args& p_args);
// material MAT.txt ...: a material's animator (kvtool_animmaterial.cpp).
int runAnimMaterial(const Args& p_args);
// affine, trs-keys, cache-sample, aim, clip, vcache; r_handled false for other verbs.
int runAnimTransformVerb(const Args& p_args, bool& r_handled);
// staging MESH shader-buffers|push|rest: the deformation staging on the GPU device.
int runAnimStaging(const Args& p_args);
// imported IN VERB ...: an imported animation set and its deformers (kvtool_animimported.cpp).
int runAnimImported(const Args& p_args);
// animset IN VERB ...: an external model's animation set (kvtool_animplayback.cpp).
int runAnimAnimationSet(const Args& p_args);
// scene SCENE.json --op OP...: posing and playback over a scene (kvtool_animscene.cpp).
int runAnimScene(const Args& p_args);

}  // namespace kvtool
