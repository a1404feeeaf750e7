// Layer objects in the main interpreter of this program, on layers outside any project: the
// cached generated types, the cycle between a layer object and its maps, and what the objects
// do once the layer's content effect was replaced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/smartreference.h"
#include "effects/effectclasses.h"
#include "effects/effectlevels.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "python/pytextureproject.h"
#include "python/pythonhost.h"
#include "python/pythonplugin.h"

namespace {

// An effect with a double parameter: none of the program's effects registers one yet.
class WideEffect : public orvo::Effect {
 public:
  // The parameter is registered by the member's address, so a write from Python lands in weight
  // itself, where the double test reads it. Python sees the name "fine weight" as the attribute
  // fineWeight.
  WideEffect() { registerParameter("fine weight", orvo::EffectParameterKind::Double, typeid(double), &weight); }
  orvo::EffectType typeTag() const override { return orvo::effectTag("WIDE"); }
  std::string displayName() const override { return "Wide Test"; }
  double weight = 0.125;
};

// The suite shares one interpreter, while each test gets a globals dict of its own: bind puts
// layer objects into it, run executes statements there and text evaluates an expression to its
// str.
class PythonLayerObjects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::string home = std::string(::testing::TempDir()) + "/kv_python_layers";
    // Set before startPython, so the interpreter already starts with the data directory under the
    // test's temporary one.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    orvo::registerEffectClasses();
    orvo::startPython({"test_python"}, "");
  }
  void SetUp() override {
    ASSERT_TRUE(orvo::pythonStarted());
    m_globals = PyDict_New();
    PyDict_SetItemString(m_globals, "__builtins__", PyEval_GetBuiltins());
    // error takes a callable so that the tested expression is evaluated inside the try. It returns
    // '' when nothing was raised, otherwise the exception as "Type: message".
    run("import gc\n"
        "def error(f):\n"
        "    try:\n"
        "        f()\n"
        "        return ''\n"
        "    except Exception as e:\n"
        "        return type(e).__name__ + ': ' + str(e)\n");
  }
  void TearDown() override {
    // The function error and this dict refer to each other, so dropping the reference alone does
    // not free the bound objects; that waits for a garbage collection. Tests that compare
    // reference counts therefore delete their names and collect first. The X form covers a SetUp
    // that stopped before making the dict.
    Py_XDECREF(m_globals);
    PyErr_Clear();
  }

  static orvo::SmartReference<orvo::Layer> layerWith(const char* p_tag) {
    orvo::SmartReference<orvo::Layer> layer(new orvo::Layer());
    layer->setContentEffect(orvo::createEffect(orvo::effectTag(p_tag), layer.get()));
    return layer;
  }
  void bind(const char* p_name, orvo::Layer* p_layer) {
    PyObject* object = orvo::wrapLayer(p_layer);
    ASSERT_NE(object, nullptr);
    PyDict_SetItemString(m_globals, p_name, object);
    // The dict holds its own reference, so after this one is dropped a "del" of the name in Python
    // can release the wrapper.
    Py_DECREF(object);
  }
  void run(const char* p_source) {
    PyObject* result = PyRun_String(p_source, Py_file_input, m_globals, m_globals);
    if (!result) PyErr_Print();
    // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
    // checks still run.
    ASSERT_NE(result, nullptr) << p_source;
    Py_DECREF(result);
  }
  std::string text(const char* p_expression) {
    PyObject* value = PyRun_String(p_expression, Py_eval_input, m_globals, m_globals);
    if (!value) {
      PyErr_Print();
      // A marker instead of an assertion, as ASSERT cannot be used in a function returning a
      // value; the caller's comparison then fails and shows it.
      return "<raised>";
    }
    PyObject* str = PyObject_Str(value);
    std::string out = str ? PyUnicode_AsUTF8(str) : "";
    Py_XDECREF(str);
    Py_DECREF(value);
    return out;
  }

  PyObject* m_globals = nullptr;
};

TEST_F(PythonLayerObjects, WrapsOfOneEffectShareTheirTypeAndEveryEffectKindGetsItsOwn) {
  auto a = layerWith("PRLN");
  auto b = layerWith("PRLN");
  auto c = layerWith("CXRD");
  // Without a content effect the layer still gets a type, the one ending in None, and the maps
  // checked below read as None.
  orvo::SmartReference<orvo::Layer> group(new orvo::Layer());
  bind("a", a.get());
  bind("b", b.get());
  bind("c", c.get());
  bind("g", group.get());
  EXPECT_EQ(text("type(a) is type(b)"), "True");
  EXPECT_EQ(text("type(a) is type(c)"), "False");
  EXPECT_EQ(text("type(a).__name__, type(c).__name__, type(g).__name__"),
            "('TextureProjectLayerPerlin', 'TextureProjectLayerCheckered', 'TextureProjectLayerNone')");
  EXPECT_EQ(text("a.maps is not b.maps and a.maps.albedo['gradient'] is not b.maps.albedo['gradient']"), "True");
  EXPECT_EQ(text("[getattr(g.maps, m) for m in ('mask', 'albedo', 'sheenRoughness')]"), "[None, None, None]");
}

