// kvtool bake run and bake pair: a headless bake on the GPU device with the compute trace
// backend, as the editor runs it.
//   bake run SCENE [--baker NAME] [--set TAG=V]... [--maps CODE,...] [--threads N]
//            [--trace-limit N] [--cancel-after TILES] [--material NAME=FILE]... [--print-plan]
//            [--print-materials] [--save SCENE] [--cancel-window] [--validate]
//       SCENE is a scene file or a scene run script; the first baker in tree order (or NAME).
//       --set TAG=V sets a field of the baker (its "BakeSO" tags and the pass tags; the cage
//       offsets "bakeoff" and "bakoffmn" on each of its destinations); --maps
//       makes exactly those maps (short codes) included and enabled. Prints with --print-plan
//       per pass "plan pass=FIRSTMAPNAME storage=WxH tiles=N level=L padding=P" (and for the
//       hemisphere passes "hemisphere pass=NAME rays=N batches=B perSample=R maxDistance=D
//       floor=F cosine=S,B"), per file
//       "wrote PATH WxH BITS", last "bake=0|1 files=N"; exit 1 when the bake failed. With
//       --print-materials, before the last line per source sub-mesh "material OBJECT/SUBMESH
//       NAME kept=0|1" (whether it holds the material it had before the bake). --save SCENE
//       writes the scene file after the bake (exit 1 when it cannot be written).
//       --cancel-window: the passes' progress windows are the desktop's (as in the program's
//       window); each prints "progress TITLE" when it opens and the first presses Cancel at
//       its first progress.
//   bake pair HIGH LOW -o OUT [--cage FILE] [--size WxH] [the options of run]
//       a new scene with the baker "Baker" and one group whose "High" holds HIGH's meshes and
//       "Low" LOW's (the custom cage FILE's), output OUT, then as run. OBJ files are read as
//       meshes; other models (PLY, FBX, ...) come in through the model import; HIGH or LOW
//       bringing no mesh fails the verb ("bake pair: FILE brought no mesh"). --maps is
//       required: without it nothing would be baked.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <strings.h>

#include "bake/bakeexecutor.h"
#include "bake/bakerpass.h"
#include "bake/bakerpassao.h"
#include "bake/bakersceneobject.h"
#include "core/headlessmode.h"
#include "core/jobqueue.h"
#include "cpr/render.h"
#include "gui/desktop.h"
#include "gui/progresswindow.h"
#include "headlessdesktop/headlessdesktop.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_scenescript.h"
#include "scene/scene.h"
#include "trace/generictracebackend.h"
#include "trace/traceablescene.h"

namespace kvtool {

namespace {

volatile int g_interrupted = 0;

// --cancel-window: a progress window that says when it opens and, the first of the run, presses
// Cancel at its first progress.
class CancellingWindow : public orvo::ProgressWindow {
 public:
  CancellingWindow(const char* p_title, bool p_cancellable, bool& r_armed)
      : m_cancellable(p_cancellable), m_armed(r_armed) {
    std::printf("progress %s\n", p_title);
    std::fflush(stdout);
  }
  void setProgress(float p_fraction) override {
    if (!(p_fraction > 0.0f) || !m_armed || !m_cancellable) return;
    m_armed = false;
    m_cancelled = true;
  }
  bool wasCancelled() const override { return m_cancelled; }

 private:
  bool m_cancellable;
  bool& m_armed;
  bool m_cancelled = false;
};

class CancellingDesktop : public platform::HeadlessDesktop {
 public:
  std::unique_ptr<orvo::ProgressWindow> createProgressWindow(const char* p_title, bool p_cancellable) override {
    return std::make_unique<CancellingWindow>(p_title, p_cancellable, m_armed);
  }

