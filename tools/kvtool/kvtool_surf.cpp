// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool surf: the surface geometry under the pen, for scripts and checks. MESH is an OBJ file;
// SCENE a scene file or `scene run` script (opened on a GPU session); SUBMESH a sub-mesh's name;
// vectors are comma lists; floats print as %.6g; frames are 16 values, rows x, y, z, position.
//   surf neighbours MESH T[,T...]                 -> per triangle "tri=T n=A,B,C e=a,b,c"
//   surf trace MESH T PX,PY,PZ DX,DY,DZ DIST      -> "rec I tri=T p=.. n=.. d=.. travelled=L" ...,
//                                                    "records=N dir=X,Y,Z"
//   surf sticker SCENE SUBMESH T PX,PY,PZ UX,UY,UZ HALF [--rays N]
//        -> "start=X,Y,Z", per triangle "tri=T gen=G st=S0,T0,S1,T1,S2,T2 p=X0,...,Z2", "triangles=N"
//   surf place SCENE HALF --frame M16             -> "hit=NAME|none", then the sticker lines
//   surf slide SCENE SUBMESH T --frame M16 --by X,Y,Z -> "slide tri=T uv=U,V by=X,Y,Z frame=M16"
//   surf sample SCENE (--at SUBMESH T W0,W1,W2 | --uv U,V | --ray OX,OY,OZ DX,DY,DZ)
//        [--refmode N] [--proj N]                 -> "sample sub=NAME tri=T uv=.. normal=.. tangent=..
//                                                    bitangent=.. face=.. pos=.. ref=.. hitray=.. frame=M16"
//                                                    or "sample=none"
//   surf roll SEED [--frames N] [--seq] [--previous F] -> "roll rotation=R jitter=J1,...,J9 frame=F state=S"
//   surf spline P0 P1 P2 P3 T[,T...]              -> per t "spline t=T p=X,Y,Z usable=0|1"
//   surf dabs SPEC.json                           -> per placement "dab I placed=0|1 uv=U,V pos=X,Y,Z
//                                                    radius=R angle=A flow=F opacity=O frame=N tri=T",
//                                                    "dabs=N next=D seed=S"
//   surf flood MESH IMAGE.png T U,V --tolerance F [--normal] -o MASK.png
//        -> "flood processed=N filled=M" (M: mask texels at 255); the image is read in its own
//           format (grey, grey-alpha as RGBA, colour, 16-bit), both pictures' top row is v = 1
//   surf seams MESH --size WxH [-o SEAMS]          -> "seams links=N"; SEAMS is the stored table
//                                                    that paint fill --seams reads (row 0 at v = 0)
// A bad file, triangle, number or option exits 1 with a message.
#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_scenescript.h"
#include "mesh/objfixture.h"
#include "imagefile/imagefile.h"
#include "paint/brushsettings.h"
#include "paint/paintstroke.h"
#include "paint/paintsurfacecontext.h"
#include "paint/segmentspline.h"
#include "paint/stickersolver.h"
#include "paint/surfacesample.h"
#include "paint/surfaceflooder.h"
#include "paint/surfacetracer.h"
#include "paint/uvseamsmap.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace kvtool_surf {

using kvtool::Args;
using kvtool::fail;
using orvo::Vector4;

// Six significant digits hide float noise, so scripts can compare the text: 0.1f widened to double
// is 0.100000001..., and prints as 0.1. The longest result, such as -1.23457e+308, takes 13
// characters, well inside the buffer.
std::string g(double p_value) {
  char text[48];
  std::snprintf(text, sizeof(text), "%.6g", p_value);
  return text;
}

std::string list(const float* p_values, int p_count) {
  std::string out;
  for (int i = 0; i < p_count; ++i) {
    if (i) out.push_back(',');
    out.append(g(p_values[i]));
  }
  return out;
}
// The w component is left out, so printed points and directions look alike although their w
// differs.
std::string v3(const Vector4& p_v) { return g(p_v.x) + "," + g(p_v.y) + "," + g(p_v.z); }

// p_count is the exact number of values wanted, and 0 means one or more. With 3, "1,2,3" passes,
// while "1,2" fails after both numbers were stored, so r_values holds nothing usable after false.
// NaN and infinity are refused here, which spares the callers that check.
bool parseFloats(const std::string& p_text, std::vector<float>& r_values, size_t p_count) {
  r_values.clear();
  for (const std::string& part : kvtool::splitAt(p_text, ',')) {
    double value = 0;
    if (!kvtool::parseDouble(part, value) || !std::isfinite(value)) return false;
    r_values.push_back(float(value));
  }
  return p_count == 0 ? !r_values.empty() : r_values.size() == p_count;
}

bool parseVector(const std::string& p_text, Vector4& r_v) {
  std::vector<float> v;
  if (!parseFloats(p_text, v, 3)) return false;
  // w is 0, as for a direction. Callers that read a position set w to 1 themselves. r_v keeps its
  // old value when the text is refused.
  r_v = {v[0], v[1], v[2], 0.0f};
  return true;
}

// Checks only that the number fits 32 bits: without the sign test, -1 would turn into 4294967295
// in the cast. Whether the mesh has such a triangle is for the caller to test.
bool parseTriangle(const std::string& p_text, uint32_t& r_triangle) {
  long long value = 0;
  if (!kvtool::parseInt(p_text, value) || value < 0 || value > 0xffffffffll) return false;
  r_triangle = uint32_t(value);
  return true;
}

