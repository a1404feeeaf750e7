// kvtool scene run: the fields and operations of cameras (see kvtool_scenemesh.h).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "cpr/gpucheck.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_cameramatrices.h"
#include "kvtool_scenemesh.h"
#include "kvtool_scenetokens.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::CameraSceneObject;
using orvo::SceneObject;

using scenetokens::Failure;
using scenetokens::arg;
using scenetokens::flag;
using scenetokens::num;
using scenetokens::number;

// The type code is compared before the static_cast, so null means an object of some other type.
// The get and set lines treat that null as "not a camera line", while requireCamera turns it into
// an error. p_object is dereferenced at once and must not be null.
CameraSceneObject* cameraOf(SceneObject* p_object) {
  if (p_object->getTypeCode() != orvo::fourCC("CAMO")) return nullptr;
  return static_cast<CameraSceneObject*>(p_object);
}

// For commands that name a camera outright. The Failure thrown here is caught in
// runSceneCameraLine, which hands its text to the caller and returns -1.
CameraSceneObject& requireCamera(SceneMeshContext& r_context, const std::string& p_text) {
  SceneObject* object = r_context.object(p_text);
  CameraSceneObject* camera = cameraOf(object);
  if (!camera) throw Failure{"\"" + object->name + "\" is not a CAMO object"};
  return *camera;
}

// A camera field by name: its kind, where it is and how many values.
struct Field {
  // The kind must match the member's real C++ type, because reading and writing cast the untyped
  // pointer by this letter and the compiler can't check it.
  char kind = 0;  // 'f' float, 'i' int32, 'u' uint32, 'U' uint64, 'b' bool
  // Null means that the name is unknown. Otherwise it points into the live object, so a Field must
  // not be kept longer than the camera it was made from.
  void* at = nullptr;
  // Values lie next to each other from the pointer on: 3 for orbitAngles, 16 for cameraMatrix.
  int count = 1;
};

