/*
 * Gives Python scripts the user-interface controls of orvo: windows, buttons, fields, sliders,
 * lists and the containers that hold windows. Each control is a subclass of a GUI class that keeps
 * its value in a member the GUI is bound to, and passes GUI events on to Python callables. A
 * Python wrapper holds a reference to its control, and attribute code casts it back through held,
 * live or checked. Wrappers are also listed in one shared set, so that releasePluginWindow can
 * empty those of a whole window tree when its plugin lets the window go. fillControlTypes has to
 * fill the type objects before Python readies them.
 */
#include "python/pyuicontrols.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "app/editor.h"
#include "core/log.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/desktop.h"
#include "gui/drawer.h"
#include "gui/fontsheets.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "gui/scrollbox.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowstack.h"
#include "python/orvotypes.h"
#include "python/pluginmanager.h"
#include "python/pyattrhelpers.h"
#include "python/pycallback.h"
#include "python/pythonhost.h"
#include "python/pythonplugin.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

// ---------------------------------------------------------------------------------------------
// Control classes

// The callables of a plugin control; released when its window leaves the plugin.
class CallbackHolder {
 public:
  virtual ~CallbackHolder() = default;
  // Run by releasePluginWindow on each holder in a window's tree. Slots are overwritten with None
  // rather than a null pointer, since null means a deleted attribute to the setters here. The
  // reference taken around the call keeps the count of None balanced whatever setCallable does
  // with its own.
  void releaseCallables() {
    for (PyCallback* slot : m_slots) {
      Py_INCREF(Py_None);
      slot->setCallable(Py_None);
      Py_DECREF(Py_None);
    }
  }

 protected:
  // Stores the address of the slot, so the slot has to be a member of the same control and the
  // control must not be copied or moved. A subclass that adds a slot without passing it here would
  // keep that callable after its window was released.
  void hold(PyCallback& r_slot) { m_slots.push_back(&r_slot); }

 private:
  std::vector<PyCallback*> m_slots;
};

void dropFocusInside(Control* p_root);

// The drawers and scroll boxes of plugins that exist: a window's note of the container holding
// it is trusted only while that container is in this set.
std::unordered_set<const Control*>& liveContainers() {
  // Filled by the constructors of CallbackDrawer and CallbackScrollBox and emptied by their
  // destructors. Lookups compare addresses and do not dereference, so a pointer to a destroyed
  // container may be tested here.
  static std::unordered_set<const Control*> containers;
  return containers;
}

// The window behind orvo.UIWindow. It is either in its plugin's set of windows, with owner and
// mainWrapper set, or held by another control, in which case leavePluginForContainer has cleared
// both.
class PyAutoWindow : public AutoWindow {
 public:
  explicit PyAutoWindow(const char* p_title) : AutoWindow(p_title) {}
  ~PyAutoWindow() override = default;
  uint32_t typeCode() const override { return controlCode("AWND"); }
  // Calls Control::setQuad rather than the one of AutoWindow. The content and preferred sizes are
  // written after layout, so the size of the quad is what stands at the end, not a size that
  // follows from the elements.
  void setQuad(const GUIQuad& p_quad) override {
    Control::setQuad(p_quad);
    layout();
    contentWidth = p_quad.width();
    contentHeight = p_quad.height();
    setPreferredWidth(p_quad.width());
    setPreferredHeight(p_quad.height());
  }
  // The frame holding the window went away: when the window still belongs to its plugin, the
  // user closed it, which ends the plugin.
  void onDetach() override {
    AutoWindow::onDetach();
    // The order of the tests matters: owner is a plain pointer that may outlive its plugin, so
    // exists must be asked before ownsWindow reads through it. A window that removeWindow or a
    // container has already taken from the plugin stops here.
    if (!owner || !PythonPlugin::exists(owner) || !owner->ownsWindow(this)) return;
    // Closing the plugin can drop the other references to this window, and the lines below still
    // read its members.
    SmartReference<Control> keep(this);
    if (PluginManager* manager = owner->owner())
      manager->closePluginWithWindow(getText(), owner);
    // The manager may have ended and destroyed the plugin, so it is looked up again. If the plugin
    // still owns the window, as the console does because it has no manager, the window is taken
    // out of it directly. The plugin is made current first, since releasing a window drops Python
    // references.
    if (PythonPlugin::exists(owner) && owner->ownsWindow(this)) {
      owner->makeCurrent();
      owner->removeWindow(this);
    }
  }
  // Taken in windowNew on top of the reference given to the script, so a window stays open when
  // the script keeps no variable for it. Given back by leavePluginForContainer or
  // releasePluginWindow.
  PyObject* mainWrapper = nullptr;  // one reference, or null
  // Cleared when the window goes into another control or is released; onDetach then leaves the
  // plugin alone.
  PythonPlugin* owner = nullptr;
  Control* container = nullptr;  // the drawer or scroll box it was placed in, or null (not owned)
};

// The click handler captures this, as the handlers of the classes below do, so it is tied to the
// one object it was made in.
class CallbackButton : public Button, public CallbackHolder {
 public:
  explicit CallbackButton(const char* p_label) : Button(p_label) {
    hold(onClick);
    clickCallback = Function<void(Button*)>([this](Button*) { onClick.invoke(); });
  }
  uint32_t typeCode() const override { return controlCode("PBTN"); }
  PyCallback onClick;
};

class CallbackCheckBox : public CheckBox, public CallbackHolder {
 public:
  explicit CallbackCheckBox(const char* p_label) : CheckBox(p_label) {
    hold(onChange);
    // The box and the Python attribute share this variable: a click changes it through the
    // binding, and a script reads or writes the member directly. The same arrangement serves the
    // list box, the text fields and the sliders.
    bindBool(&value);
    clickCallback = Function<void(Control*)>([this](Control*) { onChange.invoke(); });
  }
  uint32_t typeCode() const override { return controlCode("PCBX"); }
  bool value = false;
  PyCallback onChange;
};

// Has no callable of its own, so it is not a CallbackHolder. The picker works through accessors on
// three floats: alpha is reported as 1 and the alpha handed to the setter is dropped, which is why
// Python sees three components.
class CallbackColorPicker : public ColorPicker {
 public:
  explicit CallbackColorPicker(const char* p_label) : ColorPicker(p_label) {
    Getter getter;
    getter.set([this](ColorRGBA& r_color) {
      r_color.r = color[0];
      r_color.g = color[1];
      r_color.b = color[2];
      r_color.a = 1.0f;
    });
    Setter setter;
    setter.set([this](const ColorRGBA& p_color, bool, float*) {
      color[0] = p_color.r;
      color[1] = p_color.g;
      color[2] = p_color.b;
    });
    setAccessors(std::move(getter), std::move(setter));
  }
  uint32_t typeCode() const override { return controlCode("PCPK"); }
  float color[3] = {1.0f, 1.0f, 1.0f};
};

class CallbackDrawer : public Drawer, public CallbackHolder {
 public:
  explicit CallbackDrawer(const char* p_title) : Drawer(p_title) {
    liveContainers().insert(this);
    hold(onOpenClose);
    // Runs when the drawer opens or closes. The focus is dropped and the content laid out before
    // the Python callable is invoked, so a callback finds the drawer in its new state. An empty
    // drawer skips straight to the callback.
    onToggle = Function<void()>([this] {
      if (SmartReference<AutoWindow> inside = getContent()) {
        // Closed from Python, the drawer takes the focus from the fields it hides.
        if (!isOpen()) dropFocusInside(inside.get());
        inside->layout();
        inside->requestLayout();
      }
      onOpenClose.invoke();
    });
  }
  // Without this the address would stay in the set, and leavePlace would cast and call through a
  // destroyed drawer.
  ~CallbackDrawer() override { liveContainers().erase(this); }
  uint32_t typeCode() const override { return controlCode("PDWR"); }
  PyCallback onOpenClose;
};

class CallbackListBox : public ListBox, public CallbackHolder {
 public:
  explicit CallbackListBox(const char* p_label) : ListBox(p_label) {
    hold(onSelectSlot);
    hold(onMenuOpen);
    bindInt(&selected);
    // The new index is stored before the callable runs, so a script that reads selectedItem inside
    // onSelect gets the new choice and not the previous one.
    onSelect.set([this](int, int p_new) {
      selected = p_new;
      onSelectSlot.invoke();
    });
    beforeOpen = Function<void(Control*)>([this](Control*) { onMenuOpen.invoke(); });
  }
  uint32_t typeCode() const override { return controlCode("PLBX"); }
  // -1 stands for no selection; clearItems and selectNone bring it back to that.
  int32_t selected = -1;
  PyCallback onSelectSlot;
  PyCallback onMenuOpen;
};

class CallbackScrollBox : public ScrollBox {
 public:
  CallbackScrollBox() { liveContainers().insert(this); }
  ~CallbackScrollBox() override { liveContainers().erase(this); }
  uint32_t typeCode() const override { return controlCode("PSBX"); }
};