// The positional arguments after the verb, options (and their values) left out.
std::vector<std::string> positionals(const Args& p_args, const std::vector<std::string>& p_withValue,
                                     const std::vector<std::string>& p_withTwo = {}) {
  std::vector<std::string> out;
  // Starts at 1 to step over the verb. Only the listed names are dropped, so a vector such as
  // -1,0,0 is kept although it begins with a dash, and an unknown option stays in as well. The
  // latter raises the count, which the verbs then answer with their usage message.
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    bool option = false;
    for (const std::string& name : p_withValue)
      if (a == name) {
        // Steps over the option's value, so that it is not taken for a positional. When the option
        // is the last argument, the index merely passes the end and the loop stops.
        ++i;
        option = true;
      }
    for (const std::string& name : p_withTwo)
      if (a == name) {
        i += 2;
        option = true;
      }
    if (option) continue;
    if (a == "--seq" || a == "--validate") continue;
    out.push_back(a);
  }
  return out;
}

// r_mesh is set only on success. On failure r_error has the reader's message, and the callers put
// their verb in front of it.
bool loadMesh(const std::string& p_path, orvo::SmartReference<orvo::Mesh>& r_mesh, std::string& r_error) {
  orvo::ObjFixture fixture;
  if (!orvo::readObjFixture(p_path, fixture, r_error)) return false;
  r_mesh = fixture.mesh;
  return true;
}

// Works in two passes: the whole list is checked against the mesh before the tracer is asked
// anything, so a bad number in the middle of the list gives an error and no partial output.
int runNeighbours(const Args& p_args) {
  const std::vector<std::string> files = positionals(p_args, {});
  if (files.size() != 2) return fail("surf neighbours: use 'surf neighbours MESH T[,T...]'");
  orvo::SmartReference<orvo::Mesh> mesh;
  std::string error;
  if (!loadMesh(files[0], mesh, error)) return fail("surf neighbours: " + error);
  std::vector<uint32_t> triangles;
  for (const std::string& part : kvtool::splitAt(files[1], ',')) {
    uint32_t t = 0;
    if (!parseTriangle(part, t) || t >= mesh->numTriangles())
      return fail("surf neighbours: no triangle '" + kvtool::printable(part) + "' (the mesh has " +
                  std::to_string(mesh->numTriangles()) + ")");
    triangles.push_back(t);
  }
  orvo::SurfaceTracer tracer;
  tracer.setMesh(mesh);
  for (uint32_t t : triangles) {
    orvo::TriangleNeighbours n;
    tracer.getTriangleNeighbours(t, n);
    std::printf("tri=%u n=%d,%d,%d e=%u,%u,%u\n", t, n.neighbour[0], n.neighbour[1], n.neighbour[2], n.edge[0],
                n.edge[1], n.edge[2]);
  }
  return 0;
}

int runTrace(const Args& p_args) {
  const std::vector<std::string> files = positionals(p_args, {});
  if (files.size() != 5) return fail("surf trace: use 'surf trace MESH T PX,PY,PZ DX,DY,DZ DIST'");
  orvo::SmartReference<orvo::Mesh> mesh;
  std::string error;
  if (!loadMesh(files[0], mesh, error)) return fail("surf trace: " + error);
  uint32_t t = 0;
  if (!parseTriangle(files[1], t) || t >= mesh->numTriangles())
    return fail("surf trace: no triangle '" + kvtool::printable(files[1]) + "'");
  Vector4 point, direction;
  double distance = 0;
  if (!parseVector(files[2], point) || !parseVector(files[3], direction))
    return fail("surf trace: the point and direction take X,Y,Z");
  if (!kvtool::parseDouble(files[4], distance) || !std::isfinite(distance))
    return fail("surf trace: DIST takes a number");
  // A position needs w = 1 for a 4x4 matrix's translation to act on it. The direction keeps the 0
  // from parseVector, so that it can only be turned and scaled.
  point.w = 1.0f;
  orvo::SurfaceTracer tracer;
  tracer.setMesh(mesh);
  // The triangle number was tested against this same mesh above. An empty path is no error: the
  // loop prints nothing and the last line says records=0. That line reads direction after the
  // call, from the variable that was passed in.
  const std::vector<orvo::TracePoint> path = tracer.trace(t, point, direction, float(distance));
  for (size_t i = 0; i < path.size(); ++i) {
    const orvo::TracePoint& r = path[i];
    std::printf("rec %zu tri=%u p=%s n=%s d=%s travelled=%s\n", i, r.triangle, v3(r.point).c_str(),
                v3(r.normal).c_str(), v3(r.direction).c_str(), g(r.travelled).c_str());
  }
  std::printf("records=%zu dir=%s\n", path.size(), v3(direction).c_str());
  return 0;
}

// The scene of a verb on its session with every sub-mesh as the paint target's.
struct SceneSetup {
  // Holds the scene for as long as the setup lives. subMeshes has plain pointers to objects inside
  // that scene, so they must not be used once this reference is gone.
  orvo::SmartReference<orvo::Scene> scene;
  std::vector<orvo::SubMeshSceneObject*> subMeshes;
  // Names need not be unique: the first match in the order of the scene visit wins. Returns
  // nullptr when no name fits, which callers turn into their own message.
  orvo::SubMeshSceneObject* find(const std::string& p_name) const {
    for (orvo::SubMeshSceneObject* sub : subMeshes)
      if (sub->name == p_name) return sub;
    return nullptr;
  }
};

// Reports its own failures through fail, so callers just return 1 and print nothing more. The
// callers open their GpuSession first. p_verb serves only as the prefix of the messages.
bool openScene(const std::string& p_verb, const std::string& p_path, SceneSetup& r_setup) {
  std::string error;
  if (!kvtool::checkInputFile(p_path, error)) {
    fail("surf " + p_verb + ": " + error);
    return false;
  }
  r_setup.scene = kvtool::loadRenderScene(p_path, {});
  if (!r_setup.scene) {
    fail("surf " + p_verb + ": cannot load the scene '" + kvtool::printable(p_path) + "'");
    return false;
  }
  r_setup.scene->visitSceneObjects([&](orvo::SceneObject& r_object) {
    // The type code has to be tested before the cast, because static_cast does no check at run
    // time and would treat another kind of object as a sub-mesh.
    if (r_object.getTypeCode() == orvo::fourCC("SMHO"))
      r_setup.subMeshes.push_back(static_cast<orvo::SubMeshSceneObject*>(&r_object));
  });
  // The shared paint context gets the same list, in the same order. Calls such as sampleAtUV and
  // sampleAlongRay are passed neither the scene nor this list.
  orvo::paintSurfaceContext().subMeshes = r_setup.subMeshes;
  return true;
}