// The table is built again on each call because its rows hold addresses inside the given camera.
// Get and set both use it, so one new row makes a field readable and writable. Some line names
// differ from their members: nearDistance is view.nearPlane and orthoScale is view.orthoHeight.
// useLimits is a static member, so setting it through one camera changes it for all of them.
Field fieldOf(CameraSceneObject& r_camera, const std::string& p_name) {
  CameraSceneObject& c = r_camera;
  orvo::CameraLimits& l = c.limits;
  orvo::CameraView& v = c.view;
  const struct {
    const char* name;
    Field field;
  } fields[] = {
      {"activeLimitHandle", {'i', &c.activeLimitHandle, 1}},
      {"hoveredLimitHandle", {'i', &c.hoveredLimitHandle, 1}},
      {"lookAtID", {'U', &c.lookAtID, 1}},
      {"lookLag", {'f', &c.lookLag, 1}},
      {"lookAtPoint", {'f', c.lookAtPoint, 4}},
      {"lookEnbl", {'b', &c.lookEnbl, 1}},
      {"limPanM", {'i', &c.limPanM, 1}},
      {"safeFrame", {'b', &c.safeFrame, 1}},
      {"safeFrameOpacity", {'f', &c.safeFrameOpacity, 1}},
      {"dofMode", {'i', &c.dofMode, 1}},
      {"focusDistance", {'f', &c.focusDistance, 1}},
      {"fStop", {'f', &c.fStop, 1}},
      {"anamorphicRatio", {'f', &c.anamorphicRatio, 1}},
      {"stickyFocus", {'b', &c.stickyFocus, 1}},
      {"stickyFocusDistance", {'f', &c.stickyFocusDistance, 1}},
      {"focusPoint", {'f', c.focusPoint, 4}},
      {"flareStrength", {'f', &c.flareStrength, 1}},
      {"flareCoating", {'f', &c.flareCoating, 1}},
      {"flareSize", {'f', &c.flareSize, 1}},
      {"motionBlur", {'b', &c.motionBlur, 1}},
      {"motionBlurLoop", {'b', &c.motionBlurLoop, 1}},
      {"shutterSpeed", {'f', &c.shutterSpeed, 1}},
      {"motionBlurSamples", {'u', &c.motionBlurSamples, 1}},
      {"orbitStyle", {'b', &c.orbitStyle, 1}},
      {"autoMoveSpeed", {'b', &c.autoMoveSpeed, 1}},
      {"autoPanSpeed", {'b', &c.autoPanSpeed, 1}},
      {"moveSpeed", {'f', &c.moveSpeed, 1}},
      {"panSpeed", {'f', &c.panSpeed, 1}},
      {"panVelocity", {'f', &c.panVelocity, 1}},
      {"orbitAngles", {'f', c.orbitAngles, 3}},
      {"focalLength", {'f', &c.focalLength, 1}},
      {"editingLimits", {'b', &c.editingLimits, 1}},
      {"symmetricLimitDrag", {'b', &c.symmetricLimitDrag, 1}},
      {"keepFramingOnFovChange", {'b', &c.keepFramingOnFovChange, 1}},
      {"previousFieldOfView", {'f', &c.previousFieldOfView, 1}},
      {"orbitDistance", {'f', &c.orbitDistance, 1}},
      {"useLimits", {'b', &CameraSceneObject::useLimits, 1}},
      {"apertureRotation", {'f', &c.apertureShape.rotation, 1}},
      // The view block.
      {"width", {'u', &v.width, 1}},
      {"height", {'u', &v.height, 1}},
      {"fieldOfView", {'f', &v.fieldOfView, 1}},
      {"aspect", {'f', &v.aspect, 1}},
      {"nearDistance", {'f', &v.nearPlane, 1}},
      {"nearMultiplier", {'f', &v.nearScale, 1}},
      {"farDistance", {'f', &v.farPlane, 1}},
      {"orthoScale", {'f', &v.orthoHeight, 1}},
      {"cameraMatrix", {'f', v.cameraMatrix, 16}},
      {"projectionMode", {'u', &v.projection, 1}},
      {"lensShift", {'f', v.lensShift, 2}},
      {"lensScale", {'f', v.lensScale, 2}},
      // The limits.
      {"limNear", {'b', &l.limNear, 1}},
      {"limFar", {'b', &l.limFar, 1}},
      {"limMinR", {'f', &l.limMinR, 1}},
      {"limMaxR", {'f', &l.limMaxR, 1}},
      {"limAng", {'b', l.limAng, 3}},
      {"limMinA", {'f', l.limMinA, 3}},
      {"limMaxA", {'f', l.limMaxA, 3}},
      {"limOffA", {'f', l.limOffA, 3}},
      {"panAxisLock", {'b', l.panAxisLock, 3}},
  };
  for (const auto& entry : fields)
    if (p_name == entry.name) return entry.field;
  // A default Field, whose null pointer tells the callers that no row matched.
  return {};
}

// The text is made in full before anything is printed, so an unknown name gives false and no
// output.
bool getField(CameraSceneObject& r_camera, const std::string& p_name) {
  std::string line;
  if (!cameraFieldText(r_camera, p_name, line)) return false;
  std::printf("%s\n", line.c_str());
  return true;
}

// Token 1 is the object, token 2 the field, and the values start at token 3. They go straight into
// the members and no camera method runs. A script that changes fieldOfView and wants the camera to
// respond has to call fieldOfViewChanged on a line of its own.
bool setField(CameraSceneObject& r_camera, const std::vector<std::string>& p_tokens) {
  const Field field = fieldOf(r_camera, arg(p_tokens, 2));
  if (!field.at) return false;
  for (int i = 0; i < field.count; ++i) {
    // For focusPoint, which has 4 values, i runs from 0 to 3 and reads tokens 3 to 6.
    const size_t at = 3 + size_t(i);
    switch (field.kind) {
      case 'f': static_cast<float*>(field.at)[i] = number<float>(p_tokens, at); break;
      case 'b': static_cast<bool*>(field.at)[i] = flag(p_tokens, at); break;
      // The three integer kinds share one parse into a signed 64-bit value and differ only in the
      // cast that stores it.
      default: {
        long long value = 0;
        if (!parseInt(arg(p_tokens, at), value)) throw Failure{"not an integer: " + p_tokens[at]};
        if (field.kind == 'i') static_cast<int32_t*>(field.at)[i] = int32_t(value);
        else if (field.kind == 'u') static_cast<uint32_t*>(field.at)[i] = uint32_t(value);
        else static_cast<uint64_t*>(field.at)[i] = uint64_t(value);
      }
    }
  }
  return true;
}

