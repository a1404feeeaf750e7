// The value converters, the shared store's copies and the callback slot, in the main
// interpreter of this program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/log.h"
#include "gui/control.h"
#include "image/image.h"
#include "resource/textureresource.h"
#include "python/pycallback.h"
#include "python/pythonhost.h"
#include "python/storeitems.h"
#include "python/wrappers.h"

namespace {

class PythonValues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::string home = std::string(::testing::TempDir()) + "/kv_python_values";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    orvo::startPython({"test_python"}, "");
  }
  void SetUp() override { ASSERT_TRUE(orvo::pythonStarted()); }
  void TearDown() override { PyErr_Clear(); }

  // A new reference to the value of a Python expression.
  static PyObject* eval(const char* p_expression) {
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* value = PyRun_String(p_expression, Py_eval_input, globals, globals);
    Py_DECREF(globals);
    if (!value) PyErr_Print();
    return value;
  }
  // The pending error's type name and text, cleared; "" when none.
  static std::string takeError() {
    if (!PyErr_Occurred()) return "";
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    std::string text = reinterpret_cast<PyTypeObject*>(type)->tp_name;
    PyObject* str = value ? PyObject_Str(value) : nullptr;
    if (str) text += std::string(": ") + PyUnicode_AsUTF8(str);
    Py_XDECREF(str);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    return text;
  }
};

TEST_F(PythonValues, ScalarConvertersAcceptTheirTypesAndNameTheOthers) {
  struct Case {
    const char* expression;
    char kind;  // f float, i int, b bool, s string
    const char* error;  // "" when accepted
    double value;
  };
  const Case cases[] = {
      {"True", 'f', "", 1.0},
      {"3", 'f', "", 3.0},
      {"2.5", 'f', "", 2.5},
      {"'x'", 'f', "TypeError: The attribute value must be a float", 0},
      {"-5", 'i', "", -5},
      {"True", 'i', "", 1},
      {"2.0", 'i', "TypeError: The attribute value must be an int", 0},
      {"2**40", 'i', "OverflowError: The attribute value must fit a 32-bit int", 0},
      {"True", 'b', "", 1},
      {"1", 'b', "TypeError: The attribute value must be a boolean", 0},
      {"b'x'", 's', "TypeError: The attribute value must be a string", 0},
      {"'\\ud800'", 's', "UnicodeEncodeError: 'utf-8' codec can't encode character '\\ud800' in position 0: surrogates not allowed", 0},
  };
  for (const Case& c : cases) {
    PyObject* value = eval(c.expression);
    ASSERT_NE(value, nullptr) << c.expression;
    bool ok = false;
    double got = 0;
    if (c.kind == 'f') {
      float f = -99.0f;
      ok = orvo::attrToFloat(value, f);
      got = f;
    } else if (c.kind == 'i') {
      int32_t i = -99;
      ok = orvo::attrToInt(value, i);
      got = i;
    } else if (c.kind == 'b') {
      bool b = false;
      ok = orvo::attrToBool(value, b);
      got = b ? 1 : 0;
    } else {
      std::string s;
      ok = orvo::attrToString(value, s);
    }
    Py_DECREF(value);
    EXPECT_EQ(ok, c.error[0] == '\0') << c.expression;
    EXPECT_EQ(takeError(), c.error) << c.expression;
    if (ok && c.kind != 's') {
      EXPECT_DOUBLE_EQ(got, c.value) << c.expression;
    }
  }
  float untouched = 7.0f;
  EXPECT_FALSE(orvo::attrToFloat(nullptr, untouched));
  EXPECT_EQ(takeError(), "TypeError: Cannot delete the attribute");
  EXPECT_EQ(untouched, 7.0f);
}

TEST_F(PythonValues, ListConvertersWantExactlyAListOfNumbers) {
  const char* refused[] = {"(1, 2, 3)", "[1, 2]", "[1, 'a', 3]", "[1, 2, 3, 4]"};
  for (const char* expression : refused) {
    PyObject* value = eval(expression);
    float v[3] = {9, 9, 9};
    EXPECT_FALSE(orvo::attrToVec3(value, v)) << expression;
    // The list's error, also for an item that is no number.
    EXPECT_EQ(takeError(), "TypeError: The attribute value must be a list of 3 floats") << expression;
    EXPECT_EQ(v[0], 9.0f) << expression;
    Py_DECREF(value);
  }
  PyObject* value = eval("[1, True, 2.5]");
  float v[3] = {};
  EXPECT_TRUE(orvo::attrToVec3(value, v));
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 1.0f);
  EXPECT_EQ(v[2], 2.5f);
  Py_DECREF(value);
  value = eval("list(range(16))");
  float m[16] = {};
  EXPECT_TRUE(orvo::attrToMatrix(value, m));
  EXPECT_EQ(m[15], 15.0f);
  Py_DECREF(value);
}