// Reads the result that a solver already holds, so a solve or a placement has to come first. With
// an empty result just the line triangles=0 is printed.
void printSticker(const orvo::StickerSolver& p_solver) {
  for (const orvo::StickerTriangle& t : p_solver.result) {
    // Three corners, packed flat for list: two sticker coordinates and three position values each.
    // Corner k = 2 fills st[4] and st[5], and p[6] to p[8].
    float st[6], p[9];
    for (int k = 0; k < 3; ++k) {
      st[2 * k] = t.sticker[k].x;
      st[2 * k + 1] = t.sticker[k].y;
      p[3 * k] = t.position[k].x;
      p[3 * k + 1] = t.position[k].y;
      p[3 * k + 2] = t.position[k].z;
    }
    std::printf("tri=%d gen=%d st=%s p=%s\n", t.triangle, t.generation, list(st, 6).c_str(), list(p, 9).c_str());
  }
  std::printf("triangles=%zu\n", p_solver.result.size());
}

// Returns false both for a missing --frame and for one without exactly 16 finite numbers, so
// callers answer either with the usage text. The values go into m in the order given, which puts
// the position at m[12] to m[14]. r_frame is untouched on failure.
bool parseFrame(const Args& p_args, orvo::matrix& r_frame) {
  std::string text;
  std::vector<float> values;
  if (!kvtool::option(p_args, "--frame", text) || !parseFloats(text, values, 16)) return false;
  for (int i = 0; i < 16; ++i) r_frame.m[i] = values[size_t(i)];
  return true;
}

// Everything that can be judged from the arguments alone is checked before the session opens, so a
// mistyped command fails without needing a device. The sub-mesh name and the triangle's upper
// limit need the loaded scene and are checked after it.
int runSticker(const Args& p_args) {
  const std::vector<std::string> files = positionals(p_args, {"--rays"});
  if (files.size() != 6)
    return fail("surf sticker: use 'surf sticker SCENE SUBMESH T PX,PY,PZ UX,UY,UZ HALF [--rays N]'");
  uint32_t t = 0;
  Vector4 start, u;
  double half = 0;
  long long rays = 30;
  std::string text;
  if (!parseTriangle(files[2], t)) return fail("surf sticker: no triangle '" + kvtool::printable(files[2]) + "'");
  if (!parseVector(files[3], start) || !parseVector(files[4], u))
    return fail("surf sticker: the start and u direction take X,Y,Z");
  // Written as a negated comparison so that NaN is refused too, since every ordered comparison
  // with NaN is false. isfinite then rules out infinity.
  if (!kvtool::parseDouble(files[5], half) || !(half > 0) || !std::isfinite(half))
    return fail("surf sticker: HALF takes a size above 0");
  // Without --rays the first operand is false, the rest is not evaluated and the default of 30
  // stands.
  if (kvtool::option(p_args, "--rays", text) && (!kvtool::parseInt(text, rays) || rays < 1 || rays > 10000))
    return fail("surf sticker: --rays takes 1 to 10000");
  // Has to be declared before the setup: locals are destroyed in reverse order, so the setup lets
  // go of its scene while the session still exists.
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  SceneSetup setup;
  if (!openScene("sticker", files[0], setup)) return 1;
  orvo::SubMeshSceneObject* sub = setup.find(files[1]);
  if (!sub) return fail("surf sticker: the scene has no sub-mesh '" + kvtool::printable(files[1]) + "'");
  // The triangle number counts through the whole mesh of the parent object, not through the
  // sub-mesh's own index range, so the limit comes from the parent's mesh. A sub-mesh without a
  // parent or whose parent has no mesh gets the same message.
  const orvo::MeshSceneObject* parent = sub->getParentMesh();
  if (!parent || !parent->mesh || t >= parent->mesh->numTriangles())
    return fail("surf sticker: no triangle " + std::to_string(t) + " in the mesh of '" + files[1] + "'");
  start.w = 1.0f;
  // This is the one shared solver, used by reference. Its result stays in it after the verb has
  // printed it.
  orvo::StickerSolver& solver = orvo::sharedStickerSolver();
  solver.solve(sub, float(half), t, start, u, int32_t(rays));
  std::printf("start=%s\n", v3(start).c_str());
  printSticker(solver);
  return 0;
}

int runPlace(const Args& p_args) {
  const std::vector<std::string> files = positionals(p_args, {"--frame"});
  orvo::matrix frame;
  double half = 0;
  if (files.size() != 2 || !parseFrame(p_args, frame))
    return fail("surf place: use 'surf place SCENE HALF --frame M16'");
  if (!kvtool::parseDouble(files[1], half) || !(half > 0) || !std::isfinite(half))
    return fail("surf place: HALF takes a size above 0");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  SceneSetup setup;
  if (!openScene("place", files[0], setup)) return 1;
  // Stays nullptr unless placeByRay reports a sub-mesh, and is then printed as none. A miss is an
  // answer, not an error, so the exit code is still 0.
  orvo::SubMeshSceneObject* hit = nullptr;
  orvo::StickerSolver::placeByRay(setup.subMeshes, float(half), frame, &hit);
  std::printf("hit=%s\n", hit ? hit->name.c_str() : "none");
  // placeByRay is static and is given no solver, so the triangles are read from the shared one.
  // They are printed whether or not something was hit.
  printSticker(orvo::sharedStickerSolver());
  return 0;
}