// A control has one place. Before it goes into p_place it leaves the window that lists it as an
// item and, for a plugin window, the drawer or scroll box holding it: kept in two, it was drawn
// in both at the place of the last layout, over the other's controls there.
void leavePlace(Control* p_control, Control* p_place) {
  // The window or container left below may hold the last reference to the control, which the
  // caller still has to place.
  SmartReference<Control> keep(p_control);
  if (auto* previous = dynamic_cast<AutoWindow*>(p_control->parentControl())) {
    // An element is recorded twice, as a layout item and as a child, because windowAddElement adds
    // it both ways. Both records have to go, or the control would still be found in the old
    // window.
    previous->remove(SmartReference<Control>(p_control));
    previous->removeChild(SmartReference<Control>(p_control));
    // When the element is moved within one window, the layout is left to windowAddElement, which
    // lays that window out after adding the element again.
    if (previous != p_place) {
      previous->layout();
      previous->requestLayout();
    }
  }
  auto* window = dynamic_cast<PyAutoWindow*>(p_control);
  if (!window) return;
  Control* holder = window->container;
  window->container = nullptr;
  // The note is cleared first and the old holder is touched only after its address is found among
  // the live containers, since the note owns nothing and the holder may be gone. A holder that
  // equals the new place keeps its content, as the caller is about to set the same window there
  // again.
  if (!holder || holder == p_place || !liveContainers().count(holder)) return;
  if (auto* drawer = dynamic_cast<CallbackDrawer*>(holder)) {
    // The note can be out of date. If a drawer held window A and was then given B, A still names
    // that drawer; moving A elsewhere must not empty the drawer of B. The scroll box is checked
    // for the same reason.
    if (drawer->getContent().get() != window) return;
    drawer->setContent(SmartReference<AutoWindow>());
    drawer->requestLayout();
  } else if (auto* box = dynamic_cast<CallbackScrollBox*>(holder)) {
    if (box->getContent().get() != window) return;
    box->setContent(SmartReference<Control>());
    box->requestLayout();
  }
}

// The common part of the three text fields; subclasses add the bound value. The Python onChange is
// wired to the box's onEnter hook, not to its onChange.
class BaseTextfield : public TextBox, public CallbackHolder {
 public:
  BaseTextfield() : TextBox(nullptr) {
    hold(onChangeSlot);
    hold(onCancelSlot);
    // Matches a width of 0: no fixed width, and the field stretches sideways. textFieldSetWidth
    // switches between this state and a fixed width.
    setStretch(true, false);
    setFixedWidth(0.0f);
    onCancel = Function<void(Control*)>([this](Control*) { onCancelSlot.invoke(); });
    onEnter = Function<void(Control*)>([this](Control*) { onChangeSlot.invoke(); });
  }
  PyCallback onChangeSlot;
  PyCallback onCancelSlot;
  // The number the script last set, kept as given. A negative width therefore reads back
  // unchanged, although the box itself is given 0.
  float width = 0.0f;
};

class TextfieldString : public BaseTextfield {
 public:
  // Binding in the constructor body is early enough, as the member exists by then, and the address
  // holds for the life of the field. Each subclass binds its own type, so the text box does the
  // conversion between text and value.
  TextfieldString() { bindString(&value); }
  uint32_t typeCode() const override { return controlCode("PTFS"); }
  std::string value;
};

class TextFieldInt : public BaseTextfield {
 public:
  TextFieldInt() { bindInt(&value); }
  uint32_t typeCode() const override { return controlCode("PTFI"); }
  int32_t value = 0;
};

class TextfieldFloat : public BaseTextfield {
 public:
  TextfieldFloat() { bindFloat(&value); }
  uint32_t typeCode() const override { return controlCode("PTFF"); }
  float value = 0.0f;
};

// A slider and a text box in a frameless window. The subclasses bind both to one variable, so
// dragging and typing change the same value, and either one invokes the same onChange. It is an
// AutoWindow but not a PyAutoWindow, so drawers and scroll boxes do not accept it as content.
class BaseSlider : public AutoWindow, public CallbackHolder {
 public:
  BaseSlider() : AutoWindow(nullptr) {
    hold(onChange);
    setDrawFrame(false);
    marginX = marginY = 0.0f;
    slider = SmartReference<Slider>(new Slider(nullptr));
    slider->onChange = Function<void(Control*)>([this](Control*) { onChange.invoke(); });
    box = SmartReference<TextBox>(new TextBox(nullptr));
    box->onChange = Function<void(Control*)>([this](Control*) { onChange.invoke(); });
    add(SmartReference<Control>(slider.get()));
    add(SmartReference<Control>(box.get()));
    GUIQuad q;
    // The row is 1.25 text sizes high, rounded down to whole units: a text size of 13 gives 16.25
    // and so 16. The width of 1 is a starting value, as the horizontal stretch stays on after the
    // constructor.
    q.setRect(0.0f, 0.0f, 1.0f, std::floor(1.25f * getTextStyle().size));
    setQuad(q);
    setStretch(true, true);
    layout();
    setStretch(true, false);
    layout();
    sizeToContent(false, false);
  }
  void setRange(float p_min, float p_max, float p_exponent, float p_centre, const char* p_label) {
    slider->setRange(p_min, p_max);
    // An exponent of 0 or less is replaced by 1, here and in sliderSetExponent, so the slider is
    // not handed one it would have to divide by or raise to a negative power.
    slider->setExponent(p_exponent > 0.0f ? p_exponent : 1.0f);
    slider->setCenter(p_centre);
    slider->setText(p_label);
  }
  PyCallback onChange;
  SmartReference<Slider> slider;
  SmartReference<TextBox> box;
};

class SliderInt : public BaseSlider {
 public:
  SliderInt() {
    // Both parts point at the same integer. This is also the number Python reads and writes, so it
    // stays exact even where the float range of the slider is rounded.
    slider->bindInt(&value);
    box->bindInt(&value);
  }
  uint32_t typeCode() const override { return controlCode("PSLI"); }
  int32_t value = 0;
};

class SliderFloat : public BaseSlider {
 public:
  SliderFloat() {
    slider->bindFloat(&value);
    box->bindFloat(&value);
  }
  uint32_t typeCode() const override { return controlCode("PSLF"); }
  float value = 0.0f;
};

// ---------------------------------------------------------------------------------------------
// Wrappers

std::unordered_set<PyPlainWrapper*>& liveWrappers() {
  // Plain pointers without a Python reference, so being listed does not keep a wrapper alive. An
  // entry is added by registerControlWrapper and has to be erased before the wrapper's memory is
  // freed.
  static std::unordered_set<PyPlainWrapper*> wrappers;
  return wrappers;
}

Control* heldControl(PyObject* p_self) {
  // Null once releasePluginWindow has emptied the wrapper. The casts are unchecked, so p_self must
  // be a wrapper of a control; Python sees to that for functions reached through the type tables.
  return static_cast<Control*>(reinterpret_cast<PyPlainWrapper*>(p_self)->object);
}

template <class T>
T* held(PyObject* p_self) {
  // A dynamic cast of null gives null, so one test by the caller covers both an emptied wrapper
  // and a control of another class. No Python error is set, unlike in live and checked.
  return dynamic_cast<T*>(heldControl(p_self));
}

// The control check of the methods: a wrapper whose window has gone raises, as its attributes
// do, where the call did nothing and the plugin could not tell.
template <class T>
T* live(PyObject* p_self) {
  T* control = held<T>(p_self);
  if (!control) PyErr_SetString(PyExc_TypeError, "The Control doesn't exist anymore");
  return control;
}

// The control check of the attribute getters and setters: the wrapper itself through the
// converter ("The Control doesn't exist anymore" for an emptied one).
template <class T>
T* checked(PyObject* p_self) {
  // This reference ends with the function. The returned pointer stays good because the wrapper
  // holds a reference of its own, and it lasts as long as the wrapper is neither freed nor
  // emptied.
  SmartReference<Control> control;
  if (!attrToControl(p_self, control)) return nullptr;
  T* typed = dynamic_cast<T*>(control.get());
  if (!typed) PyErr_SetString(PyExc_TypeError, "The Control doesn't exist anymore");
  return typed;
}

// Python calls an attribute setter with a null value for a del statement, so a setter has to test
// for it before it looks at the object.
bool notDeleted(PyObject* p_value) {
  if (p_value) return true;
  PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
  return false;
}

bool exactBool(PyObject* p_value, bool& r_value) {
  if (!notDeleted(p_value)) return false;
  // No truth test is made: 1, 0 or a string is refused, and only True and False pass. Python has
  // one object for each, so comparing with Py_True below is enough.
  if (!PyBool_Check(p_value)) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a boolean");
    return false;
  }
  r_value = p_value == Py_True;
  return true;
}

bool setCallback(PyCallback& r_slot, PyObject* p_value) {
  if (!p_value) {
    PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
    return false;
  }
  return r_slot.setCallable(p_value);
}

// The temporary reference owns a control fresh from new, so the control is freed when no wrapper
// can be made for it.
PyObject* wrapNew(Control* p_control) { return wrapControl(SmartReference<Control>(p_control)); }

