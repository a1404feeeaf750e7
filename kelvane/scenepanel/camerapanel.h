// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The camera's property panel: the Transform drawer, then "Control", "Limits", "Lens" (with
// "Focus", "Flare", "Motion Blur" and "Distortion") and "Post Effect" (with "Color", "Sharpen",
// "Bloom", "Vignette" and "Grain"). Controls edit the camera's members directly; the post-effect
// controls carry right-click menus that put a setting or a whole window back to the values of a
// freshly made PostEffect, and a right press on the f-stop or shutter dial sets 2.8 or 1/60 s.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "gui/dial.h"

namespace orvo {

class AutoWindow;
class CameraSceneObject;
class SceneObject;

void placeCameraPanel(SceneObject& r_object, AutoWindow& r_panel);

// The "Post Effect" drawer and its five windows (camerapostpanel.cpp).
void placeCameraPostDrawer(CameraSceneObject& r_camera, AutoWindow& r_panel);

// The f-stop dial's 79 stops from 2^8.5 down to 2^-4.5 and the shutter dial's 52 (seconds, 1/8000
// up to 16).
std::vector<DialStop> fStopDialStops();
std::vector<DialStop> shutterDialStops();

// The dial resets: the f-number 2^1.5 (the "2.8" stop) and the shutter time 1/60 s.
constexpr float kDefaultFStop = 2.8284271f;
constexpr float kDefaultShutterSpeed = 0.016666668f;

// The samples spinner's step: a count above the previous one goes up to the next power of two,
// anything else down to the power of two not above it; then clamped to 1..65536.
uint32_t snapMotionBlurSamples(float p_count, uint32_t p_previous);
// A typed count clamped to 1..65536.
uint32_t clampMotionBlurSamples(float p_count);

// The post effect read from a ".qxpost" file into a copy, which replaces the camera's only when
// the file read; a failure is logged and changes nothing.
bool readCameraPostEffect(CameraSceneObject& r_camera, const std::string& p_path);

// Limit toggles with their first-use seeding (the minimum distance 0.25 x the orbit distance,
// the maximum 2 x, the pitch range +-45 degrees about the pitch, the yaw range -90..90 about the
// yaw), each bringing the camera inside afterwards.
void onLimitNearToggled(CameraSceneObject& r_camera);
void onLimitFarToggled(CameraSceneObject& r_camera);
void onLimitPitchToggled(CameraSceneObject& r_camera);
void onLimitYawToggled(CameraSceneObject& r_camera);
// "Center on View": the yaw range centred on its offset, then the pitch range (its width kept)
// on the current pitch and the yaw offset at the current yaw, for the limits that are on.
void centerLimitsOnView(CameraSceneObject& r_camera);

}  // namespace orvo