int runSlide(const Args& p_args) {
  const std::vector<std::string> files = positionals(p_args, {"--frame", "--by"});
  orvo::matrix frame;
  std::string byText;
  Vector4 by;
  uint32_t t = 0;
  // Only the presence of --by is tested here. Its contents are parsed on the next line, so that a
  // malformed vector gets a more exact message than the usage text.
  if (files.size() != 3 || !parseFrame(p_args, frame) || !kvtool::option(p_args, "--by", byText))
    return fail("surf slide: use 'surf slide SCENE SUBMESH T --frame M16 --by X,Y,Z'");
  if (!parseVector(byText, by)) return fail("surf slide: --by takes X,Y,Z");
  if (!parseTriangle(files[2], t)) return fail("surf slide: no triangle '" + kvtool::printable(files[2]) + "'");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  SceneSetup setup;
  if (!openScene("slide", files[0], setup)) return 1;
  orvo::SubMeshSceneObject* sub = setup.find(files[1]);
  if (!sub) return fail("surf slide: the scene has no sub-mesh '" + kvtool::printable(files[1]) + "'");
  const orvo::MeshSceneObject* parent = sub->getParentMesh();
  if (!parent || !parent->mesh || t >= parent->mesh->numTriangles())
    return fail("surf slide: no triangle " + std::to_string(t) + " in the mesh of '" + files[1] + "'");
  orvo::StickerSolver solver;
  // slideFrame takes the triangle as a signed variable. It, the frame, the movement and uv are all
  // printed after the call from the variables passed in, so the line shows what the call left in
  // them.
  int32_t triangle = int32_t(t);
  Vector4 uv = {0, 0, 0, 0};
  solver.slideFrame(sub, by, triangle, frame, uv);
  std::printf("slide tri=%d uv=%s,%s by=%s frame=%s\n", triangle, g(uv.x).c_str(), g(uv.y).c_str(), v3(by).c_str(),
              list(frame.m, 16).c_str());
  return 0;
}

// Takes the sample in one of three ways, by triangle and weights, by UV or by ray, and prints them
// all in one form. The choice is made by scanning the arguments, and all checks that need no scene
// come before the session is opened.
int runSample(const Args& p_args) {
  // --at is not listed, so it and its three values stay in files and have to be deducted later,
  // where the scenes are counted. The scene's path must come before --at, because files[0] is
  // opened as the scene.
  const std::vector<std::string> files = positionals(p_args, {"--uv", "--refmode", "--proj"}, {"--ray"});
  const std::string use =
      "surf sample: use 'surf sample SCENE (--at SUBMESH T W0,W1,W2 | --uv U,V | --ray OX,OY,OZ DX,DY,DZ) "
      "[--refmode N] [--proj N]'";
  std::string text;
  orvo::BrushSettings brush;
  long long number = 0;
  if (kvtool::option(p_args, "--refmode", text)) {
    // The range has to be tested before the value is narrowed to 8 bits: 260 would otherwise pass
    // as 4.
    if (!kvtool::parseInt(text, number) || number < 0 || number > 4) return fail("surf sample: --refmode takes 0 to 4");
    brush.projection.refNormal = uint8_t(number);
  }
  if (kvtool::option(p_args, "--proj", text)) {
    if (!kvtool::parseInt(text, number) || number < 0 || number > 4) return fail("surf sample: --proj takes 0 to 4");
    brush.projection.mode = uint8_t(number);
  }
  int mode = 0;
  std::vector<std::string> at;
  Vector4 uv = {0, 0, 0, 0}, origin, direction;
  // If several ways are given, the last one sets the mode. --uv after --at still ends in the usage
  // message, as the leftovers of --at are then counted as scenes. An option with too few arguments
  // after it matches no branch, and alone leaves the mode at 0.
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--at" && i + 3 < p_args.size()) {
      mode = 1;
      at = {p_args[i + 1], p_args[i + 2], p_args[i + 3]};
    } else if (p_args[i] == "--uv" && i + 1 < p_args.size()) {
      std::vector<float> v;
      if (!parseFloats(p_args[i + 1], v, 2)) return fail("surf sample: --uv takes U,V");
      uv = {v[0], v[1], 0, 0};
      mode = 2;
    } else if (p_args[i] == "--ray" && i + 2 < p_args.size()) {
      if (!parseVector(p_args[i + 1], origin) || !parseVector(p_args[i + 2], direction))
        return fail("surf sample: --ray takes OX,OY,OZ DX,DY,DZ");
      origin.w = 1.0f;
      mode = 3;
    }
  }
  // Takes --at and its three values off the count. For "sample S --at Body 3 1,0,0" files has five
  // entries, and 5 - 4 leaves the one scene. The min keeps the unsigned subtraction from wrapping
  // round when there are fewer than four.
  const size_t scenes = mode == 1 ? files.size() - std::min<size_t>(files.size(), 4) : files.size();
  if (mode == 0 || scenes != 1) return fail(use);
  uint32_t local = 0;
  std::vector<float> weights;
  if (mode == 1 && (!parseTriangle(at[1], local) || !parseFloats(at[2], weights, 3)))
    return fail("surf sample: --at takes SUBMESH T W0,W1,W2");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  SceneSetup setup;
  if (!openScene("sample", files[0], setup)) return 1;
  orvo::PaintSample sample;
  bool found = false;
  if (mode == 1) {
    orvo::SubMeshSceneObject* sub = setup.find(at[0]);
    if (!sub) return fail("surf sample: the scene has no sub-mesh '" + kvtool::printable(at[0]) + "'");
    const float w[3] = {weights[0], weights[1], weights[2]};
    sample = orvo::getSurfaceData(sub, local, w);
    // The triangle's upper limit is not tested beforehand as in the sticker verb. A negative
    // triangle in the returned sample is what tells that the number did not fit the sub-mesh.
    if (sample.triangle < 0) return fail("surf sample: no triangle " + at[1] + " in '" + at[0] + "'");
    // getSurfaceData is not given the brush, so the reference settings from --refmode and --proj
    // have to be applied in this separate step. The other two ways pass the brush along in their
    // call.
    orvo::finishSampleReference(sample, brush, true);
    found = true;
  } else if (mode == 2) {
    found = orvo::sampleAtUV(uv, sample, brush);
  } else {
    found = orvo::sampleAlongRay(origin, direction, sample, brush);
  }
  // The sub-mesh is tested as well as the flag, because its name is read below. Finding nothing is
  // a valid answer and exits with 0.
  if (!found || !sample.subMesh) {
    std::printf("sample=none\n");
    return 0;
  }
  std::printf("sample sub=%s tri=%d uv=%s,%s normal=%s tangent=%s bitangent=%s face=%s pos=%s ref=%s hitray=%s "
              "frame=%s\n",
              sample.subMesh->name.c_str(), sample.triangle, g(sample.uv.x).c_str(), g(sample.uv.y).c_str(),
              v3(sample.normal).c_str(), v3(sample.tangent).c_str(), v3(sample.bitangent).c_str(),
              v3(sample.faceNormal).c_str(), v3(sample.position).c_str(), v3(sample.refNormal).c_str(),
              v3(sample.hitRay).c_str(), list(sample.frame.m, 16).c_str());
  return 0;
}