// The entry goes first. Otherwise a later releasePluginWindow would walk the set and read a
// wrapper whose memory is gone.
void uiWrapperDealloc(PyObject* p_object) {
  liveWrappers().erase(reinterpret_cast<PyPlainWrapper*>(p_object));
  countedWrapperDealloc(p_object);
}

// A plain string argument, keyword "name".
bool nameArgument(PyObject* p_args, PyObject* p_kwargs, const char* p_default, std::string& r_name) {
  static const char* keywords[] = {"name", nullptr};
  // The parsed pointer belongs to the argument object, so the text is copied into r_name before
  // returning. An omitted argument leaves the default in place.
  const char* name = p_default;
  if (!PyArg_ParseTupleAndKeywords(p_args, p_kwargs, "|s", const_cast<char**>(keywords), &name)) return false;
  r_name = name;
  return true;
}

void collectControls(Control* p_control, std::unordered_set<Control*>& r_seen);
void leavePluginForContainer(PyAutoWindow* p_window);

// True when p_inner is p_outer or lies anywhere in its tree (contents of drawers and scroll boxes
// included): placing p_outer inside p_inner would make a control its own ancestor, whose layout
// and drawing never end.
bool holds(Control* p_outer, Control* p_inner) {
  // Walks the whole tree of p_outer, which includes p_outer itself, so placing a window directly
  // inside itself is caught too.
  std::unordered_set<Control*> controls;
  collectControls(p_outer, controls);
  return controls.count(p_inner) != 0;
}

// The keyboard focus leaves a window's controls when they go out of sight (the window is cleared,
// hidden or closed): a field keeping it went on taking the keys typed afterwards, unseen, and
// held the program's shortcuts (Ctrl+Z, Ctrl+S) from the user until the next click.
void dropFocusInside(Control* p_root) {
  SmartReference<Control> focus = getKeyboardFocus();
  if (!focus || !p_root) return;
  std::unordered_set<Control*> controls;
  collectControls(p_root, controls);
  // Climbs from the focused control instead of looking it up once, because the focus may sit on an
  // inner part that the walk of the tree does not list, while one of its parents is listed.
  for (Control* c = focus.get(); c; c = c->parentControl())
    if (controls.count(c)) {
      setKeyboardFocus(nullptr);
      return;
    }
}

// Returns false so that takeWindow can set the error and report failure in one statement.
bool refuseCycle() {
  PyErr_SetString(PyExc_ValueError, "A window cannot be placed inside itself");
  return false;
}

// ---- orvo.UIWindow

PyObject* windowNew(PyTypeObject*, PyObject* p_args, PyObject* p_kwargs) {
  std::string name;
  if (!nameArgument(p_args, p_kwargs, "New Object", name)) return nullptr;
  // The title is checked against the plugin's own windows and, in its registered form, against
  // those of the program. The registered form merges some titles: "a/b" and "a_b" both become
  // "py_a_b", so the second of them is refused while the first is open.
  PythonPlugin* plugin = PythonPlugin::current();
  // 1.
  // Nor may another plugin's window (the same plugin run twice) hold the name: the program keeps
  // one window under each name, so the later one would push the earlier out of its frame, and
  // closing either plugin would take the other's frame with it.
  if ((plugin && plugin->hasWindow(name)) || (Editor::Main && Editor::Main->findWindow(pluginWindowName(name)))) {
    raiseLogged(PyExc_NameError, "Every UIWindow name must be unique.");
    return nullptr;
  }
  // 2-4.
  SmartReference<PyAutoWindow> window(new PyAutoWindow(name.c_str()));
  // Set before the window joins the plugin, so that onDetach already knows the owner if the frame
  // goes away.
  window->owner = plugin;
  GUIQuad q;
  q.setRect(0.0f, 0.0f, 300.0f, 200.0f);
  window->setQuad(q);
  window->setPreferredWidth(300.0f);
  window->setPreferredHeight(200.0f);
  window->clearDockingFlags();
  // 5-6.
  if (plugin) plugin->addWindow(window.get());
  // 7.
  PyObject* wrapper = wrapNew(window.get());
  if (!wrapper) return nullptr;
  // Two references from here on: one is returned to the script and one is kept by the window in
  // mainWrapper.
  Py_INCREF(wrapper);
  window->mainWrapper = wrapper;
  return wrapper;
}

void windowDealloc(PyObject* p_object) {
  // A wrapper already emptied by releasePluginWindow has a null object, so the removal is skipped
  // and the common clean-up alone runs. A window in a drawer or scroll box is no longer owned by
  // the plugin and stays in its container when its wrapper goes.
  auto* wrapper = reinterpret_cast<PyPlainWrapper*>(p_object);
  if (auto* window = dynamic_cast<PyAutoWindow*>(static_cast<Control*>(wrapper->object)))
    if (PythonPlugin* plugin = PythonPlugin::current())
      if (plugin->ownsWindow(window)) plugin->removeWindow(window);
  uiWrapperDealloc(p_object);
}

PyObject* windowAddElement(PyObject* p_self, PyObject* p_args) {
  PyObject* child = nullptr;
  if (!PyArg_ParseTuple(p_args, "O", &child)) return nullptr;
  // The checks up to the search for a cycle come before any change, so a refused call leaves both
  // the window and the element where they were. This reference also carries the element from its
  // old place to the new one.
  SmartReference<Control> control;
  if (!attrToControl(child, control)) return nullptr;
  auto* window = live<PyAutoWindow>(p_self);
  if (!window) return nullptr;
  if (control.get() == window) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a Control");
    return nullptr;
  }
  // Only a container's tree can hold the window.
  if (dynamic_cast<AutoWindow*>(control.get()) || dynamic_cast<Drawer*>(control.get()) ||
      dynamic_cast<ScrollBox*>(control.get()))
    if (holds(control.get(), window)) {
      refuseCycle();
      return nullptr;
    }
  // A plugin window given as an element leaves its own frame, as one given to a drawer does: it
  // was drawn, and took clicks, in both frames.
  if (auto* element = dynamic_cast<PyAutoWindow*>(control.get())) leavePluginForContainer(element);
  // One that a window, drawer or scroll box holds already moves to the end of this window.
  leavePlace(control.get(), window);
  window->addChild(SmartReference<Control>(control.get()));
  window->add(control);
  // Setting the same quad again changes no size; it runs the layout in PyAutoWindow::setQuad,
  // which now includes the new element.
  window->setQuad(window->getQuad());
  window->requestLayout();
  Py_RETURN_NONE;
}

PyObject* windowGetElements(PyObject* p_self, PyObject*) {
  auto* window = live<PyAutoWindow>(p_self);
  if (!window) return nullptr;
  PyObject* list = PyList_New(0);
  if (!list) return nullptr;
  // Walks the children, not the layout items, so the line breaks made by addReturn are not in the
  // result.
  for (const SmartReference<Control>& child : window->getChildren()) {
    PyObject* item = wrapControl(child);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    // PyList_Append takes a reference of its own, so the one from wrapControl is given back right
    // after.
    PyList_Append(list, item);
    Py_DECREF(item);
  }
  return list;
}

PyObject* windowAddReturn(PyObject* p_self, PyObject*) {
  auto* window = live<PyAutoWindow>(p_self);
  if (!window) return nullptr;
  // A null entry among the items marks the line break. It has no child to go with it, and code
  // that walks the items has to accept null, as collectControls does.
  window->items.push_back(SmartReference<Control>());
  Py_RETURN_NONE;
}

PyObject* windowAddSpace(PyObject* p_self, PyObject* p_args) {
  float width = 0.0f;
  if (!PyArg_ParseTuple(p_args, "f", &width) || !finiteArguments({width})) return nullptr;
  auto* window = live<PyAutoWindow>(p_self);
  if (!window) return nullptr;
  window->addSpacer(width);
  Py_RETURN_NONE;
}

PyObject* windowAddStretchSpace(PyObject* p_self, PyObject*) {
  auto* window = live<PyAutoWindow>(p_self);
  if (!window) return nullptr;
  window->addStretchSpace();
  Py_RETURN_NONE;
}

PyObject* windowClearElements(PyObject* p_self, PyObject*) {
  auto* window = live<PyAutoWindow>(p_self);
  if (!window) return nullptr;
  // Has to come before the removal: the search for the focused control goes through the tree, and
  // the fields would no longer be found in an emptied window.
  dropFocusInside(window);
  window->removeAllChildren();
  window->items.clear();
  // Line breaks exist only in this list, so removing the children alone does not cover them.
  // Elements the script still holds wrappers for live on and can be added again.
  Py_RETURN_NONE;
}

PyObject* windowClose(PyObject* p_self, PyObject*) {
  // Closing a window that has gone already is no error, as closing a closed file is not.
  auto* window = held<PyAutoWindow>(p_self);
  PythonPlugin* plugin = PythonPlugin::current();
  // Only a window in the current plugin's own set is removed. One that was placed in a drawer or
  // scroll box has left that set, so close has no effect on it.
  if (window && plugin && plugin->ownsWindow(window)) plugin->removeWindow(window);
  Py_RETURN_NONE;
}

PyObject* windowGetTitle(PyObject* p_self, void*) {
  auto* window = checked<PyAutoWindow>(p_self);
  return window ? pyFromString(window->getText()) : nullptr;
}