// Reads p_count consecutive tokens from p_first on; r_values must have room for that many floats.
void vectorAt(const std::vector<std::string>& p_tokens, size_t p_first, int p_count, float* r_values) {
  for (int i = 0; i < p_count; ++i) r_values[i] = number<float>(p_tokens, p_first + size_t(i));
}

// Token 1 is the operation, token 2 the camera and the arguments start at token 3. An operation
// that is not in the list gives false before the object is looked up, so a call meant for another
// kind of object is not reported as an error here.
bool call(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  const std::string& op = arg(p_tokens, 1);
  // This list and the chain of branches below must be kept in step. An operation with a branch but
  // no entry here is never reached, and one listed without a branch falls into the last else and
  // runs as intersectRay.
  static const char* const kOps[] = {
      "orbitPitch", "orbitYaw", "orbitRoll", "panHorizontal", "panVertical", "dolly", "moveLocal", "zoomLens",
      "frameBounds", "fieldOfViewChanged", "setFocusPoint", "focusPointFromDistance", "setOrbitDistance",
      "updateMoveSpeed", "computePanVelocity", "setLookAtTarget", "updateLookAt", "applyScale",
      "enforceMinimumLimits", "enforceMaximumLimits", "centerYawRange", "applyPanLimitMode", "pickLimitHandle",
      "intersectRay"};
  bool known = false;
  for (const char* name : kOps) known = known || op == name;
  if (!known) return false;
  CameraSceneObject& camera = requireCamera(r_context, arg(p_tokens, 2));
  if (op == "orbitPitch") camera.orbitPitch(number<float>(p_tokens, 3));
  else if (op == "orbitYaw") camera.orbitYaw(number<float>(p_tokens, 3));
  else if (op == "orbitRoll") camera.orbitRoll(number<float>(p_tokens, 3));
  else if (op == "panHorizontal") camera.panHorizontal(number<float>(p_tokens, 3));
  else if (op == "panVertical") camera.panVertical(number<float>(p_tokens, 3));
  else if (op == "dolly") camera.dolly(number<float>(p_tokens, 3));
  else if (op == "moveLocal") {
    float v[3];
    vectorAt(p_tokens, 3, 3, v);
    camera.moveLocal(v);
  } else if (op == "zoomLens") {
    std::printf("result=%s\n", num(camera.zoomLens(number<float>(p_tokens, 3))).c_str());
  } else if (op == "frameBounds") {
    float box[6];
    vectorAt(p_tokens, 3, 6, box);
    camera.frameBounds(box);
  } else if (op == "fieldOfViewChanged") {
    camera.fieldOfViewChanged();
  } else if (op == "setFocusPoint") {
    float p[4];
    vectorAt(p_tokens, 3, 4, p);
    camera.setFocusPoint(p);
  } else if (op == "focusPointFromDistance") {
    camera.focusPointFromDistance();
  } else if (op == "setOrbitDistance") {
    camera.setOrbitDistance(number<float>(p_tokens, 3));
  } else if (op == "updateMoveSpeed") {
    camera.updateMoveSpeed();
  } else if (op == "computePanVelocity") {
    std::printf("result=%s\n", num(camera.computePanVelocity(flag(p_tokens, 3))).c_str());
  } else if (op == "setLookAtTarget") {
    const std::string& name = arg(p_tokens, 3);
    // The word "none" is tested before the object lookup and passes a null target, so an object of
    // that name can't be chosen on this line.
    camera.setLookAtTarget(name == "none" ? nullptr : r_context.object(name), flag(p_tokens, 4));
  } else if (op == "updateLookAt") {
    camera.updateLookAt();
  } else if (op == "applyScale") {
    camera.applyScale(number<float>(p_tokens, 3), false);
  } else if (op == "enforceMinimumLimits") {
    camera.enforceMinimumLimits();
  } else if (op == "enforceMaximumLimits") {
    camera.enforceMaximumLimits();
  } else if (op == "centerYawRange") {
    camera.centerYawRange();
  } else if (op == "applyPanLimitMode") {
    camera.applyPanLimitMode();
  } else if (op == "pickLimitHandle") {
    // One array serves both pointer arguments: the first three numbers, then the last three. They
    // are passed exactly as given, without the normalizing that intersectRay does below.
    float ray[6];
    vectorAt(p_tokens, 3, 6, ray);
    std::printf("handle=%d\n", camera.pickLimitHandle(ray, ray + 3));
  } else {
    float ray[6];
    vectorAt(p_tokens, 3, 6, ray);
    orvo::Vector3 direction{ray[3], ray[4], ray[5]};
    // The line may give a direction of any length; 0 0 -5 is passed on as 0 0 -1, so the length
    // typed in does not scale the distance.
    direction.setLength(1.0f);
    // Starts at infinity so that the value passed in sets no upper bound on the hit.
    float distance = std::numeric_limits<float>::infinity();
    // Tokens 3 to 8 are the ray, which leaves token 9 for the number and token 10 for the flag.
    const bool hit = camera.intersectRay({ray[0], ray[1], ray[2]}, direction, distance, false,
                                         number<float>(p_tokens, 9), flag(p_tokens, 10));
    // After a miss the distance may still be infinite, so 0 is printed in its place and hit=0
    // tells the two cases apart.
    std::printf("hit=%d distance=%s\n", hit ? 1 : 0, num(hit ? distance : 0.0f).c_str());
  }
  return true;
}