// Rolls a single dab from a given seed and shows the values drawn together with the generator's
// state afterwards, so a script can compare the same seed from run to run. Needs neither a scene
// nor a GPU session.
int runRoll(const Args& p_args) {
  const std::vector<std::string> files = positionals(p_args, {"--frames", "--previous"});
  long long seed = 0, frames = 1, previous = 0;
  std::string text;
  if (files.size() != 1 || !kvtool::parseInt(files[0], seed) || seed < 0 || seed > 0xffffffffll)
    return fail("surf roll: use 'surf roll SEED [--frames N] [--seq] [--previous F]' (SEED 0 to 4294967295)");
  if (kvtool::option(p_args, "--frames", text) && (!kvtool::parseInt(text, frames) || frames < 1 || frames > 9999))
    return fail("surf roll: --frames takes 1 to 9999");
  // The limits stay one inside those of a 32-bit integer at both ends, so the frame number plus or
  // minus one still fits.
  if (kvtool::option(p_args, "--previous", text) &&
      (!kvtool::parseInt(text, previous) || previous < -2147483647ll || previous > 2147483646ll))
    return fail("surf roll: --previous takes a frame number");
  orvo::PaintStroke stroke;
  // rollDab takes no arguments, so the seed, the previous frame and the brush's frame settings
  // must all be in the stroke before it is called.
  stroke.seed = uint32_t(seed);
  stroke.previousFrame = int32_t(previous);
  stroke.brush.tip.texFrames = int32_t(frames);
  stroke.brush.tip.texSequential = 0;
  // positionals drops --seq without telling the caller, so the raw arguments are searched for it
  // here.
  for (const std::string& a : p_args)
    if (a == "--seq") stroke.brush.tip.texSequential = 1;
  stroke.rollDab();
  std::printf("roll rotation=%s jitter=%s frame=%d state=%u\n", g(stroke.rotation).c_str(),
              list(stroke.jitter, orvo::BRUSH_PARAM_COUNT).c_str(), stroke.textureFrame, stroke.rngState);
  return 0;
}

int runSpline(const Args& p_args) {
  const std::vector<std::string> files = positionals(p_args, {});
  if (files.size() != 5) return fail("surf spline: use 'surf spline P0 P1 P2 P3 T[,T...]' (points X,Y,Z)");
  Vector4 p[4];
  for (int i = 0; i < 4; ++i)
    if (!parseVector(files[size_t(i)], p[i])) return fail("surf spline: the points take X,Y,Z");
  std::vector<float> ts;
  // A count of 0 accepts a list of any length but not an empty one. The spline is set up once and
  // then evaluated for each t in the order given, with no limit on t's range.
  if (!parseFloats(files[4], ts, 0)) return fail("surf spline: T takes numbers");
  orvo::SegmentSpline spline;
  spline.setup(p[0], p[1], p[2], p[3]);
  for (float t : ts)
    std::printf("spline t=%s p=%s usable=%d\n", g(t).c_str(), v3(spline.evaluate(t)).c_str(), spline.usable() ? 1 : 0);
  return 0;
}

// A missing key counts as success and leaves the values alone, so the caller's defaults stand. A
// present one must be an array of exactly p_count finite numbers: "uv": [0.5, 0.5] is refused
// where 4 are wanted. On failure some values may already be overwritten.
bool jsonNumbers(const cJSON* p_node, const char* p_key, float* r_values, int p_count) {
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(p_node, p_key);
  if (!member) return true;
  if (!cJSON_IsArray(member) || cJSON_GetArraySize(member) != p_count) return false;
  for (int i = 0; i < p_count; ++i) {
    const cJSON* item = cJSON_GetArrayItem(member, i);
    if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble)) return false;
    r_values[i] = float(item->valuedouble);
  }
  return true;
}

// A finite number member; false (value untouched) when absent, r_bad when of another kind.
bool jsonNumber(const cJSON* p_node, const char* p_key, double& r_value, bool& r_bad) {
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(p_node, p_key);
  if (!member) return false;
  if (!cJSON_IsNumber(member) || !std::isfinite(member->valuedouble)) {
    // The flag is only ever set, never cleared, so a caller can read several members with one flag
    // and test it once at the end.
    r_bad = true;
    return false;
  }
  r_value = member->valuedouble;
  return true;
}