TEST_F(PythonLayerObjects, ALayerObjectAndItsMapsAreCollectedTogether) {
  auto layer = layerWith("FILL");
  const int32_t before = layer->refCount();
  bind("x", layer.get());
  run("m = x.maps.albedo['channel']\np = x.projection\n");
  // One more reference, not three: the map and the projection taken from x add none of their own
  // to the layer.
  EXPECT_EQ(layer->refCount(), before + 1);
  // All three names must go, since a surviving map would keep the cycle reachable. Deleting them
  // is not enough either, as the cycle's members still hold each other until the collector runs.
  run("del x, m, p\ngc.collect()\n");
  EXPECT_EQ(layer->refCount(), before) << "the cycle between the layer object and its maps was not collected";
}

TEST_F(PythonLayerObjects, AReplacedContentEffectLosesTheObjectsBuiltForTheOldOne) {
  auto perlin = layerWith("PRLN");
  auto fill = layerWith("FILL");
  auto levels = layerWith("LEVL");
  auto curves = layerWith("CURV");
  bind("n", perlin.get());
  bind("f", fill.get());
  bind("l", levels.get());
  bind("c", curves.get());
  run("pr = n.projection\ngr = n.maps.albedo['gradient']\nsu = f.maps.albedo['channel']\n"
      "lv = l.maps.albedo['levelG']\nsp = c.maps.albedo['splineB']\n"
      "n.intensity = 0.25\npr.position = [1, 2, 3]\ngr.addColor([1, 0, 0], 0.5, 0.25)\n");
  // While the effects stay, the objects edit them.
  EXPECT_EQ(text("n.intensity, pr.position, gr.getColorCount(), su.mode"), "(0.25, [1.0, 2.0, 3.0], 3, 'texture')");
  // Rasterizing, pasted settings and undo give a layer another effect, of its type or of another.
  perlin->setContentEffect(orvo::createEffect(orvo::effectTag("PRLN"), perlin.get()));
  fill->setContentEffect(orvo::createEffect(orvo::effectTag("PINT"), fill.get()));
  levels->setContentEffect(orvo::createEffect(orvo::effectTag("LEVL"), levels.get()));
  curves->setContentEffect(nullptr);
  // Perlin and levels got a new effect of the same type, fill one of another type and curves none;
  // the old objects fail in all of these, so they follow the effect object, not its type. Both
  // reads and writes are tried. n.name still works, being the layer's own and not the effect's.
  const struct {
    const char* expression;
    const char* error;
  } cases[] = {
      {"n.intensity", "RuntimeError: Lost reference to this Layer."},
      {"setattr(n, 'intensity', 0.5)", "RuntimeError: Lost reference to this Layer."},
      {"pr.position", "RuntimeError: Lost reference to this projector."},
      {"setattr(pr, 'scale', [2, 2, 2])", "RuntimeError: Lost reference to this projector."},
      {"gr.getColorCount()", "RuntimeError: Lost reference to this Gradient Data."},
      {"gr.reset()", "RuntimeError: Lost reference to this Gradient Data."},
      {"f.material", "RuntimeError: Lost reference to this Layer."},
      {"su.mode", "RuntimeError: Lost reference to this Material Surface Map."},
      {"setattr(su, 'color', [1, 0, 0])", "RuntimeError: Lost reference to this Material Surface Map."},
      {"lv.reset()", "RuntimeError: Lost reference to this Level Data."},
      {"sp.getHandleCount()", "RuntimeError: Lost reference to this Spline."},
      {"n.name", ""},
  };
  for (const auto& c : cases) {
    const std::string expression = std::string("error(lambda: ") + c.expression + ")";
    EXPECT_EQ(text(expression.c_str()), c.error) << c.expression;
  }
  // The new effect has its own settings, untouched by the old objects.
  bind("n2", perlin.get());
  // The old objects had set intensity 0.25 and position [1, 2, 3]; neither may show up through a
  // fresh wrapper.
  EXPECT_EQ(text("n2.intensity != 0.25 and n2.projection.position == [0.0, 0.0, 0.0]"), "True");
}