TEST_F(PythonValues, TheStoreKeepsCopiesAndRefusesOtherObjects) {
  orvo::StoreItems& store = orvo::StoreItems::instance();
  // None inside a value is kept like any other item.
  PyObject* value = eval("[1, 'a', b'b', 2.5, True, None, (1, 2), {(3, 'k'): [10**30], None: (None,)}]");
  ASSERT_TRUE(store.set("list", value));
  PyObject* first = store.get("list");
  PyObject* second = store.get("list");
  EXPECT_NE(first, value);
  EXPECT_NE(first, second);
  EXPECT_EQ(PyObject_RichCompareBool(first, value, Py_EQ), 1);
  // A change to one copy is not seen by the next reader.
  PyList_Append(first, Py_None);
  PyObject* third = store.get("list");
  EXPECT_EQ(PyObject_RichCompareBool(third, value, Py_EQ), 1);
  Py_DECREF(first);
  Py_DECREF(second);
  Py_DECREF(third);
  Py_DECREF(value);

  const char* refused[] = {"object()", "[1, len]", "{1: len}", "{1, 2}"};
  for (const char* expression : refused) {
    value = eval(expression);
    const uint32_t before = orvo::logEntryCount();
    EXPECT_FALSE(store.set("list", value)) << expression;
    EXPECT_EQ(takeError(),
              "TypeError: The store keeps only str, bytes, int, float, bool, list, tuple and dict values")
        << expression;
    EXPECT_GT(orvo::logEntryCount(), before) << expression << ": not logged";
    Py_DECREF(value);
  }
  // The refused value left the earlier one in place.
  PyObject* kept = store.get("list");
  EXPECT_TRUE(PyList_Check(kept));
  Py_DECREF(kept);

  // 32 levels of nesting are kept, 33 are not.
  PyObject* deep = eval("eval('[' * 32 + '1' + ']' * 32)");
  EXPECT_TRUE(store.set("deep", deep));
  Py_DECREF(deep);
  deep = eval("eval('[' * 33 + '1' + ']' * 33)");
  EXPECT_FALSE(store.set("deep", deep));
  takeError();
  Py_DECREF(deep);

  // An object met twice is copied once and comes back as one object, as deepcopy gives it: a
  // list doubled 30 times over holds a billion paths to its innermost list but 31 lists, and
  // a long text repeated is one text.
  PyObject* shared = eval("(lambda s, a: [s, s, a, a])('x' * 100000, [1])");
  ASSERT_TRUE(store.set("shared", shared));
  Py_DECREF(shared);
  PyObject* back = store.get("shared");
  ASSERT_TRUE(back && PyList_Check(back));
  ASSERT_EQ(PyList_GET_ITEM(back, 0), PyList_GET_ITEM(back, 1)) << "one text";
  ASSERT_EQ(PyList_GET_ITEM(back, 2), PyList_GET_ITEM(back, 3)) << "one list";
  Py_DECREF(back);
  PyObject* twice = eval("(lambda: [a := [], [a := [a, a] for i in range(30)]][1][-1])()");
  ASSERT_TRUE(twice);
  EXPECT_TRUE(store.set("doubled", twice));
  back = store.get("doubled");
  ASSERT_TRUE(back && PyList_Check(back) && PyList_GET_SIZE(back) == 2);
  EXPECT_EQ(PyList_GET_ITEM(back, 0), PyList_GET_ITEM(back, 1));
  Py_DECREF(back);
  Py_DECREF(twice);
  // Met again deeper than its first place, an object still counts its whole depth: 32 levels
  // of the innermost list under the outer list's second entry are refused.
  PyObject* deeper = eval("(lambda d: [d, [d]])(eval('[' * 31 + '1' + ']' * 31))");
  ASSERT_TRUE(deeper);
  EXPECT_FALSE(store.set("deeper", deeper));
  takeError();
  Py_DECREF(deeper);

  PyObject* missing = store.get("never stored");
  EXPECT_EQ(missing, Py_None);
  Py_DECREF(missing);
  missing = store.get("");
  EXPECT_EQ(missing, Py_None);
  Py_DECREF(missing);
}