// Accepts true and false or a number, where anything but 0 gives 1. A missing key is success with
// r_value unchanged. A string or null gives false.
bool jsonFlag(const cJSON* p_node, const char* p_key, uint8_t& r_value) {
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(p_node, p_key);
  if (!member) return true;
  if (cJSON_IsBool(member)) r_value = cJSON_IsTrue(member) ? 1 : 0;
  else if (cJSON_IsNumber(member)) r_value = member->valuedouble != 0 ? 1 : 0;
  else return false;
  return true;
}

struct JsonDocument {
  cJSON* root = nullptr;
  // Frees the tree on every way out of the function, and cJSON_Delete accepts the null pointer
  // that a failed parse leaves. All nodes taken from the tree are borrowed and end with it, so
  // this struct must stay its only owner.
  ~JsonDocument() { cJSON_Delete(root); }
};

// Replays chosen dabs of a stroke without a scene or a GPU session. The brush, the stroke settings
// and the points are read first. Then each [I, T] entry of "place" puts one dab at T on the
// segment starting at point I. One stroke serves all entries, so what a placement changes in it
// carries over to the next and their order matters.
int runDabs(const Args& p_args) {
  const std::vector<std::string> files = positionals(p_args, {});
  if (files.size() != 1) return fail("surf dabs: use 'surf dabs SPEC.json'");
  std::string error;
  if (!kvtool::checkInputFile(files[0], error)) return fail("surf dabs: " + error);
  std::ifstream in(files[0], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  JsonDocument document;
  document.root = cJSON_Parse(text.str().c_str());
  const cJSON* spec = document.root;
  // Also catches text that is not JSON at all, since the parse then returns null and
  // cJSON_IsObject is false for null.
  if (!cJSON_IsObject(spec)) return fail("surf dabs: '" + kvtool::printable(files[0]) + "' is not a JSON object");
  orvo::PaintStroke stroke;
  orvo::BrushTip& tip = stroke.brush.tip;
  bool bad = false;
  double number = 0;
  if (const cJSON* brush = cJSON_GetObjectItemCaseSensitive(spec, "brush")) {
    if (!cJSON_IsObject(brush)) return fail("surf dabs: \"brush\" is not an object");
    // Pairs each JSON key with its brush parameter. A key that is absent leaves the parameter at
    // the value a fresh stroke has.
    struct Value {
      const char* key;
      int32_t param;
    } values[] = {{"size", orvo::BRUSH_SIZE},       {"spacing", orvo::BRUSH_SPACING}, {"squish", orvo::BRUSH_SQUISH},
                  {"scatter", orvo::BRUSH_SCATTER}, {"opacity", orvo::BRUSH_OPACITY}, {"flow", orvo::BRUSH_FLOW}};
    for (const Value& v : values)
      if (jsonNumber(brush, v.key, number, bad)) tip.param(v.param).value = float(number);
    if (jsonNumber(brush, "frames", number, bad)) {
      // Tested before the cast, which drops a fraction: 2.7 becomes 2 frames.
      if (number < 1 || number > 9999) return fail("surf dabs: brush frames takes 1 to 9999");
      tip.texFrames = int32_t(number);
    }
    if (bad || !jsonFlag(brush, "sequential", tip.texSequential) || !jsonFlag(brush, "dir", tip.directional) ||
        !jsonFlag(brush, "noFirstScatter", tip.endFlag))
      return fail("surf dabs: a brush value is not of its kind");
  }
  // A seed of the wrong kind only sets the flag here. It is reported further down, together with
  // aspect and sizeUnit, which is why that message names all three.
  if (jsonNumber(spec, "seed", number, bad)) {
    if (number < 0 || number > 4294967295.0) return fail("surf dabs: seed takes 0 to 4294967295");
    stroke.seed = uint32_t(number);
  }
  // Selects, for the whole stroke, whether the segments run through positions or through UVs. On
  // unless the file says otherwise.
  uint8_t viewport = 1;
  if (!jsonFlag(spec, "viewport", viewport)) return fail("surf dabs: \"viewport\" takes true or false");
  double aspect = 1.0, sizeUnit = 0.001;
  jsonNumber(spec, "aspect", aspect, bad);
  jsonNumber(spec, "sizeUnit", sizeUnit, bad);
  if (bad || !(aspect > 0) || !(sizeUnit > 0)) return fail("surf dabs: seed, aspect and sizeUnit take numbers above 0");
  stroke.fallbackAspect = float(aspect);
  // The size unit belongs to the shared paint context and not to the stroke, so it is set there,
  // before the first dab is placed.
  orvo::paintSurfaceContext().brushSizeUnit = float(sizeUnit);

  std::vector<orvo::StrokePoint> points;
  const cJSON* pointList = cJSON_GetObjectItemCaseSensitive(spec, "points");
  if (!cJSON_IsArray(pointList) || cJSON_GetArraySize(pointList) == 0)
    return fail("surf dabs: the stroke file needs a non-empty \"points\" list");
  for (int i = 0; i < cJSON_GetArraySize(pointList); ++i) {
    const cJSON* node = cJSON_GetArrayItem(pointList, i);
    orvo::StrokePoint p;
    float normal[4] = {0, 0, 0, 0};
    // The field readers write through a pointer to x, which relies on the vector's four floats
    // lying one after the other. uv, pos and normal therefore take 4 numbers, not 2 or 3. The
    // object test comes first and stops the chain for any other kind of node.
    bool wrong = !cJSON_IsObject(node) || !jsonNumbers(node, "uv", &p.uv.x, 4) ||
                 !jsonNumbers(node, "pos", &p.position.x, 4) || !jsonNumbers(node, "frame", p.frame.m, 16) ||
                 !jsonNumbers(node, "normal", normal, 4);
    if (!wrong) {
      // Clamped before the cast, because converting a double outside the integer's range is
      // undefined. A triangle of -5 becomes -1 and 3000000000 becomes 2147483647.
      if (jsonNumber(node, "tri", number, wrong)) p.triangle = int32_t(std::max(-1.0, std::min(number, 2147483647.0)));
      if (jsonNumber(node, "pressure", number, wrong)) p.pressure = float(number);
      if (jsonNumber(node, "tilt", number, wrong)) p.tilt = float(number);
      if (jsonNumber(node, "fade", number, wrong)) p.fade = float(number);
    }
    if (wrong) return fail("surf dabs: point " + std::to_string(i) + " has a field of the wrong size or kind");
    p.normal = {normal[0], normal[1], normal[2], normal[3]};
    // The file has no field for the reference normal, so each point uses its plain normal for
    // both.
    p.refNormal = p.normal;
    points.push_back(p);
  }
  stroke.reset();
  // The points go in after the reset, so nothing the reset does to the stroke can affect them.
  stroke.points = points;
  const cJSON* place = cJSON_GetObjectItemCaseSensitive(spec, "place");
  if (!cJSON_IsArray(place)) return fail("surf dabs: the stroke file needs a \"place\" list of [I, T]");
  const int last = int(points.size()) - 1;
  for (int k = 0; k < cJSON_GetArraySize(place); ++k) {
    const cJSON* item = cJSON_GetArrayItem(place, k);
    if (!cJSON_IsArray(item) || cJSON_GetArraySize(item) != 2 || !cJSON_IsNumber(cJSON_GetArrayItem(item, 0)) ||
        !cJSON_IsNumber(cJSON_GetArrayItem(item, 1)))
      return fail("surf dabs: place " + std::to_string(k) + " is not [I, T]");
    const double index = cJSON_GetArrayItem(item, 0)->valuedouble, t = cJSON_GetArrayItem(item, 1)->valuedouble;
    // The negated range test refuses NaN along with indices below 0 or past the last point, and
    // the floor comparison refuses fractions such as 1.5. Only then can the index be cast to int.
    // T may be any finite number, also outside 0 to 1.
    if (!(index >= 0 && index <= double(last)) || index != std::floor(index) || !std::isfinite(t))
      return fail("surf dabs: place " + std::to_string(k) + " names no point");
    const int i = int(index);
    // Repeats the end points where a neighbour is lacking. With three points, place 0 uses points
    // 0, 0, 1, 2 and place 2 uses 1, 2, 2, 2.
    auto at = [&](int j) -> const orvo::StrokePoint& { return points[size_t(std::min(std::max(j, 0), last))]; };
    const orvo::StrokePoint &p0 = at(i - 1), &p1 = at(i), &p2 = at(i + 1), &p3 = at(i + 2);
    // In viewport mode the curve runs through the position row of each point's frame. The "pos"
    // field plays no part in it, so a point without "frame" gives the position of a default frame.
    auto key = [&](const orvo::StrokePoint& p) {
      return viewport ? Vector4{p.frame.m[12], p.frame.m[13], p.frame.m[14], 0} : p.uv;
    };
    // placeDab receives the four points but no spline, so the stroke's own spline has to be set up
    // for this segment first, from the same kind of key as the viewport flag passed to it.
    stroke.segmentSpline.setup(key(p0), key(p1), key(p2), key(p3));
    // Remembered to tell whether this call added a dab. Otherwise back() could return the dab of
    // an earlier placement, or be called on an empty list. When none was added, the line shows the
    // values of a default dab.
    const size_t before = stroke.newDabs.size();
    const bool placed = stroke.placeDab(p0, p1, p2, p3, float(t), viewport != 0);
    const orvo::PaintDab dab = placed && stroke.newDabs.size() > before ? stroke.newDabs.back() : orvo::PaintDab();
    std::printf("dab %d placed=%d uv=%s,%s pos=%s radius=%s angle=%s flow=%s opacity=%s frame=%d tri=%d\n", i,
                placed ? 1 : 0, g(dab.uv.x).c_str(), g(dab.uv.y).c_str(),
                v3({dab.frame.m[12], dab.frame.m[13], dab.frame.m[14], 0}).c_str(), g(dab.radius).c_str(),
                g(dab.angle).c_str(), g(dab.flow).c_str(), g(dab.opacity).c_str(), dab.textureFrame, dab.triangle);
  }
  // newDabs is not cleared between placements, so its size is the total over all entries.
  std::printf("dabs=%zu next=%s seed=%u\n", stroke.newDabs.size(), g(stroke.nextDabAt).c_str(), stroke.seed);
  return 0;
}

int runFlood(const Args& p_args) {
  const char* use = "surf flood: use 'surf flood MESH IMAGE.png T U,V --tolerance F [--normal] -o MASK.png'";
  const std::vector<std::string> files = positionals(p_args, {"--tolerance", "-o"});
  std::string toleranceText, output;
  std::vector<std::string> rest;
  // positionals does not know --normal and leaves it in the list, so it is taken out before the
  // four arguments are counted.
  for (const std::string& f : files)
    if (f != "--normal") rest.push_back(f);
  if (rest.size() != 4 || !kvtool::option(p_args, "--tolerance", toleranceText) ||
      !kvtool::option(p_args, "-o", output))
    return fail(use);
  double tolerance = 0;
  // The negated test refuses NaN as well as numbers outside the range. Both 0 and 1 are allowed.
  if (!kvtool::parseDouble(toleranceText, tolerance) || !(tolerance >= 0 && tolerance <= 1))
    return fail("surf flood: --tolerance takes a number from 0 to 1");
  std::vector<float> uv;
  if (!parseFloats(rest[3], uv, 2)) return fail("surf flood: the start takes U,V");
  orvo::SmartReference<orvo::Mesh> mesh;
  std::string error;
  if (!loadMesh(rest[0], mesh, error)) return fail("surf flood: " + error);
  uint32_t triangle = 0;
  if (!parseTriangle(rest[2], triangle) || triangle >= mesh->numTriangles())
    return fail("surf flood: no triangle '" + kvtool::printable(rest[2]) + "' (the mesh has " +
                std::to_string(mesh->numTriangles()) + ")");
  if (!kvtool::checkInputFile(rest[1], error)) return fail("surf flood: " + error);
  orvo::ImageHandle image;
  {
    // The block ends this object right after the load, so it does not span the flood.
    kvtool::HeldLogErrors held;
    std::string reason;
    image = orvo::loadImageFile(rest[1].c_str(), true, &reason);
    if (!orvo::hasLevels(image)) {
      held.reported();
      return fail("surf flood: cannot load '" + rest[1] + "': " + reason);
    }
  }
  bool normal = false;
  for (const std::string& a : p_args) normal |= a == "--normal";
  orvo::SurfaceFlooder flooder;
  flooder.setMesh(mesh);
  // A null mask means that the image's pixel format cannot be compared. It must be tested before
  // the mask's level is read.
  orvo::ImageHandle mask = flooder.flood(triangle, image, {uv[0], uv[1], 0, 0}, float(tolerance), normal);
  if (!mask)
    return fail("surf flood: '" + rest[1] + "' is held as " + cpr::pixelFormatName(image->format()) +
                ", which cannot be compared texel by texel");
  size_t filled = 0;
  const orvo::ImageLevel& level = mask->level(0, 0);
  // Counts bytes, which equals the number of texels as long as the mask has one byte per texel.
  for (uint64_t i = 0; i < level.byteSize; ++i) filled += level.data[i] == 255;
  std::string reason;
  // The summary is printed only after the mask was written, so a script that sees the line can
  // rely on the file.
  if (!orvo::saveImageFileConverted(mask, output.c_str(), &reason))
    return fail("surf flood: cannot write '" + output + "': " + reason);
  std::printf("flood processed=%d filled=%zu\n", flooder.processedTriangles(), filled);
  return 0;
}

int runSeams(const Args& p_args) {
  const std::vector<std::string> files = positionals(p_args, {"--size", "-o"});
  std::string sizeText, output;
  if (files.size() != 1 || !kvtool::option(p_args, "--size", sizeText))
    return fail("surf seams: use 'surf seams MESH --size WxH [-o SEAMS]'");
  // Splits at the first small x: "1024x512" has it at 4, giving w = 1024 and h = 512. A capital X
  // is not recognised. A size of 0 is accepted on either side.
  const size_t cross = sizeText.find('x');
  long long w = -1, h = -1;
  if (cross == std::string::npos || !kvtool::parseInt(sizeText.substr(0, cross), w) ||
      !kvtool::parseInt(sizeText.substr(cross + 1), h) || w < 0 || h < 0 || w > 16384 || h > 16384)
    return fail("surf seams: --size takes WxH, each from 0 to 16384");
  orvo::SmartReference<orvo::Mesh> mesh;
  std::string error;
  if (!loadMesh(files[0], mesh, error)) return fail("surf seams: " + error);
  orvo::UVSeamsMap map;
  // The map is built from a plain pointer, while the local reference keeps the mesh alive until
  // the function returns.
  map.rebuild({mesh.get()}, uint32_t(w), uint32_t(h), 1);
  // The table is written only when -o is given. The links are counted and printed either way,
  // unless the writing fails.
  const bool withOutput = kvtool::option(p_args, "-o", output);
  if (withOutput && !map.write(output, error)) return fail("surf seams: " + error);
  std::printf("seams links=%zu\n", map.linkCount());
  return 0;
}

// Hands the full argument list on, verb included, which is why positionals starts at index 1. The
// verb's return value becomes the result. A new verb needs a branch here, a place in the list of
// the message and a usage line in the KVTOOL_AREA text.
int runSurf(const Args& p_args) {
  if (p_args.empty()) return fail("surf: expected a verb (neighbours, trace, sticker, place, slide, sample, roll, spline, dabs, flood, seams)");
  const std::string& verb = p_args[0];
  if (verb == "neighbours") return runNeighbours(p_args);
  if (verb == "trace") return runTrace(p_args);
  if (verb == "sticker") return runSticker(p_args);
  if (verb == "place") return runPlace(p_args);
  if (verb == "slide") return runSlide(p_args);
  if (verb == "sample") return runSample(p_args);
  if (verb == "roll") return runRoll(p_args);
  if (verb == "spline") return runSpline(p_args);
  if (verb == "dabs") return runDabs(p_args);
  if (verb == "flood") return runFlood(p_args);
  if (verb == "seams") return runSeams(p_args);
  return fail("surf: unknown verb '" + kvtool::printable(verb) + "'");
}

}  // namespace kvtool_surf

// Stands outside the namespace, so the handler is named in full. The usage lines are kept by hand
// and must follow any change to a verb's arguments.
KVTOOL_AREA("surf",
            "surf neighbours MESH T[,T...]\n"
            "surf trace MESH T PX,PY,PZ DX,DY,DZ DIST\n"
            "surf sticker SCENE SUBMESH T PX,PY,PZ UX,UY,UZ HALF [--rays N]\n"
            "surf place SCENE HALF --frame M16\n"
            "surf slide SCENE SUBMESH T --frame M16 --by X,Y,Z\n"
            "surf sample SCENE (--at SUBMESH T W0,W1,W2 | --uv U,V | --ray OX,OY,OZ DX,DY,DZ) [--refmode N] [--proj N]\n"
            "surf roll SEED [--frames N] [--seq] [--previous F]\n"
            "surf spline P0 P1 P2 P3 T[,T...]\n"
            "surf dabs SPEC.json\n"
            "surf flood MESH IMAGE.png T U,V --tolerance F [--normal] -o MASK.png\n"
            "surf seams MESH --size WxH [-o SEAMS]",
            kvtool_surf::runSurf);