 private:
  bool m_armed = true;
};

void onInterrupt(int) { g_interrupted = 1; }

struct RunOptions {
  std::string baker;
  std::vector<std::string> sets;
  std::vector<std::string> materials;  // NAME=FILE material texts
  std::string maps;
  bool mapsGiven = false;
  int threads = 0;
  int traceLimit = 0;
  int cancelAfter = -1;
  bool printPlan = false;
  bool printMaterials = false;
  bool cancelWindow = false;
  std::string save;  // the scene file written after the bake
  // pair
  std::string out, cage;
  int width = 0, height = 0;
  bool sizeGiven = false;
};

int fail(const std::string& p_message) {
  printErrorLine(p_message);
  return 1;
}

bool parseOptions(const Args& p_args, size_t p_first, bool p_pair, RunOptions& r_options) {
  for (size_t i = p_first; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool hasValue = i + 1 < p_args.size();
    if (a == "--validate") continue;
    if (a == "--print-plan") {
      r_options.printPlan = true;
      continue;
    }
    if (a == "--print-materials") {
      r_options.printMaterials = true;
      continue;
    }
    if (a == "--cancel-window") {
      r_options.cancelWindow = true;
      continue;
    }
    if (!hasValue) return false;
    const std::string& v = p_args[++i];
    if (a == "--baker") r_options.baker = v;
    else if (a == "--set") r_options.sets.push_back(v);
    else if (a == "--material") r_options.materials.push_back(v);
    else if (a == "--save") r_options.save = v;
    else if (a == "--maps") {
      r_options.maps = v;
      r_options.mapsGiven = true;
    } else if (a == "--threads") r_options.threads = std::atoi(v.c_str());
    else if (a == "--trace-limit") r_options.traceLimit = std::atoi(v.c_str());
    else if (a == "--cancel-after") r_options.cancelAfter = std::atoi(v.c_str());
    else if (p_pair && a == "-o") r_options.out = v;
    else if (p_pair && a == "--cage") r_options.cage = v;
    else if (p_pair && a == "--size") {
      long long w = 0, h = 0;
      const size_t x = v.find('x');
      if (x == std::string::npos || !parseInt(v.substr(0, x), w) || !parseInt(v.substr(x + 1), h)) return false;
      r_options.width = int(std::clamp<long long>(w, -1, 1 << 30));
      r_options.height = int(std::clamp<long long>(h, -1, 1 << 30));
      r_options.sizeGiven = true;
    } else {
      return false;
    }
  }
  return true;
}

orvo::BakerSceneObject* findBakerIn(orvo::SceneObject* p_object, const std::string& p_name) {
  if (!p_object) return nullptr;
  if (p_object->getTypeCode() == orvo::fourCC("BAKO") && (p_name.empty() || p_object->name == p_name))
    return static_cast<orvo::BakerSceneObject*>(p_object);
  for (const orvo::SmartReference<orvo::SceneObject>& child : p_object->getChildren())
    if (orvo::BakerSceneObject* found = findBakerIn(child.get(), p_name)) return found;
  return nullptr;
}

void printPlan(orvo::BakerSceneObject& p_baker, const RunOptions& p_options) {
  const int32_t width = int32_t(p_baker.master.width), height = int32_t(p_baker.master.height);
  int32_t limit = 65536;
  for (orvo::BakerPass* pass : p_baker.passes)
    if (pass->wantsBake()) limit = std::min(limit, pass->maxTraceSize);
  limit = std::min(limit, orvo::bakeSchedulingLimit(0));
  if (p_options.traceLimit > 0) limit = std::min(limit, p_options.traceLimit);
  int32_t sw = 0, sh = 0;
  orvo::bakeTraceSize(width, height, limit, sw, sh);
  float size = p_baker.paddingSize;
  const int32_t padding = orvo::bakePaddingTexels(p_baker.paddingMode, size, width, height);
  for (orvo::BakerPass* pass : p_baker.passes) {
    if (!pass->wantsBake()) continue;
    int32_t level = int32_t(std::min<uint32_t>(p_baker.samples, 3));
    if (uint32_t(pass->maxSampleLevel) < uint32_t(level)) level = pass->maxSampleLevel;
    const uint32_t e = orvo::bakeTilesPerSide(width, height, sw, sh, level);
    std::printf("plan pass=%s storage=%dx%d tiles=%u level=%d padding=%d\n", pass->maps[0].displayName.c_str(), sw, sh,
                e * e, level, pass->skipPadding ? 0 : padding);
    if (const auto* hemisphere = dynamic_cast<const orvo::BakerPassAO*>(pass)) {
      const orvo::HemispherePlan plan = hemisphere->plan(level, 0, orvo::TRACE_BACKEND_GENERIC);
      const orvo::HemisphereTraceParams params = hemisphere->traceParams(plan, 0, 0.0f);
      std::printf("hemisphere pass=%s rays=%u batches=%u perSample=%u maxDistance=%g floor=%g cosine=%g,%g\n",
                  pass->maps[0].displayName.c_str(), std::min(hemisphere->rayCount, orvo::kMaxHemisphereRays),
                  plan.batches, plan.raysPerSample, double(params.maxDistance), double(params.floorOcclusion),
                  double(params.cosineScaleBias[0]) + 0.0, double(params.cosineScaleBias[1]));
    }
  }
}

// The bake of the scene's baker with the options; the exit status.
int bakeScene(const orvo::SmartReference<orvo::Scene>& p_scene, const RunOptions& p_options) {
  orvo::BakerSceneObject* baker = findBakerIn(p_scene->root.get(), p_options.baker);
  if (!baker) {
    std::string message = "bake run: the scene has no baker";
    if (!p_options.baker.empty()) message += " named " + p_options.baker;
    return fail(message);
  }
  std::string target = "#";
  target += std::to_string(baker->uid);
  for (const std::string& setting : p_options.sets) {
    const size_t eq = setting.find('=');
    if (eq == std::string::npos) return fail("bake run: --set wants TAG=VALUE, not " + setting);
    const std::string tag = setting.substr(0, eq);
    std::string error;
    // The cage offsets belong to the destinations: they are set on every one of the baker.
    if (tag == "bakeoff" || tag == "bakoffmn") {
      std::vector<orvo::SmartReference<orvo::SceneObject>> destinations, sources;
      baker->collectGroupObjects(baker, destinations, sources);
      for (const orvo::SmartReference<orvo::SceneObject>& destination : destinations) {
        std::string path = "#";
        path += std::to_string(destination->uid);
        if (!runSceneLineOn(p_scene, {"set", path, tag, setting.substr(eq + 1)}, error)) return fail("bake run: " + error);
      }
      continue;
    }
    // A value of several fields ("1 0 0" for three flags) gives one token each.
    std::vector<std::string> line = {"set", target, tag};
    std::string value = setting.substr(eq + 1);
    size_t at = 0;
    while (at <= value.size()) {
      const size_t space = value.find(' ', at);
      const std::string token = value.substr(at, space == std::string::npos ? std::string::npos : space - at);
      if (!token.empty() || line.size() == 3) line.push_back(token);
      if (space == std::string::npos) break;
      at = space + 1;
    }
    if (!runSceneLineOn(p_scene, line, error)) return fail("bake run: " + error);
  }
  if (p_options.mapsGiven) {
    std::vector<std::string> codes;
    size_t start = 0;
    while (start <= p_options.maps.size()) {
      const size_t comma = p_options.maps.find(',', start);
      codes.push_back(p_options.maps.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    for (const orvo::BakerMapEntry& entry : baker->mapEntries) entry.map->included = entry.map->enabled = false;
    for (const std::string& code : codes) {
      bool found = false;
      for (const orvo::BakerMapEntry& entry : baker->mapEntries) {
        if (entry.map->shortCode != code) continue;
        entry.map->included = entry.map->enabled = found = true;
      }
      if (!found) return fail("bake run: no map with the short code " + code);
    }
  }
  if (p_options.printPlan) printPlan(*baker, p_options);
  orvo::BakeOptions options;
  options.writeFiles = true;
  options.quickPreview = false;
  options.interactive = false;
  options.traceLimit = p_options.traceLimit;
  options.cancelAfterTiles = p_options.cancelAfter;
  options.cancelRequest = &g_interrupted;
  // The source sub-meshes' materials before the bake.
  std::vector<std::pair<orvo::SubMeshSceneObject*, orvo::MaterialResource*>> materials;
  if (p_options.printMaterials) {
    std::vector<orvo::SmartReference<orvo::SceneObject>> destinations, sources;
    baker->collectGroupObjects(baker, destinations, sources);
    std::vector<orvo::SceneObject*> open;
    for (const orvo::SmartReference<orvo::SceneObject>& source : sources) open.push_back(source.get());
    while (!open.empty()) {
      orvo::SceneObject* object = open.back();
      open.pop_back();
      if (auto* subMesh = dynamic_cast<orvo::SubMeshSceneObject*>(object))
        materials.emplace_back(subMesh, subMesh->getMaterial().get());
      const auto& children = object->getChildren();
      for (auto child = children.rbegin(); child != children.rend(); ++child) open.push_back(child->get());
    }
  }
  CancellingDesktop cancelling;
  orvo::Desktop* desktop = orvo::getDesktop();
  if (p_options.cancelWindow) {
    orvo::setDesktop(&cancelling);
    orvo::setHeadlessMode(false);
  }
  const bool ok = baker->bake(options);
  if (p_options.cancelWindow) {
    orvo::setHeadlessMode(true);
    orvo::setDesktop(desktop);
  }
  for (const orvo::BakerSceneObject::WrittenFile& file : baker->writtenFiles)
    std::printf("wrote %s %ux%u %u\n", file.path.c_str(), file.width, file.height, file.bits);
  for (const auto& [subMesh, before] : materials) {
    const orvo::MaterialResource* now = subMesh->getMaterial().get();
    const orvo::SceneObject* parent = subMesh->getParent();
    std::printf("material %s/%s %s kept=%d\n", parent ? parent->name.c_str() : "", subMesh->name.c_str(),
                now && now->name() ? now->name() : "-", now == before ? 1 : 0);
  }
  bool saved = true;
  if (!p_options.save.empty()) {
    std::string error;
    // The writer's logged error is the one message printed.
    HeldLogErrors held;
    saved = saveSceneFile(*p_scene, p_options.save, error);
    if (!saved) {
      held.reported();
      fail("bake run: " + error);
    }
  }
  std::printf("bake=%d files=%zu\n", ok ? 1 : 0, baker->writtenFiles.size());
  return ok && saved ? 0 : 1;
}

std::string quoted(const std::string& p_text) { return "\"" + p_text + "\""; }

std::string absolute(const std::string& p_path) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(p_path, error);
  return error ? p_path : path.string();
}

int runVerb(const Args& p_args, bool p_pair) {
  RunOptions options;
  const size_t first = p_pair ? 3 : 2;
  if (p_args.size() < first || !parseOptions(p_args, first, p_pair, options))
    return fail(p_pair ? "usage: kvtool bake pair HIGH LOW -o OUT [--cage FILE] [--size WxH] [options of run]"
                       : "usage: kvtool bake run SCENE [--baker NAME] [--set TAG=V]... [--maps CODE,...] [--threads N] "
                         "[--trace-limit N] [--cancel-after TILES] [--material NAME=FILE]... [--print-plan] [--print-materials] [--save SCENE] [--validate]");
  if (p_pair && options.out.empty()) return fail("bake pair: -o OUT is required");
  // A new baker makes no map unless asked: the bake would write nothing.
  if (p_pair && !options.mapsGiven) return fail("no maps chosen: --maps CODE,… (kvtool bake maps lists them)");
  if (options.threads > 0) {
    // The software driver's, the job queue's and the CPU trace's threads (results do not depend
    // on them).
    setenv("LP_NUM_THREADS", std::to_string(options.threads).c_str(), 1);
  }
  std::signal(SIGINT, onInterrupt);
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("bake: no GPU device");
  int result = 0;
  {
    // With --threads the trace's Embree threads too (the CPU trace of a software device).
    orvo::SmartReference<orvo::GenericTraceBackend> backend(
        new orvo::GenericTraceBackend(options.threads > 0 ? uint32_t(options.threads) : 0u));
    if (!backend->isValid()) return fail("bake: Embree could not make a device");
    orvo::installTraceableScenes(orvo::SmartReference<orvo::TraceBackend>(backend.get()));
    std::string scenePath = p_args[1];
    std::filesystem::path scratch;
    if (p_pair) {
      std::error_code error;
      std::string folder = "kvbakepair-";
      folder += std::to_string(getpid());
      scratch = std::filesystem::temp_directory_path(error) / folder;
      std::filesystem::create_directories(scratch, error);
      scenePath = (scratch / "pair.txt").string();
      const std::string group = "Scene/Baker/Bake Group";
      std::ofstream script(scenePath);
      script << "add BAKO Baker\n";
      script << "call addGroup " << quoted("Scene/Baker") << "\n";
      // OBJ files as the fixture reader makes them, any other model through the model import.
      auto model = [&](const char* p_name, const std::string& p_file, const std::string& p_parent) {
        const std::string file = absolute(p_file);
        const bool obj = file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".obj") == 0;
        if (obj)
          script << "mesh " << p_name << " " << quoted(file) << " " << quoted(p_parent) << "\n";
        else
          script << "import " << quoted(file) << " " << quoted(p_parent) << "\n";
      };
      model("HighMesh", p_args[1], group + "/High");
      model("LowMesh", p_args[2], group + "/Low");
      if (!options.cage.empty()) {
        script << "call useCustomCage " << quoted(group + "/Low") << "\n";
        script << "mesh CageMesh " << quoted(absolute(options.cage)) << " " << quoted(group + "/Low/Cage") << "\n";
      }
      script << "set " << quoted("Scene/Baker") << " opath " << quoted(options.out) << "\n";
      if (options.sizeGiven && options.width >= 0 && options.height >= 0) {
        script << "set " << quoted("Scene/Baker") << " owidth " << options.width << "\n";
        script << "set " << quoted("Scene/Baker") << " oheight " << options.height << "\n";
      }
    }
    {
      orvo::SmartReference<orvo::Scene> scene = loadRenderScene(scenePath, options.materials);
      if (p_pair) {
        std::error_code error;
        std::filesystem::remove_all(scratch, error);
      }
      // A model that loads no mesh (a broken or foreign file) is bad input, as a broken OBJ is.
      auto meshless = [&](const char* p_part) {
        orvo::SceneObject* part = scene ? scene->findObjectByPath(std::string("Scene/Baker/Bake Group/") + p_part) : nullptr;
        return part && !scene->findObjectOfType(orvo::fourCC("MSHO"), part);
      };
      if (!scene) {
        result = 1;
      } else if (p_pair && (meshless("High") || meshless("Low"))) {
        result = fail(std::string("bake pair: ") + (meshless("High") ? p_args[1] : p_args[2]) + " brought no mesh");
      } else {
        if (options.width < 0 || options.height < 0) {
          result = fail("bake pair: bad --size");
        } else {
          result = bakeScene(scene, options);
        }
      }
    }
    orvo::installTraceableScenes(nullptr);
  }
  if (!session.close()) return fail("bake: the validation layer reported problems");
  return result;
}

}  // namespace

int runBakeGpuVerb(const Args& p_args) {
  if (p_args.empty()) return -1;
  if (p_args[0] == "run") return runVerb(p_args, false);
  if (p_args[0] == "pair") return runVerb(p_args, true);
  return -1;
}

}  // namespace kvtool