// Works on a copy of the camera's view, so the size given on the line is used for these matrices
// only and a later get of width or height still shows the camera's own values.
void viewLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  const CameraSceneObject& camera = requireCamera(r_context, arg(p_tokens, 1));
  orvo::CameraView view = camera.view;
  const float width = number<float>(p_tokens, 2), height = number<float>(p_tokens, 3);
  // Written as a negated "all in range" test so that NaN is refused too: each comparison with NaN
  // is false, which makes the whole condition true. It has to come before the casts below, which
  // need a value that fits uint32_t.
  if (!(width >= 1.0f && height >= 1.0f && width <= 65536.0f && height <= 65536.0f))
    throw Failure{"view takes a width and height from 1 to 65536"};
  // The cast drops fractions, so a width of 1920.7 becomes 1920.
  view.width = uint32_t(width);
  view.height = uint32_t(height);
  view.pushProjection(0.0f, 0.0f, 0.0f);
  view.pushView();
  printAndPopCameraMatrices();
}

// Mip level 0 of the held texture as an image file.
void writeLevel0(const orvo::TextureResource& p_texture, const std::string& p_path) {
  const cpr::TextureDesc& desc = p_texture.desc();
  std::vector<uint8_t> bytes;
  if (!cpr::readTextureLevel(p_texture.texture(), 0, 0, bytes)) throw Failure{"cannot read the aperture texture back"};
  orvo::ImageDesc imageDesc;
  imageDesc.width = desc.width;
  imageDesc.height = desc.height;
  // The image takes the texture's own format, which lets the bytes be copied as they are. A
  // conversion for the file is left to saveImageFileConverted.
  imageDesc.format = desc.format;
  orvo::ImageHandle image = orvo::createImage(imageDesc);
  // Checked before level(0, 0) is taken, since an image without levels has no memory to copy into.
  if (!orvo::hasLevels(image)) throw Failure{"cannot make an image of the aperture texture"};
  orvo::ImageLevel& level = image->level(0, 0);
  // The smaller of the two sizes is copied, so the copy neither reads past the bytes read back nor
  // writes past the image's level.
  const size_t size = std::min(bytes.size(), size_t(level.byteSize));
  std::memcpy(level.data, bytes.data(), size);
  std::string error;
  if (!orvo::saveImageFileConverted(image, p_path.c_str(), &error)) throw Failure{"cannot write " + p_path + ": " + error};
}