int windowSetTitle(PyObject* p_self, PyObject* p_value, void*) {
  auto* window = checked<PyAutoWindow>(p_self);
  std::string title;
  if (!window || !attrToString(p_value, title)) return -1;
  // Only a window that its frame holds names the frame: one inside a drawer or a scroll box of
  // another window would rename the frame of that window, whose own title stays.
  if (dynamic_cast<WindowStack*>(window->parentControl()))
    for (SmartReference<Control> c = window->getParent(); c; c = c->getParent())
      if (auto* root = dynamic_cast<GUIRoot*>(c.get())) {
        root->setTitleText(title);
        break;
      }
  window->setText(title.c_str());
  return 0;
}

PyObject* windowGetVisible(PyObject* p_self, void*) {
  auto* window = checked<PyAutoWindow>(p_self);
  return window ? pyFromBool(!window->isHidden()) : nullptr;
}

int windowSetVisible(PyObject* p_self, PyObject* p_value, void*) {
  auto* window = checked<PyAutoWindow>(p_self);
  bool visible = false;
  if (!window || !exactBool(p_value, visible)) return -1;
  // True exactly when the state has to change: asking for visible (true) while hidden (true), or
  // for hidden (false) while shown (false). Setting the state the window already has does nothing.
  if (visible == window->isHidden()) {
    if (!visible) dropFocusInside(window);
    window->setHidden(!visible);
  }
  return 0;
}

PyObject* windowGetWidth(PyObject* p_self, void*) {
  auto* window = checked<PyAutoWindow>(p_self);
  return window ? pyFromFloat(window->getQuad().width()) : nullptr;
}

PyObject* windowGetHeight(PyObject* p_self, void*) {
  auto* window = checked<PyAutoWindow>(p_self);
  return window ? pyFromFloat(window->getQuad().height()) : nullptr;
}

// The most a plugin window takes on a side: the widest or tallest work area of the desktop's
// monitors (8192 when it knows none). A window asked to be larger takes that size: its frame,
// made as large, could not be drawn and covered the screen (1e30 wide).
float largestWindowSide() {
  // One limit serves both width and height. With work areas of 1920 by 1040 and 1080 by 1880 it is
  // 1920, so a window may be as tall as the widest screen is wide.
  float side = 0.0f;
  if (Desktop* desktop = getDesktop())
    for (uint32_t i = 0; i < desktop->monitorCount(); ++i) {
      const MonitorInfo m = desktop->monitor(i);
      side = std::max({side, float(m.workWidth), float(m.workHeight)});
    }
  return side > 0.0f ? side : 8192.0f;
}

int windowSetSize(PyObject* p_self, PyObject* p_value, bool p_width) {
  auto* window = checked<PyAutoWindow>(p_self);
  float value = 0.0f;
  if (!window || !attrToFiniteFloat(p_value, value)) return -1;
  // A window of no size can still be shown; one of less has no frame to show it in.
  if (value < 0.0f) {
    PyErr_SetString(PyExc_ValueError, "The window size must not be negative");
    return -1;
  }
  // Too large a size is cut without an error, so a script that sets 1e30 reads back the limit.
  // Infinity and NaN have been refused by the converter before this.
  value = std::min(value, largestWindowSide());
  GUIQuad q = window->getQuad();
  // The left and bottom edges stay fixed. A width of 300 on a window whose left edge is 10 puts
  // the right edge at 310; a new height moves the top edge. The minimum is set before the quad
  // because setting the quad runs the layout at once.
  if (p_width) {
    window->setMinWidth(value);
    q.setRect(q.left(), q.bottom(), q.left() + value, q.top());
  } else {
    window->setMinHeight(value);
    q.setRect(q.left(), q.bottom(), q.right(), q.bottom() + value);
  }
  // The getters read the size back from this quad. The frame is then asked for that size rounded
  // up, 300.4 becoming 301, so that it is not smaller than the window.
  window->setQuad(q);
  // The frame holding the window takes the new size: it kept the size the window was shown at,
  // and cut off the part of the window beyond it (the top rows, where the first controls are).
  if (window->sizeRequest)
    window->sizeRequest(std::ceil(window->getQuad().width()), std::ceil(window->getQuad().height()));
  return 0;
}

int windowSetWidth(PyObject* p_self, PyObject* p_value, void*) { return windowSetSize(p_self, p_value, true); }
int windowSetHeight(PyObject* p_self, PyObject* p_value, void*) { return windowSetSize(p_self, p_value, false); }