TEST_F(PythonLayerObjects, AGammaSetByAPluginMovesThePanelsGammaKnob) {
  auto layer = layerWith("LEVL");
  auto* levels = dynamic_cast<orvo::EffectLevels*>(layer->contentEffect.get());
  ASSERT_NE(levels, nullptr);
  bind("l", layer.get());
  // The expected knobs fit two straight pieces meeting at gamma 1, knob 0.5. Towards 0.01 the knob
  // rises to 1, so 0.505, halfway, gives 0.75; towards 10 it falls to 0, so 5.5 gives 0.25. 20 and
  // 0.001 lie beyond the ends: the knob stops at 0 and 1 while the gamma is stored unclamped.
  const struct {
    float gamma, knob;
  } cases[] = {{0.505f, 0.75f}, {5.5f, 0.25f}, {1.0f, 0.5f}, {20.0f, 0.0f}, {0.001f, 1.0f}};
  for (const auto& c : cases) {
    const std::string call = "l.maps.albedo['levelG'].setLevel('G', 0, " + std::to_string(c.gamma) + ", 1, 0, 1)\n";
    run(call.c_str());
    const orvo::EffectLevels::LevelData& record = levels->levels[2][2];
    EXPECT_FLOAT_EQ(record.gamma, c.gamma) << "stored as given";
    EXPECT_NEAR(record.gammaT, c.knob, 1e-5f) << "gamma " << c.gamma;
  }
}

TEST_F(PythonLayerObjects, ADoubleParameterKeepsItsWidth) {
  orvo::SmartReference<orvo::Layer> layer(new orvo::Layer());
  // The raw pointer stays usable because the layer holds the effect until the test ends.
  auto* effect = new WideEffect();
  layer->setContentEffect(orvo::SmartReference<orvo::Effect>(effect));
  bind("w", layer.get());
  // The type's name is built from displayName with its space removed. The doc says float because
  // Python's float is itself a double.
  EXPECT_EQ(text("type(w).__name__, type(w).fineWeight.__doc__"),
            "('TextureProjectLayerWideTest', 'fineWeight: float\\nA property of a layer.')");
  EXPECT_EQ(text("w.fineWeight"), "0.125");
  run("w.fineWeight = 3\n");
  // Read straight from the member: a setter that stored a four-byte float at this address would
  // not leave 3.0 in the double.
  EXPECT_EQ(effect->weight, 3.0);
  EXPECT_EQ(text("w.fineWeight"), "3.0");
}

}  // namespace

namespace {

// A layer object handed to a plugin's own interpreter as the global x.
void giveLayer(orvo::PythonPlugin& r_plugin, orvo::Layer* p_layer) {
  // Must come first: the calls below act on the current interpreter, and both the wrapper and
  // __main__ have to be the plugin's.
  r_plugin.makeCurrent();
  PyObject* object = orvo::wrapLayer(p_layer);
  ASSERT_NE(object, nullptr);
  // A borrowed reference, so unlike object it is not released here.
  PyObject* main = PyImport_AddModule("__main__");
  ASSERT_NE(main, nullptr);
  PyDict_SetItemString(PyModule_GetDict(main), "x", object);
  Py_DECREF(object);
}

TEST_F(PythonLayerObjects, EveryInterpreterBuildsItsOwnTypesAndEndsWithThem) {
  auto layer = layerWith("PRLN");
  const int32_t before = layer->refCount();
  bind("here", layer.get());
  // The second round shows that the types can be built again after an interpreter that had them
  // was closed.
  for (int round = 0; round < 2; ++round) {
    orvo::PythonPlugin plugin(nullptr, "");
    plugin.start();
    ASSERT_TRUE(plugin.isRunning());
    giveLayer(plugin, layer.get());
    // The plugin's type is its own and named in its own module.
    plugin.runCommand("import orvo\ng = x.maps.albedo['gradient']\n"
                      "x.intensity = 0.75 if type(x) is getattr(orvo, 'orvo.TextureProjectLayerPerlin') else 0.1\n");
    // x and g are still alive in the plugin here, so closing has to release them along with their
    // hold on the layer.
    plugin.close();
    EXPECT_FALSE(plugin.isRunning());
  }
  // The main interpreter's objects and type are untouched by the plugins that came and went.
  EXPECT_EQ(text("here.intensity, type(here).__name__"), "(0.75, 'TextureProjectLayerPerlin')");
  run("del here\ngc.collect()\n");
  // Equal only if both plugins' wrappers and the main interpreter's have let go of the layer.
  EXPECT_EQ(layer->refCount(), before);
}

}  // namespace