TEST_F(PythonValues, ACallbackSlotTakesCallablesAndNoneAndKeepsItsCallableOtherwise) {
  orvo::PyCallback slot;
  PyObject* function = eval("len");
  ASSERT_TRUE(slot.setCallable(function));
  PyObject* five = eval("5");
  EXPECT_FALSE(slot.setCallable(five));
  EXPECT_EQ(takeError(), "TypeError: Callback function must be a Callable Object");
  EXPECT_FALSE(slot.setCallable(nullptr));
  EXPECT_EQ(takeError(), "TypeError: Callback function must be a Callable Object");
  PyObject* held = slot.getCallable();
  EXPECT_EQ(held, function);
  Py_DECREF(held);
  EXPECT_TRUE(slot.setCallable(Py_None));
  EXPECT_FALSE(slot.isSet());
  held = slot.getCallable();
  EXPECT_EQ(held, Py_None);
  Py_DECREF(held);
  Py_DECREF(five);
  Py_DECREF(function);
}

TEST_F(PythonValues, CountedWrappersHoldTheirObjectAndConvertersCheckTheKind) {
  orvo::ImageDesc desc;
  desc.width = desc.height = 2;
  orvo::ImageHandle image = orvo::createImage(desc);
  ASSERT_TRUE(image);
  const int32_t before = image->refCount();
  PyObject* wrapper = orvo::wrapImage(image.get());
  EXPECT_EQ(image->refCount(), before + 1);
  orvo::Image* held = nullptr;
  EXPECT_TRUE(orvo::attrToImage(wrapper, held));
  EXPECT_EQ(held, image.get());
  orvo::TextureResource* texture = nullptr;
  EXPECT_FALSE(orvo::attrToTexture(wrapper, texture));
  EXPECT_EQ(takeError(), "TypeError: The attribute value must be a Texture");
  orvo::SmartReference<orvo::Control> control;
  EXPECT_FALSE(orvo::attrToControl(wrapper, control));
  EXPECT_EQ(takeError(), "TypeError: The attribute value must be a Control");
  Py_DECREF(wrapper);
  EXPECT_EQ(image->refCount(), before);
  PyObject* none = orvo::wrapImage(nullptr);
  EXPECT_EQ(none, Py_None);
  Py_DECREF(none);
}

// Two wrappers of one image: a conversion gives only the converting wrapper a new image and
// releases its old reference; an in-place flip reaches every holder.
TEST_F(PythonValues, ImageWrappersSharingAnImageSplitOnConversionAndShareInPlaceChanges) {
  orvo::ImageDesc desc;
  desc.width = 1;
  desc.height = 2;
  orvo::ImageHandle image = orvo::createImage(desc);
  ASSERT_TRUE(image);
  uint8_t* pixels = image->level(0, 0).data;
  pixels[0] = 10;  // bottom row
  pixels[4] = 200;  // top row
  const int32_t before = image->refCount();
  PyObject* a = orvo::wrapImage(image.get());
  PyObject* b = orvo::wrapImage(image.get());
  ASSERT_TRUE(a && b);
  PyObject* result = PyObject_CallMethod(a, "convertPixelFormat", "i", 3);
  ASSERT_EQ(result, Py_None) << takeError();
  Py_DECREF(result);
  orvo::Image* heldA = nullptr;
  orvo::Image* heldB = nullptr;
  ASSERT_TRUE(orvo::attrToImage(a, heldA) && orvo::attrToImage(b, heldB));
  EXPECT_NE(heldA, image.get());
  EXPECT_EQ(heldA->format(), uint32_t(cpr::RGBA_FLOAT32));
  EXPECT_EQ(heldB, image.get());
  EXPECT_EQ(image->refCount(), before + 1);
  result = PyObject_CallMethod(b, "flipVertical", nullptr);
  ASSERT_EQ(result, Py_None) << takeError();
  Py_DECREF(result);
  EXPECT_EQ(pixels[0], 200);
  EXPECT_EQ(pixels[4], 10);
  // A refused format leaves the wrapper's image as it was.
  EXPECT_EQ(PyObject_CallMethod(b, "convertPixelFormat", "i", 12), nullptr);
  EXPECT_EQ(takeError(), "Exception: pixel format conversion failed - format may not be supported");
  ASSERT_TRUE(orvo::attrToImage(b, heldB));
  EXPECT_EQ(heldB, image.get());
  Py_DECREF(a);
  Py_DECREF(b);
  EXPECT_EQ(image->refCount(), before);
}

TEST_F(PythonValues, AControlOfAKindWithoutAPythonTypeIsRefusedAndReleased) {
  orvo::SmartReference<orvo::Control> control(new orvo::Control());
  orvo::Control* raw = control.get();
  raw->addReference();  // watched after the call
  const int32_t before = raw->refCount();
  EXPECT_EQ(orvo::wrapControl(std::move(control)), nullptr);
  EXPECT_EQ(takeError(), "NotImplementedError: The control is not implemented");
  EXPECT_EQ(raw->refCount(), before - 1);
  raw->dropReference();
}

}  // namespace