PyMethodDef kWindowMethods[] = {
    {"addElement", windowAddElement, METH_VARARGS, "addElement(child: orvo.UIControl)"},
    {"getElements", windowGetElements, METH_NOARGS, "getElements() -> List[orvo.UIControl]"},
    {"addReturn", windowAddReturn, METH_NOARGS, "addReturn()"},
    {"addSpace", windowAddSpace, METH_VARARGS, "addSpace(width: float)"},
    {"addStretchSpace", windowAddStretchSpace, METH_NOARGS, "addStretchSpace()"},
    {"clearElements", windowClearElements, METH_NOARGS, "clearElements()"},
    {"close", windowClose, METH_NOARGS, "close()"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kWindowAttributes[] = {
    {"title", windowGetTitle, windowSetTitle, "str", nullptr},
    {"visible", windowGetVisible, windowSetVisible, "bool", nullptr},
    {"width", windowGetWidth, windowSetWidth, "float", nullptr},
    {"height", windowGetHeight, windowSetHeight, "float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Shared attribute helpers

template <class T, PyCallback T::*Slot>
PyObject* getSlot(PyObject* p_self, void*) {
  // An emptied wrapper reads as None here, where the other attributes raise; setSlot below does
  // raise for it.
  T* control = held<T>(p_self);
  if (!control) Py_RETURN_NONE;
  return (control->*Slot).getCallable();
}

template <class T, PyCallback T::*Slot>
int setSlot(PyObject* p_self, PyObject* p_value, void*) {
  T* control = held<T>(p_self);
  if (!control) {
    // With no control left, the message depends on what was tried: a new value reports the missing
    // control, a del statement reports that attributes cannot be deleted.
    PyErr_SetString(PyExc_TypeError, p_value ? "The Control doesn't exist anymore" : "Cannot delete the attribute");
    return -1;
  }
  return setCallback(control->*Slot, p_value) ? 0 : -1;
}

template <class T>
PyObject* getText(PyObject* p_self, void*) {
  T* control = checked<T>(p_self);
  return control ? pyFromString(control->getText()) : nullptr;
}

template <class T>
int setText(PyObject* p_self, PyObject* p_value, void*) {
  T* control = checked<T>(p_self);
  std::string text;
  if (!control || !attrToString(p_value, text)) return -1;
  control->setText(text.c_str());
  return 0;
}

// ---- orvo.UIButton

PyObject* buttonNew(PyTypeObject*, PyObject* p_args, PyObject* p_kwargs) {
  std::string name;
  if (!nameArgument(p_args, p_kwargs, "", name)) return nullptr;
  return wrapNew(new CallbackButton(name.c_str()));
}

PyObject* buttonSetIcon(PyObject* p_self, PyObject* p_args) {
  PyObject* value = nullptr;
  if (!PyArg_ParseTuple(p_args, "O", &value)) return nullptr;
  std::string path;
  if (!attrToString(value, path)) return nullptr;
  // A button whose window has gone has no icon to set: that is said as such, not as a file that
  // could not be read.
  auto* button = live<CallbackButton>(p_self);
  if (!button) return nullptr;
  // Accepts paths that begin with a slash or a percent sign, or have a colon as second character,
  // such as "C:/icons/run.png". A relative path such as "icons/run.png" is not looked up at all
  // and ends in the same error as a file that cannot be loaded. The size test keeps a
  // one-character path from being read past its end.
  const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '%' || (path.size() > 1 && path[1] == ':'));
  SmartReference<TextureResource> icon;
  if (absolute) icon = loadControlImageSRGB(path.c_str());
  if (!icon) {
    raiseLogged(PyExc_FileNotFoundError, "Could not create an icon from file provided.");
    return nullptr;
  }
  button->setIcon(std::move(icon));
  Py_RETURN_NONE;
}

PyObject* buttonSetIconPadding(PyObject* p_self, PyObject* p_args) {
  float l = 0, r = 0, t = 0, b = 0;
  if (!PyArg_ParseTuple(p_args, "ffff", &l, &r, &t, &b) || !finiteArguments({l, r, t, b})) return nullptr;
  auto* button = live<CallbackButton>(p_self);
  if (!button) return nullptr;
  button->setIconMargins(l, r, t, b);
  Py_RETURN_NONE;
}

// The member pointer is a template argument, so one getter and one setter serve lit, frameless and
// small without a function for each.
template <bool Button::*Flag>
PyObject* buttonGetFlag(PyObject* p_self, void*) {
  auto* button = checked<CallbackButton>(p_self);
  return button ? pyFromBool(button->*Flag) : nullptr;
}

template <bool Button::*Flag>
int buttonSetFlag(PyObject* p_self, PyObject* p_value, void*) {
  auto* button = checked<CallbackButton>(p_self);
  bool on = false;
  if (!button || !exactBool(p_value, on)) return -1;
  button->*Flag = on;
  return 0;
}

PyMethodDef kButtonMethods[] = {
    {"setIcon", buttonSetIcon, METH_VARARGS, "setIcon(icon: str)"},
    {"setIconPadding", buttonSetIconPadding, METH_VARARGS,
     "setIconPadding(left: float = 0, right: float = 0, top: float = 0, bottom: float = 0)"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kButtonAttributes[] = {
    {"text", getText<CallbackButton>, setText<CallbackButton>, "str", nullptr},
    {"lit", buttonGetFlag<&Button::highlighted>, buttonSetFlag<&Button::highlighted>, "bool", nullptr},
    {"frameless", buttonGetFlag<&Button::flat>, buttonSetFlag<&Button::flat>, "bool", nullptr},
    {"small", buttonGetFlag<&Button::compact>, buttonSetFlag<&Button::compact>, "bool", nullptr},
    {"onClick", getSlot<CallbackButton, &CallbackButton::onClick>, setSlot<CallbackButton, &CallbackButton::onClick>,
     "callable", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- orvo.UICheckBox

PyObject* checkBoxNew(PyTypeObject*, PyObject* p_args, PyObject* p_kwargs) {
  std::string name;
  if (!nameArgument(p_args, p_kwargs, "", name)) return nullptr;
  return wrapNew(new CallbackCheckBox(name.c_str()));
}

PyObject* checkBoxGetValue(PyObject* p_self, void*) {
  auto* box = checked<CallbackCheckBox>(p_self);
  return box ? pyFromBool(box->value) : nullptr;
}

int checkBoxSetValue(PyObject* p_self, PyObject* p_value, void*) {
  auto* box = checked<CallbackCheckBox>(p_self);
  bool on = false;
  if (!box || !exactBool(p_value, on)) return -1;
  // Writes the bound variable and does not invoke onChange, so a script may set the value inside
  // its own callback without calling itself again. The value setters of the fields and sliders
  // work the same way.
  box->value = on;
  return 0;
}

PyGetSetDef kCheckBoxAttributes[] = {
    {"value", checkBoxGetValue, checkBoxSetValue, "bool", nullptr},
    {"label", getText<CallbackCheckBox>, setText<CallbackCheckBox>, "str", nullptr},
    {"onChange", getSlot<CallbackCheckBox, &CallbackCheckBox::onChange>,
     setSlot<CallbackCheckBox, &CallbackCheckBox::onChange>, "callable", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- orvo.UIColorPicker

PyObject* colorPickerNew(PyTypeObject*, PyObject* p_args, PyObject* p_kwargs) {
  std::string name;
  if (!nameArgument(p_args, p_kwargs, "", name)) return nullptr;
  return wrapNew(new CallbackColorPicker(name.c_str()));
}

PyObject* colorPickerGetColor(PyObject* p_self, void*) {
  auto* picker = checked<CallbackColorPicker>(p_self);
  if (!picker) return nullptr;
  const ColorRGBA c = picker->getColor();
  const float rgb[3] = {c.r, c.g, c.b};
  return pyFromVec3(rgb);
}

int colorPickerSetColor(PyObject* p_self, PyObject* p_value, void*) {
  auto* picker = checked<CallbackColorPicker>(p_self);
  if (!picker || !notDeleted(p_value)) return -1;
  // Insists on a list of exactly three: a tuple is refused, and so is a colour with alpha.
  bool ok = PyList_Check(p_value) && PyList_Size(p_value) == 3;
  for (Py_ssize_t i = 0; ok && i < 3; ++i) {
    PyObject* item = PyList_GetItem(p_value, i);
    // The test for bool is needed because bool is a subclass of int in Python, so [True, 0, 0]
    // would otherwise pass as numbers.
    ok = (PyFloat_Check(item) || PyLong_Check(item)) && !PyBool_Check(item);
  }
  float rgb[3] = {0, 0, 0};
  if (!ok || !attrToVec3(p_value, rgb)) {
    // Replaces whatever error the converter left, for example for an integer too large for a
    // float, with the one message for a malformed colour.
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a list of 3 floats");
    return -1;
  }
  // NaN or an infinity (or a float past the 32-bit range) is no colour: the swatch and the
  // plugin would read it back while the colour window showed black.
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(rgb[i])) {
      PyErr_SetString(PyExc_ValueError, "The attribute value must be a finite number");
      return -1;
    }
  }
  // Stored only after all three components have passed, so a bad third one does not leave a
  // half-changed colour.
  for (int i = 0; i < 3; ++i) picker->color[i] = rgb[i];
  return 0;
}

PyGetSetDef kColorPickerAttributes[] = {
    {"title", getText<CallbackColorPicker>, setText<CallbackColorPicker>, "str", nullptr},
    {"color", colorPickerGetColor, colorPickerSetColor, "List[float]", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Containers: a plugin window given to a drawer or a scroll box leaves its plugin.

// A plugin window placed inside another control leaves its plugin's windows: its floating frame
// closes and its name is unregistered, and the control holding it keeps it from now on.
void leavePluginForContainer(PyAutoWindow* p_window) {
  // Leaving the plugin and giving up the wrapper may each drop a reference, and the window is
  // still used in between.
  SmartReference<PyAutoWindow> keep(p_window);
  if (PythonPlugin* plugin = PythonPlugin::current())
    if (plugin->ownsWindow(p_window)) plugin->detachWindow(p_window);
  // With no owner, a later onDetach returns at once, so closing the frame around the container
  // does not end the plugin on behalf of this window.
  p_window->owner = nullptr;
  // The window no longer keeps its own wrapper: it is now kept by the container.
  if (p_window->mainWrapper) {
    // The member is cleared before the reference is dropped, because that may free the wrapper and
    // run windowDealloc, which should not meet a window that still names it.
    PyObject* wrapper = p_window->mainWrapper;
    p_window->mainWrapper = nullptr;
    Py_DECREF(wrapper);
  }
}

bool takeWindow(PyObject* p_value, Control* p_container, SmartReference<PyAutoWindow>& r_window, bool& r_isWindow) {
  // Three outcomes: false with a Python error set; true with r_isWindow false for a control that
  // is not a plugin window; true with r_window filled. In the second case nothing has been
  // changed, and the setters of both containers ignore the value without an error.
  SmartReference<Control> control;
  r_isWindow = false;
  if (!notDeleted(p_value) || !attrToControl(p_value, control)) return false;
  auto* window = dynamic_cast<PyAutoWindow*>(control.get());
  if (!window) return true;
  // Tested before the window leaves its plugin or its old place, so a refused window keeps its
  // frame.
  if (holds(window, p_container)) return refuseCycle();
  r_isWindow = true;
  r_window = SmartReference<PyAutoWindow>(window);
  leavePluginForContainer(window);
  leavePlace(window, p_container);
  // Written after leavePlace, which clears this note. The caller then sets the window as content;
  // until it does, the note names a container that does not hold the window yet.
  window->container = p_container;
  return true;
}

// ---- orvo.UIDrawer

PyObject* drawerNew(PyTypeObject*, PyObject* p_args, PyObject* p_kwargs) {
  std::string name;
  if (!nameArgument(p_args, p_kwargs, "Drawer", name)) return nullptr;
  return wrapNew(new CallbackDrawer(name.c_str()));
}

PyObject* drawerSetMinor(PyObject* p_self, PyObject* p_args) {
  PyObject* value = nullptr;
  if (!PyArg_ParseTuple(p_args, "O", &value)) return nullptr;
  // Starting at -1 sends anything that is not an integer into the range error below. True and
  // False pass as 1 and 0, being integers in Python. 0 to 255 is accepted with nonzero meaning
  // minor; 256 is refused, and so is a number too large for a long, for which Python returns -1
  // and sets an error that is cleared first.
  long minor = -1;
  if (PyLong_Check(value)) minor = PyLong_AsLong(value);
  if (minor < 0 || minor > 255) {
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a boolean");
    return nullptr;
  }
  auto* drawer = live<CallbackDrawer>(p_self);
  if (!drawer) return nullptr;
  drawer->setMinor(minor != 0);
  Py_RETURN_NONE;
}

PyObject* drawerGetOpen(PyObject* p_self, void*) {
  auto* drawer = checked<CallbackDrawer>(p_self);
  return drawer ? pyFromBool(drawer->isOpen()) : nullptr;
}

int drawerSetOpen(PyObject* p_self, PyObject* p_value, void*) {
  auto* drawer = checked<CallbackDrawer>(p_self);
  bool open = false;
  if (!drawer || !exactBool(p_value, open)) return -1;
  drawer->setOpen(open);
  return 0;
}

PyObject* drawerGetContained(PyObject* p_self, void*) {
  auto* drawer = checked<CallbackDrawer>(p_self);
  if (!drawer) return nullptr;
  SmartReference<AutoWindow> content = drawer->getContent();
  if (!content) Py_RETURN_NONE;
  return wrapControl(SmartReference<Control>(content.get()));
}

int drawerSetContained(PyObject* p_self, PyObject* p_value, void*) {
  auto* drawer = checked<CallbackDrawer>(p_self);
  if (!drawer) return -1;
  SmartReference<PyAutoWindow> window;
  bool isWindow = false;
  if (!takeWindow(p_value, drawer, window, isWindow)) return -1;
  if (!isWindow) return 0;
  // A window held before is replaced without being told: its container note still names this
  // drawer, which is why leavePlace compares the content before it empties a drawer.
  drawer->setContent(SmartReference<AutoWindow>(window.get()));
  window->requestLayout();
  return 0;
}

PyMethodDef kDrawerMethods[] = {
    {"setMinor", drawerSetMinor, METH_VARARGS, "setMinor(minor: bool)"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kDrawerAttributes[] = {
    {"title", getText<CallbackDrawer>, setText<CallbackDrawer>, "str", nullptr},
    {"open", drawerGetOpen, drawerSetOpen, "bool", nullptr},
    {"containedControl", drawerGetContained, drawerSetContained, "orvo.UIWindow", nullptr},
    {"onOpenClose", getSlot<CallbackDrawer, &CallbackDrawer::onOpenClose>,
     setSlot<CallbackDrawer, &CallbackDrawer::onOpenClose>, "callable", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- orvo.UIListBox

PyObject* listBoxNew(PyTypeObject*, PyObject* p_args, PyObject* p_kwargs) {
  std::string name;
  if (!nameArgument(p_args, p_kwargs, "", name)) return nullptr;
  return wrapNew(new CallbackListBox(name.c_str()));
}

PyObject* listBoxAddItem(PyObject* p_self, PyObject* p_args) {
  const char* label = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &label)) return nullptr;
  auto* box = live<CallbackListBox>(p_self);
  if (!box) return nullptr;
  box->addLabel(label);
  Py_RETURN_NONE;
}

PyObject* listBoxClearItems(PyObject* p_self, PyObject*) {
  auto* box = live<CallbackListBox>(p_self);
  if (!box) return nullptr;
  box->clear();
  // The bound index is reset by hand so that selectedItem does not go on naming an entry of the
  // emptied list.
  box->selected = -1;
  Py_RETURN_NONE;
}

PyObject* listBoxSelectByName(PyObject* p_self, PyObject* p_args) {
  const char* label = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &label)) return nullptr;
  auto* box = live<CallbackListBox>(p_self);
  if (!box) return nullptr;
  box->selectName(label, true);
  Py_RETURN_NONE;
}

PyObject* listBoxSelectNone(PyObject* p_self, PyObject*) {
  auto* box = live<CallbackListBox>(p_self);
  if (!box) return nullptr;
  box->clearSelection();
  box->selected = -1;
  Py_RETURN_NONE;
}

PyObject* listBoxGetSelected(PyObject* p_self, void*) {
  auto* box = checked<CallbackListBox>(p_self);
  return box ? pyFromInt(box->selected) : nullptr;
}

int listBoxSetSelected(PyObject* p_self, PyObject* p_value, void*) {
  auto* box = checked<CallbackListBox>(p_self);
  int32_t index = 0;
  if (!box || !notDeleted(p_value) || !attrToInt(p_value, index)) return -1;
  box->selectIndex(index, true);
  return 0;
}

PyMethodDef kListBoxMethods[] = {
    {"addItem", listBoxAddItem, METH_VARARGS, "addItem(item: str)"},
    {"clearItems", listBoxClearItems, METH_NOARGS, "clearItems()"},
    {"selectItemByName", listBoxSelectByName, METH_VARARGS, "selectItemByName(name: str)"},
    {"selectNone", listBoxSelectNone, METH_NOARGS, "selectNone()"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kListBoxAttributes[] = {
    {"title", getText<CallbackListBox>, setText<CallbackListBox>, "str", nullptr},
    {"selectedItem", listBoxGetSelected, listBoxSetSelected, "int", nullptr},
    {"onSelect", getSlot<CallbackListBox, &CallbackListBox::onSelectSlot>,
     setSlot<CallbackListBox, &CallbackListBox::onSelectSlot>, "callable", nullptr},
    {"onMenuOpen", getSlot<CallbackListBox, &CallbackListBox::onMenuOpen>,
     setSlot<CallbackListBox, &CallbackListBox::onMenuOpen>, "callable", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- orvo.UIScrollBox

PyObject* scrollBoxNew(PyTypeObject*, PyObject*, PyObject*) {
  // Arguments are not parsed, so any that are given are ignored. The reference below is taken
  // before the set-up calls, which then work on a control that is already owned.
  auto* box = new CallbackScrollBox();
  SmartReference<Control> keep(box);
  GUIQuad q;
  q.setRect(0.0f, 0.0f, 300.0f, 200.0f);
  box->setQuad(q);
  box->scrollBy(0.0f);
  return wrapControl(keep);
}

PyObject* scrollBoxGetContained(PyObject* p_self, void*) {
  auto* box = checked<CallbackScrollBox>(p_self);
  if (!box) return nullptr;
  SmartReference<Control> content = box->getContent();
  if (!content) Py_RETURN_NONE;
  return wrapControl(content);
}

int scrollBoxSetContained(PyObject* p_self, PyObject* p_value, void*) {
  auto* box = checked<CallbackScrollBox>(p_self);
  if (!box) return -1;
  SmartReference<PyAutoWindow> window;
  bool isWindow = false;
  if (!takeWindow(p_value, box, window, isWindow)) return -1;
  if (!isWindow) return 0;
  box->setContent(SmartReference<Control>(window.get()));
  window->requestLayout();
  return 0;
}

PyGetSetDef kScrollBoxAttributes[] = {
    {"containedControl", scrollBoxGetContained, scrollBoxSetContained, "orvo.UIWindow", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- orvo.UILabel

PyObject* labelNew(PyTypeObject*, PyObject* p_args, PyObject* p_kwargs) {
  std::string name;
  if (!nameArgument(p_args, p_kwargs, "New Object", name)) return nullptr;
  // A label has no callable and no bound value, so the plain Text class is enough and the
  // attribute code casts to it directly.
  return wrapNew(new Text(name.c_str()));
}

PyObject* labelSetMonospaced(PyObject* p_self, PyObject* p_args) {
  PyObject* value = nullptr;
  if (!PyArg_ParseTuple(p_args, "O", &value)) return nullptr;
  // Any object with a truth value is accepted here, unlike the boolean attributes, which go
  // through exactBool. -1 means that the object's own truth test raised, and that error is passed
  // on.
  const int on = PyObject_IsTrue(value);
  if (on < 0) return nullptr;
  auto* label = live<Text>(p_self);
  if (!label) return nullptr;
  SmartReference<FontSheet> font =
      on ? getFontSheet("data/gui/font/consolas10_bold.ini", "data/gui/font/consolas10_bold.tga", guiFontScale(), 0.0f)
         : getFontSheet("data/gui/font/segoeUI9.ini", "data/gui/font/segoeUI9.tga", guiFontScale(), 0.0f);
  // When the font sheet cannot be had, the label keeps the font it has and the call still
  // succeeds.
  if (font) label->getTextStyle().setFont(std::move(font));
  Py_RETURN_NONE;
}

PyObject* labelGetFixedWidth(PyObject* p_self, void*) {
  auto* label = checked<Text>(p_self);
  return label ? pyFromFloat(label->fixedWidth) : nullptr;
}

int labelSetFixedWidth(PyObject* p_self, PyObject* p_value, void*) {
  auto* label = checked<Text>(p_self);
  float width = 0.0f;
  if (!label || !attrToFiniteFloat(p_value, width)) return -1;
  label->setFixedWidth(width);
  return 0;
}

PyMethodDef kLabelMethods[] = {
    {"setMonospaced", labelSetMonospaced, METH_VARARGS, "setMonospaced(monospaced: bool)"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kLabelAttributes[] = {
    {"text", getText<Text>, setText<Text>, "str", nullptr},
    {"fixedWidth", labelGetFixedWidth, labelSetFixedWidth, "float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Text fields

template <class T>
PyObject* textFieldNew(PyTypeObject*, PyObject*, PyObject*) {
  return wrapNew(new T());
}

PyObject* textFieldGetWidth(PyObject* p_self, void*) {
  auto* field = checked<BaseTextfield>(p_self);
  return field ? pyFromFloat(field->width) : nullptr;
}

int textFieldSetWidth(PyObject* p_self, PyObject* p_value, void*) {
  auto* field = checked<BaseTextfield>(p_self);
  float width = 0.0f;
  if (!field || !attrToFiniteFloat(p_value, width)) return -1;
  // A positive width, say 120, fixes the field at 120 and turns the stretch off. 0 or less, say
  // -5, clears the fixed width and lets the field stretch, while the attribute still reads -5.
  field->width = width;
  field->setFixedWidth(width > 0.0f ? width : 0.0f);
  field->setStretch(width <= 0.0f, false);
  return 0;
}

// These functions cast to BaseTextfield, so one table on the base type covers all three kinds of
// field, and their own tables add just the value.
PyGetSetDef kTextFieldAttributes[] = {
    {"onChange", getSlot<BaseTextfield, &BaseTextfield::onChangeSlot>,
     setSlot<BaseTextfield, &BaseTextfield::onChangeSlot>, "callable", nullptr},
    {"onCancel", getSlot<BaseTextfield, &BaseTextfield::onCancelSlot>,
     setSlot<BaseTextfield, &BaseTextfield::onCancelSlot>, "callable", nullptr},
    {"width", textFieldGetWidth, textFieldSetWidth, "float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* stringFieldGet(PyObject* p_self, void*) {
  auto* field = checked<TextfieldString>(p_self);
  return field ? pyFromString(field->value) : nullptr;
}

int stringFieldSet(PyObject* p_self, PyObject* p_value, void*) {
  auto* field = checked<TextfieldString>(p_self);
  std::string value;
  if (!field || !attrToString(p_value, value)) return -1;
  field->value = value;
  return 0;
}

PyObject* intFieldGet(PyObject* p_self, void*) {
  auto* field = checked<TextFieldInt>(p_self);
  return field ? pyFromInt(field->value) : nullptr;
}

int intFieldSet(PyObject* p_self, PyObject* p_value, void*) {
  auto* field = checked<TextFieldInt>(p_self);
  int32_t value = 0;
  if (!field || !notDeleted(p_value) || !attrToInt(p_value, value)) return -1;
  field->value = value;
  return 0;
}

PyObject* floatFieldGet(PyObject* p_self, void*) {
  auto* field = checked<TextfieldFloat>(p_self);
  return field ? pyFromFloat(field->value) : nullptr;
}

int floatFieldSet(PyObject* p_self, PyObject* p_value, void*) {
  auto* field = checked<TextfieldFloat>(p_self);
  float value = 0.0f;
  if (!field || !attrToFiniteFloat(p_value, value)) return -1;
  field->value = value;
  return 0;
}

PyGetSetDef kStringFieldAttributes[] = {
    {"value", stringFieldGet, stringFieldSet, "str", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyGetSetDef kIntFieldAttributes[] = {
    {"value", intFieldGet, intFieldSet, "int", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyGetSetDef kFloatFieldAttributes[] = {
    {"value", floatFieldGet, floatFieldSet, "float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Sliders

// The int slider keeps its range and knob in floats, which round the ends of the int range
// outwards (2147483647 is held as 2147483648): they come back as the nearest int.
int32_t nearestInt(float p_value) {
  if (std::isnan(p_value)) return 0;
  // As a float this constant is 2147483648, and the largest float below it is 2147483520, which
  // fits an int. The limits are tested before the cast because converting a float outside the int
  // range is undefined in C++. The cast itself drops a fraction, so a value that may have one is
  // rounded first, as roundAway does.
  if (p_value >= 2147483647.0f) return INT32_MAX;
  if (p_value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(p_value);
}

// Halves away from zero, as the int slider starts in the middle of its range.
int32_t roundAway(float p_value) { return nearestInt(std::round(p_value)); }

PyObject* sliderFloatNew(PyTypeObject*, PyObject* p_args, PyObject* p_kwargs) {
  static const char* keywords[] = {"min", "max", "logScale", "logCenter", "name", nullptr};
  float lo = 0.0f, hi = 1.0f, exponent = 1.0f, centre = 0.0f;
  const char* name = "";
  if (!PyArg_ParseTupleAndKeywords(p_args, p_kwargs, "|ffffs", const_cast<char**>(keywords), &lo, &hi, &exponent,
                                   &centre, &name) ||
      !finiteArguments({lo, hi, exponent, centre}))
    return nullptr;
  auto* slider = new SliderFloat();
  SmartReference<Control> keep(slider);
  slider->setRange(lo, hi, exponent, centre, name);
  // Set after the range, so the slider starts in the middle of it: the defaults 0 and 1 give 0.5.
  slider->slider->setValue((lo + hi) * 0.5f);
  return wrapControl(keep);
}

PyObject* sliderIntNew(PyTypeObject*, PyObject* p_args, PyObject* p_kwargs) {
  static const char* keywords[] = {"min", "max", "logScale", "logCenter", "name", nullptr};
  int lo = 0, hi = 1;
  float exponent = 1.0f, centre = 0.0f;
  const char* name = "";
  if (!PyArg_ParseTupleAndKeywords(p_args, p_kwargs, "|iiffs", const_cast<char**>(keywords), &lo, &hi, &exponent,
                                   &centre, &name) ||
      !finiteArguments({exponent, centre}))
    return nullptr;
  auto* slider = new SliderInt();
  SmartReference<Control> keep(slider);
  slider->setRange(static_cast<float>(lo), static_cast<float>(hi), exponent, centre, name);
  // The ends are converted to float before they are added, since the sum of two large ints could
  // overflow. The defaults 0 and 1 give 0.5, which rounds to 1; -3 and 0 give -1.5, which rounds
  // to -2.
  slider->slider->setValue(static_cast<float>(roundAway((static_cast<float>(lo) + static_cast<float>(hi)) * 0.5f)));
  return wrapControl(keep);
}

PyObject* sliderGetWidth(PyObject* p_self, void*) {
  auto* slider = checked<BaseSlider>(p_self);
  return slider ? pyFromFloat(slider->getQuad().width()) : nullptr;
}

int sliderSetWidth(PyObject* p_self, PyObject* p_value, void*) {
  auto* slider = checked<BaseSlider>(p_self);
  float width = 0.0f;
  if (!slider || !attrToFiniteFloat(p_value, width)) return -1;
  GUIQuad q = slider->getQuad();
  // Only the right edge moves; left, bottom and top stay. A width of 0 or less also turns the
  // horizontal stretch on. The getter reads the width of the quad, so after a layout it can differ
  // from the number set, unlike the width of a text field.
  q.setRect(q.left(), q.bottom(), q.left() + width, q.top());
  slider->setQuad(q);
  slider->setStretch(width <= 0.0f, false);
  return 0;
}

PyObject* sliderGetExponent(PyObject* p_self, void*) {
  auto* slider = checked<BaseSlider>(p_self);
  return slider ? pyFromFloat(slider->slider->exponent()) : nullptr;
}

int sliderSetExponent(PyObject* p_self, PyObject* p_value, void*) {
  auto* slider = checked<BaseSlider>(p_self);
  float exponent = 0.0f;
  if (!slider || !attrToFiniteFloat(p_value, exponent)) return -1;
  slider->slider->setExponent(exponent > 0.0f ? exponent : 1.0f);
  return 0;
}

PyObject* sliderGetCentre(PyObject* p_self, void*) {
  auto* slider = checked<BaseSlider>(p_self);
  return slider ? pyFromFloat(slider->slider->center()) : nullptr;
}

int sliderSetCentre(PyObject* p_self, PyObject* p_value, void*) {
  auto* slider = checked<BaseSlider>(p_self);
  float centre = 0.0f;
  if (!slider || !attrToFiniteFloat(p_value, centre)) return -1;
  slider->slider->setCenter(centre);
  return 0;
}

// Shared by both sliders through the base type. The range, scale and value attributes stand in the
// tables of the two concrete types, because the ends and the value differ in type.
PyGetSetDef kSliderAttributes[] = {
    {"onChange", getSlot<BaseSlider, &BaseSlider::onChange>, setSlot<BaseSlider, &BaseSlider::onChange>, "callable",
     nullptr},
    {"width", sliderGetWidth, sliderSetWidth, "float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The flag picks the end at compile time: false serves the min attribute and true serves max. The
// int slider is built the same way.
template <bool Maximum>
PyObject* sliderFloatGetEnd(PyObject* p_self, void*) {
  auto* slider = checked<SliderFloat>(p_self);
  if (!slider) return nullptr;
  return pyFromFloat(Maximum ? slider->slider->maximum() : slider->slider->minimum());
}

template <bool Maximum>
int sliderFloatSetEnd(PyObject* p_self, PyObject* p_value, void*) {
  auto* slider = checked<SliderFloat>(p_self);
  float value = 0.0f;
  if (!slider || !attrToFiniteFloat(p_value, value)) return -1;
  // The slider takes its range as a pair, so the other end is read back and passed along. The two
  // ends are not compared here: going from 0..1 to 5..10 with min first asks for 5..1 until max
  // follows.
  Slider& s = *slider->slider;
  if (Maximum)
    s.setRange(s.minimum(), value);
  else
    s.setRange(value, s.maximum());
  return 0;
}

template <bool Maximum>
PyObject* sliderIntGetEnd(PyObject* p_self, void*) {
  auto* slider = checked<SliderInt>(p_self);
  if (!slider) return nullptr;
  // Goes through nearestInt so that a maximum of 2147483647, held by the slider as 2147483648,
  // comes back as the int that was set.
  return pyFromInt(nearestInt(Maximum ? slider->slider->maximum() : slider->slider->minimum()));
}

template <bool Maximum>
int sliderIntSetEnd(PyObject* p_self, PyObject* p_value, void*) {
  auto* slider = checked<SliderInt>(p_self);
  int32_t value = 0;
  if (!slider || !notDeleted(p_value) || !attrToInt(p_value, value)) return -1;
  // The ends are stored as floats, which hold whole numbers exactly up to 16777216. An end of
  // 16777217 therefore reads back as 16777216, while the value attribute is a true int and keeps
  // each digit.
  Slider& s = *slider->slider;
  if (Maximum)
    s.setRange(s.minimum(), static_cast<float>(value));
  else
    s.setRange(static_cast<float>(value), s.maximum());
  return 0;
}

PyObject* sliderFloatGetValue(PyObject* p_self, void*) {
  auto* slider = checked<SliderFloat>(p_self);
  return slider ? pyFromFloat(slider->value) : nullptr;
}

int sliderFloatSetValue(PyObject* p_self, PyObject* p_value, void*) {
  auto* slider = checked<SliderFloat>(p_self);
  float value = 0.0f;
  if (!slider || !attrToFiniteFloat(p_value, value)) return -1;
  // The number is not compared with the range here, and onChange is not invoked. The slider and
  // its text box both pick it up through their binding.
  slider->value = value;
  return 0;
}

PyObject* sliderIntGetValue(PyObject* p_self, void*) {
  auto* slider = checked<SliderInt>(p_self);
  return slider ? pyFromInt(slider->value) : nullptr;
}

int sliderIntSetValue(PyObject* p_self, PyObject* p_value, void*) {
  auto* slider = checked<SliderInt>(p_self);
  int32_t value = 0;
  if (!slider || !notDeleted(p_value) || !attrToInt(p_value, value)) return -1;
  slider->value = value;
  return 0;
}

PyGetSetDef kSliderFloatAttributes[] = {
    {"value", sliderFloatGetValue, sliderFloatSetValue, "float", nullptr},
    {"min", sliderFloatGetEnd<false>, sliderFloatSetEnd<false>, "float", nullptr},
    {"max", sliderFloatGetEnd<true>, sliderFloatSetEnd<true>, "float", nullptr},
    {"logScale", sliderGetExponent, sliderSetExponent, "float", nullptr},
    {"logScaleCenter", sliderGetCentre, sliderSetCentre, "float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef kSliderIntAttributes[] = {
    {"value", sliderIntGetValue, sliderIntSetValue, "int", nullptr},
    {"min", sliderIntGetEnd<false>, sliderIntSetEnd<false>, "int", nullptr},
    {"max", sliderIntGetEnd<true>, sliderIntSetEnd<true>, "int", nullptr},
    {"logScale", sliderGetExponent, sliderSetExponent, "float", nullptr},
    {"logScaleCenter", sliderGetCentre, sliderSetCentre, "float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Has to run before PyType_Ready, which builds the attributes of a type from these tables. A null
// p_new leaves tp_new untouched, as the two base types for fields and sliders need. The default
// deallocator takes the wrapper out of the live set; a replacement has to do the same, as
// windowDealloc does by ending in it.
void fillType(OrvoType p_type, newfunc p_new, PyMethodDef* p_methods, PyGetSetDef* p_attributes,
              destructor p_dealloc = &uiWrapperDealloc) {
  PyTypeObject& t = *orvoType(p_type);
  if (p_new) t.tp_new = p_new;
  t.tp_methods = p_methods;
  t.tp_getset = p_attributes;
  t.tp_dealloc = p_dealloc;
}

// Every control of the window's tree: its children and its layout items, and the contents of
// drawers and scroll boxes.
void collectControls(Control* p_control, std::unordered_set<Control*>& r_seen) {
  // The set is both the result and the record of what was visited. An element is usually met
  // twice, as child and as item, and the failed insert ends the second visit; it would end a loop
  // in the tree as well. Null is accepted for line breaks and empty containers.
  if (!p_control || !r_seen.insert(p_control).second) return;
  for (const SmartReference<Control>& child : p_control->getChildren()) collectControls(child.get(), r_seen);
  if (auto* window = dynamic_cast<AutoWindow*>(p_control))
    for (const SmartReference<Control>& item : window->items) collectControls(item.get(), r_seen);
  if (auto* drawer = dynamic_cast<Drawer*>(p_control)) collectControls(drawer->getContent().get(), r_seen);
  if (auto* box = dynamic_cast<ScrollBox*>(p_control)) collectControls(box->getContent().get(), r_seen);
  // The two parts are reached through the slider's own members, so they are found even when they
  // are not among its children or items.
  if (auto* slider = dynamic_cast<BaseSlider*>(p_control)) {
    collectControls(slider->slider.get(), r_seen);
    collectControls(slider->box.get(), r_seen);
  }
}

}  // namespace

void fillControlTypes() {
  // The base control type gets a deallocator alone, so that wrappers of controls without a type of
  // their own also leave the live set.
  orvoType(T_UIControl)->tp_dealloc = &uiWrapperDealloc;
  fillType(T_UIWindow, &windowNew, kWindowMethods, kWindowAttributes, &windowDealloc);
  fillType(T_UIButton, &buttonNew, kButtonMethods, kButtonAttributes);
  fillType(T_UICheckBox, &checkBoxNew, nullptr, kCheckBoxAttributes);
  fillType(T_UIColorPicker, &colorPickerNew, nullptr, kColorPickerAttributes);
  fillType(T_UIDrawer, &drawerNew, kDrawerMethods, kDrawerAttributes);
  fillType(T_UIListBox, &listBoxNew, kListBoxMethods, kListBoxAttributes);
  fillType(T_UIScrollBox, &scrollBoxNew, nullptr, kScrollBoxAttributes);
  fillType(T_UILabel, &labelNew, kLabelMethods, kLabelAttributes);
  fillType(T_UIBaseTextField, nullptr, nullptr, kTextFieldAttributes);
  fillType(T_UITextField, &textFieldNew<TextfieldString>, nullptr, kStringFieldAttributes);
  fillType(T_UITextFieldInt, &textFieldNew<TextFieldInt>, nullptr, kIntFieldAttributes);
  fillType(T_UITextFieldFloat, &textFieldNew<TextfieldFloat>, nullptr, kFloatFieldAttributes);
  fillType(T_UIBaseSlider, nullptr, nullptr, kSliderAttributes);
  fillType(T_UISliderFloat, &sliderFloatNew, nullptr, kSliderFloatAttributes);
  fillType(T_UISliderInt, &sliderIntNew, nullptr, kSliderIntAttributes);
}

void registerControlWrapper(PyObject* p_wrapper) {
  // The object must have the layout of PyPlainWrapper. A control wrapper that is not registered
  // would not be emptied with its window, and its attributes would go on reaching a control that
  // has left the plugin. Registering one twice has no effect.
  if (p_wrapper) liveWrappers().insert(reinterpret_cast<PyPlainWrapper*>(p_wrapper));
}

void releasePluginWindow(Window* p_window) {
  auto* window = dynamic_cast<PyAutoWindow*>(p_window);
  if (!window) return;
  // Holds the window, and through it the tree, while the references of plugin and wrappers are
  // dropped below; the collected set has plain pointers.
  SmartReference<Control> keep(window);
  std::unordered_set<Control*> controls;
  collectControls(window, controls);
  // A callable often refers to wrappers, which in turn hold controls that hold the callable.
  // Clearing the slots breaks such circles, which would otherwise keep the controls alive after
  // the window has gone.
  for (Control* control : controls)
    if (auto* holder = dynamic_cast<CallbackHolder*>(control)) holder->releaseCallables();
  dropFocusInside(window);
  // The wrappers are gathered first and emptied in a second loop, because dropping a reference can
  // destroy objects and so change the live set while it is being walked.
  std::vector<PyPlainWrapper*> emptied;
  for (PyPlainWrapper* wrapper : liveWrappers())
    if (controls.count(static_cast<Control*>(wrapper->object))) emptied.push_back(wrapper);
  for (PyPlainWrapper* wrapper : emptied) {
    SmartReferenceObject* object = wrapper->object;
    // The wrapper is emptied before the reference is dropped, so code that runs during the
    // destruction of the control finds a null object and not a half-destroyed one.
    wrapper->object = nullptr;
    object->dropReference();
  }
  window->owner = nullptr;
  // Comes last: this may free the main wrapper, whose object is null by now, so windowDealloc does
  // not try to remove the window a second time. The member is cleared first for the same reason as
  // in leavePluginForContainer.
  if (PyObject* main = window->mainWrapper) {
    window->mainWrapper = nullptr;
    Py_DECREF(main);
  }
}

std::string pluginWindowName(const std::string& p_title) {
  std::string name = "py_" + p_title;
  // Starts behind the three characters of the prefix. "Tools/Bake" gives "py_Tools_Bake", and an
  // empty title gives "py_".
  for (size_t i = 3; i < name.size(); ++i) {
    // Read as unsigned, because the bytes of non-ASCII UTF-8 text are negative as signed chars and
    // would be taken for control characters and replaced.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c < 0x20 || c == 0x7f) name[i] = '_';
  }
  return name;
}

bool isPluginWindow(const Control* p_control) { return dynamic_cast<const PyAutoWindow*>(p_control) != nullptr; }

}  // namespace orvo