// The line is the camera, a path, then "check" and "png FILE" in either order; other words are
// refused. All arguments are parsed before the aperture is touched, so an unknown word leaves it
// unchanged.
void apertureLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens) {
  CameraSceneObject& camera = requireCamera(r_context, arg(p_tokens, 1));
  const std::string& given = arg(p_tokens, 2);
  bool check = false;
  std::string png;
  for (size_t i = 3; i < p_tokens.size(); ++i) {
    if (p_tokens[i] == "check") check = true;
    else if (p_tokens[i] == "png") png = r_context.path(arg(p_tokens, ++i));
    else throw Failure{"unknown aperture argument " + p_tokens[i]};
  }
  // Data names are taken as they are; "" is the empty path.
  const std::string path = given.empty() ? given : r_context.path(given);
  // The counter is read directly before and after set, so the difference covers that call alone.
  // With 7 before and 8 after, the line prints loads=1.
  const uint32_t before = orvo::textureFileLoadCount();
  const bool result = camera.apertureShape.set(path, check);
  const uint32_t loads = orvo::textureFileLoadCount() - before;
  std::printf("result=%d path=%s loads=%u\n", result ? 1 : 0, camera.apertureShape.path.c_str(), loads);
  // Comes after the result line, which is therefore printed even when there turns out to be no
  // texture to write.
  if (!png.empty()) {
    if (!camera.apertureShape.texture) throw Failure{"the aperture holds no texture"};
    writeLevel0(*camera.apertureShape.texture, png);
  }
}

}  // namespace

// Two names are handled ahead of the table because they are not plain values: apertureShape gives
// its path and lookAtTarget the uid of the object. The table has no row for either, so setField
// doesn't accept them. r_text is changed only when the name is known.
bool cameraFieldText(CameraSceneObject& r_camera, const std::string& p_name, std::string& r_text) {
  if (p_name == "apertureShape") {
    r_text = r_camera.apertureShape.path;
    return true;
  }
  if (p_name == "lookAtTarget") {
    // A camera without a target gives 0.
    r_text = std::to_string(r_camera.lookAtTarget ? static_cast<unsigned long long>(r_camera.lookAtTarget->uid) : 0ull);
    return true;
  }
  const Field field = fieldOf(r_camera, p_name);
  if (!field.at) return false;
  std::string line;
  for (int i = 0; i < field.count; ++i) {
    if (i) line += ' ';
    switch (field.kind) {
      case 'f': line += num(static_cast<float*>(field.at)[i]); break;
      case 'i': line += std::to_string(static_cast<int32_t*>(field.at)[i]); break;
      case 'u': line += std::to_string(static_cast<uint32_t*>(field.at)[i]); break;
      case 'U': line += std::to_string(static_cast<uint64_t*>(field.at)[i]); break;
      default: line += static_cast<bool*>(field.at)[i] ? '1' : '0'; break;
    }
  }
  r_text = line;
  return true;
}

// Returns 1 when the line ran, 0 when it is not a line for this code and -1 with r_error after a
// Failure. p_tokens must hold at least the command, as its first element is read without a check.
int runSceneCameraLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error) {
  try {
    const std::string& command = p_tokens[0];
    if (command == "call") return call(r_context, p_tokens) ? 1 : 0;
    if (command == "view") {
      viewLine(r_context, p_tokens);
      return 1;
    }
    if (command == "aperture") {
      apertureLine(r_context, p_tokens);
      return 1;
    }
    if (command != "get" && command != "set") return 0;
    // Get and set are shared with other object types, so an object that is not a camera gives 0
    // here. The view and aperture lines above go through requireCamera, where the same case is an
    // error.
    CameraSceneObject* camera = cameraOf(r_context.object(arg(p_tokens, 1)));
    if (!camera) return 0;
    // An unknown field name also ends as 0, not as an error.
    if (command == "get") return getField(*camera, arg(p_tokens, 2)) ? 1 : 0;
    return setField(*camera, p_tokens) ? 1 : 0;
  } catch (const Failure& failure) {
    r_error = failure.message;
    return -1;
  }
}

}  // namespace kvtool
