/*
 * Turns a subclass's lutValue function into a 256-entry RGBA table per channel and draws the layer
 * content through it. buildLUT fills two stores, a CPU copy and a texture; render takes its
 * entries from the CPU copy, whose size also tells it whether the table has to be built again.
 * Edits end in settingsChanged, which rebuilds the table before it bumps the revision. Control
 * handlers find their channel by comparing the sender with the pointers kept in panels. The
 * histogram in panels is written during render and read by the drawer's display, which points
 * straight at it.
 */
#include "effects/effectcolorlut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/adjustmentpass.h"
#include "effects/effectpasslog.h"
#include "gui/autoframe.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/drawer.h"
#include "gui/histogramdisplay.h"
#include "gui/listbox.h"
#include "image/image.h"
#include "layers/layershaderpermutation.h"
#include "layers/formatstage.h"
#include "image/srgb.h"
#include "layers/layer.h"
#include "layers/layerhash.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layertreeops.h"
#include "layers/projectchannels.h"

namespace orvo {

// The four libraries start from the same two sources; what tells them apart is the define list
// that render passes along with the library it picks.
EffectColorLUT::EffectColorLUT()
    : m_shaders{{kVertexShader, kFragmentShader},
                {kVertexShader, kFragmentShader},
                {kVertexShader, kFragmentShader},
                {kVertexShader, kFragmentShader}} {}

EffectColorLUT::~EffectColorLUT() {
  for (LayerShaderLibrary& shaders : m_shaders) shaders.clear();
}

// chan is a public field, so its range is tested here again although deserialize and
// selectLUTChannel already hold it to 0..3. Entry 4 can't come out of here, so onResetSingle never
// reaches the opacity table.
int EffectColorLUT::selectedEntry(int p_channel) const {
  if (p_channel < 0 || p_channel >= kEffectChannels) return 0;
  const int32_t chan = panels[p_channel].chan;
  return chan >= 0 && chan <= 3 ? chan : 0;
}

void EffectColorLUT::tableOf(int p_channel, float r_table[kTableSize * 4]) const {
  for (int i = 0; i < kTableSize; ++i) {
    const std::array<float, 4> v = lutValue(p_channel, float(i) / 255.0f);
    for (int k = 0; k < 4; ++k) r_table[i * 4 + k] = v[k];
  }
}

// The CPU copy is filled before the image is created. If the image fails, the texture is null but
// the table is complete, and render still has its entries.
void EffectColorLUT::buildLUT(int p_channel) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return;
  std::vector<float>& values = m_tables[p_channel];
  values.resize(kTableSize * 4);
  tableOf(p_channel, values.data());
  ImageDesc desc;
  desc.width = kTableSize;
  desc.height = 1;
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) {
    m_luts[p_channel] = nullptr;
    return;
  }
  // One copy of 1024 floats (4096 bytes) is enough because the image is a single row.
  std::memcpy(image->level(0, 0).data, values.data(), values.size() * sizeof(float));
  cpr::TextureDesc textureDesc;
  textureDesc.width = kTableSize;
  textureDesc.height = 1;
  textureDesc.format = cpr::RGBA_FLOAT32;
  // With a repeating wrap, a filtered lookup near 1.0 would blend entry 255 with entry 0; clamping
  // holds the end entries.
  textureDesc.sampler.wrap[0] = cpr::WRAP_CLAMP;
  m_luts[p_channel] = createTextureResource(textureDesc, image, TEXTURE_FLAG_SINGLE_LEVEL);
}

void EffectColorLUT::buildAllLUTs() {
  for (int c = 0; c < kEffectChannels; ++c) buildLUT(c);
}

// Clearing leaves a size of 0, which render compares with 1024 before it draws. Neither the
// revision nor the project's dirty state is touched here.
void EffectColorLUT::invalidateLUT(int p_channel) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return;
  m_tables[p_channel].clear();
  m_luts[p_channel] = nullptr;
}

void EffectColorLUT::restoreFromStasis() { buildAllLUTs(); }

// The table is rebuilt first, so whoever reacts to the new revision finds the new entries. A
// channel out of range changes no table and no revision but still marks the project dirty.
void EffectColorLUT::settingsChanged(int p_channel) {
  buildLUT(p_channel);
  if (p_channel >= 0 && p_channel < kEffectChannels) bumpRevision(p_channel);
  markProjectDirty();
}

// Draws the buffer into a small target of its own and counts that instead of the full-size
// content. The current output and its layer are saved first and put back afterwards, because this
// runs in the middle of a render.
void EffectColorLUT::computeHistogram(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_buffer,
                                      int p_channel) {
  if (p_channel < 0 || p_channel >= kEffectChannels || !p_buffer) return;
  LUTPanel& panel = panels[p_channel];
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  BufferPool::Description description;
  description.width = 256;
  // Whatever the source holds, the counted copy is four channels of 8-bit integers at 256 x 256,
  // so the cost stays at 65536 pixels for a layer of any size.
  description.height = 256;
  description.format = p_buffer->description.format;
  description.format.bitsPerChannel = 8;
  description.format.channelCount = 4;
  description.format.isFloat = false;
  SmartReference<BufferPool::Buffer> reduced(new BufferPool::Buffer(description, true));
  if (reduced->hasGpuTexture()) {
    LayerRenderPass pass(p_channel, p_buffer->description.format, description.format);
    // A buffer without a texture stands for one constant colour; filling the small target with it
    // gives such content a histogram too.
    if (p_buffer->hasGpuTexture())
      r_renderer.compositeTexture(*reduced, p_buffer->gpuTexture(), pass);
    else
      r_renderer.fillPassColor(*reduced, p_buffer->constantColor, pass);
  }
  cpr::Render::setOutput(previous, previousLayer);
  // The old counts go before the new ones are tried, so a failure leaves an empty histogram and
  // not one of earlier content.
  panel.histogram.clear();
  if (!reduced->hasGpuTexture() || !computeTextureHistogram(panel.histogram, reduced->gpuTexture()))
    logError("EffectColorLUT histogram failed to build.\n");
}

SmartReference<BufferPool::Buffer> EffectColorLUT::render(LayerRenderer& r_renderer,
                                                          SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                          const LayerBlendStage& p_stage) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return Effect::render(r_renderer, p_input, p_channel, p_stage);
  LUTPanel& panel = panels[p_channel];
  if (!isChannelEnabled(p_channel)) {
    // With Live on, the histogram follows the incoming content even though the channel is
    // disabled.
    if (p_input && panel.live) computeHistogram(r_renderer, p_input, p_channel);
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  }
  if (!p_input) return nullptr;
  // With Live off, the selected effect measures its input, so the display shows the content before
  // the adjustment. This has to come before renderAdjustment, which is handed the input buffer.
  if (!panel.live && currentProjectEffect() == this && r_renderer.replacedLayer != owner)
    computeHistogram(r_renderer, p_input, p_channel);
  // An empty table comes from invalidateLUT or from a channel never built. The pointer to the
  // entries is taken after this call, since the resize in buildLUT can move them.
  if (m_tables[p_channel].size() != size_t(kTableSize) * 4) buildLUT(p_channel);
  const bool srgb = adjustmentStoresSrgb(*this, p_channel);
  // The shader looks the table up at the adjusted value (the encoding of a map stored sRGB) and
  // takes the entry as it is, so the entries' colour goes to the pass's space here: decoded
  // where the pass holds linear values of such a map, as they are otherwise.
  const ChannelFormat passFormat = r_renderer.channelFormat(p_channel);
  const bool decodeEntries = adjustmentEncodesPass(*this, p_channel, passFormat);
  const float* table = m_tables[p_channel].data();
  if (decodeEntries) {
    // The decoded entries go into a separate copy. Decoding m_tables in place would decode the
    // same values again at the next render.
    m_passTable.assign(table, table + size_t(kTableSize) * 4);
    for (int i = 0; i < kTableSize; ++i)
      for (int k = 0; k < 3; ++k) {
        // The three colour values are decoded and opacity at index 3 stays as it is. An entry of
        // 0.5 becomes about 0.214; a negative one is raised to 0 first.
        float& v = m_passTable[size_t(i) * 4 + size_t(k)];
        v = srgbToLinear(std::max(v, 0.0f));
      }
    table = m_passTable.data();
  }
  const bool between = evaluatesBetweenEntries() && adjustmentMapIsDeep(*this, p_channel);
  std::vector<std::string> defines;
  if (decodeEntries) defines.push_back("ADJUST_ENCODE");
  if (between) defines.push_back("LEVELS_BETWEEN_ENTRIES");
  // The index and the define list are built from the same two flags, so a library always meets the
  // same defines. Decoding and between-entries together give 1 | 2 = 3.
  LayerShaderLibrary& shaders = m_shaders[(decodeEntries ? 1 : 0) | (between ? 2 : 0)];
  SmartReference<BufferPool::Buffer> output =
      renderAdjustment(*this, r_renderer, p_input, p_channel, p_stage, shaders, kFragmentShader,
                       [this, table, srgb, between, p_channel](const BufferPool::Buffer& p_source) {
                         cpr::Render::setTexture("tCurvesInput", p_source.gpuTexture());
                         effectTextureNote("tCurvesInput", "input");
                         // The table's 256 entries as constants.
                         cpr::Render::setVec4Array("uColorLUT", table, kTableSize);
                         effectUniformInt("uSRGBInput", srgb ? 1 : 0);
                         if (between) bindBetweenEntries(p_channel);
                       },
                       defines);
  // histogramPending starts out true, so a channel's first successful render measures its result
  // once even with Live off. Later results are measured only while Live is on.
  if (output && (panel.live || panel.histogramPending)) {
    computeHistogram(r_renderer, output, p_channel);
    panel.histogramPending = false;
  }
  return output;
}

void EffectColorLUT::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  for (int c = firstEnabledChannel(p_channelMask); c >= 0 && c < kEffectChannels;
       c = nextActiveChannel(p_channelMask, c)) {
    buildLUT(c);
    AutoWindow* content = placeChannelSettings(outer, c);
    if (content) content->requestLayout();
    outer->requestLayout();
    // This follows the placing of the controls because it sets the mode on the histogram display
    // that placeLUTControls has just created.
    selectLUTChannel(panels[c].chan, c);
  }
  outer->requestLayout();
}

AutoWindow* EffectColorLUT::placeChannelSettings(AutoWindow* p_parent, int p_channel) {
  if (!p_parent || p_channel < 0 || p_channel >= kEffectChannels) return nullptr;
  char title[160];
  std::snprintf(title, sizeof title, "%s Settings - %s", displayName().c_str(), projectChannelName(p_channel));
  SmartReference<AutoWindow> content(new AutoWindow);
  SmartReference<Drawer> drawer(new Drawer(title));
  // The raw pointer is taken before the move empties the reference; the drawer owns the window
  // from then on, and the pointer serves to fill it.
  AutoWindow* window = content.get();
  drawer->setContent(std::move(content));
  drawer->setOpen(panels[p_channel].open);
  Drawer* drawerRef = drawer.get();
  EffectColorLUT* self = this;
  const int c = p_channel;
  // The drawer's state is copied into the panel at each toggle, so it is there for serialize and
  // for the next time the drawer is built.
  drawer->onToggle = Function<void()>([self, c, drawerRef]() { self->panels[c].open = drawerRef->isOpen(); });
  p_parent->add(SmartReference<Control>(drawer.get()));
  p_parent->add(nullptr);
  placeLUTControls(window, p_channel);
  return window;
}

void EffectColorLUT::placeLUTControls(AutoWindow* p_window, int p_channel) {
  if (!p_window || p_channel < 0 || p_channel >= kEffectChannels) return;
  LUTPanel& panel = panels[p_channel];
  EffectColorLUT* self = this;

  SmartReference<HistogramDisplay> display(new HistogramDisplay);
  // The display reads the panel's own histogram by address, so computeHistogram's results need no
  // copying. The effect has to outlive the display for this.
  display->histogram = &panel.histogram;
  SmartReference<AutoFrame> frame(new AutoFrame);
  frame->minHeight = 256;
  frame->stretchX = true;
  frame->followWidth = true;
  frame->aspect = 1.0f;
  frame->fillX = frame->fillY = true;
  frame->addChild(SmartReference<Control>(display.get()));
  panel.histogramDisplay = display.get();
  panel.histogramFrame = frame.get();

  SmartReference<ListBox> list(new ListBox("Channel"));
  for (const char* label : {"RGB", "Red", "Green", "Blue"}) list->addValueItem(label, 0);
  list->selectIndex(selectedEntry(p_channel), false);
  ListBox* listRef = list.get();
  list->onChange = Function<void(Control*)>([self, listRef](Control*) { self->onSelectChannel(listRef); });
  panel.channelList = listRef;
  p_window->add(SmartReference<Control>(list.get()));
  p_window->addStretchSpace();
  SmartReference<Button> reset(new Button("Reset"));
  reset->setCompact(true);
  reset->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->onResetSingle(p_button); });
  panel.resetButton = reset.get();
  p_window->add(SmartReference<Control>(reset.get()));
  SmartReference<Button> resetAll(new Button("Reset All"));
  resetAll->setCompact(true);
  resetAll->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->onResetAll(p_button); });
  panel.resetAllButton = resetAll.get();
  p_window->add(SmartReference<Control>(resetAll.get()));
  p_window->add(nullptr);

  SmartReference<CheckBox> live(new CheckBox("Live Histogram"));
  live->bindBool(&panel.live);
  const int c = p_channel;
  // Live doesn't enter the table, so the click bumps the revision without calling buildLUT.
  live->clickCallback = Function<void(Control*)>([self, c](Control*) { self->bumpRevision(c); });
  p_window->add(SmartReference<Control>(live.get()));
  p_window->addSpacer(20.0f);
  SmartReference<CheckBox> color(new CheckBox("Color Histogram"));
  color->bindBool(&panel.color);
  CheckBox* colorRef = color.get();
  color->clickCallback = Function<void(Control*)>([self, colorRef](Control*) { self->onColorHistogram(colorRef); });
  panel.colorHistogramBox = colorRef;
  display->colorFlag = panel.color;
  p_window->add(SmartReference<Control>(color.get()));
  p_window->add(nullptr);

  p_window->add(SmartReference<Control>(frame.get()));
  p_window->add(nullptr);
}

// The stored entry and the display mode have different ranges. Entry 2 gives chan 2 and mode 2,
// entry 4 gives chan 0 and mode 4, and entry 7 gives chan 0 and mode 5.
void EffectColorLUT::selectLUTChannel(int p_entry, int p_channel) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return;
  LUTPanel& panel = panels[p_channel];
  panel.chan = p_entry >= 0 && p_entry <= 3 ? p_entry : 0;
  if (panel.histogramDisplay) panel.histogramDisplay->mode = p_entry >= 0 && p_entry <= 4 ? p_entry : 5;
}

// p_which picks the control to compare: 0 the list, 1 Reset, 2 Reset All, anything else the colour
// box. A null sender is refused first, since it would match the null pointers of a channel whose
// drawer was never placed.
int EffectColorLUT::channelOfControl(Control* p_sender, int p_which) const {
  if (!p_sender) return -1;
  for (int c = 0; c < kEffectChannels; ++c) {
    const LUTPanel& panel = panels[c];
    const Control* control = p_which == 0   ? static_cast<const Control*>(panel.channelList)
                             : p_which == 1 ? static_cast<const Control*>(panel.resetButton)
                             : p_which == 2 ? static_cast<const Control*>(panel.resetAllButton)
                                            : static_cast<const Control*>(panel.colorHistogramBox);
    if (control == p_sender) return c;
  }
  return -1;
}

void EffectColorLUT::onSelectChannel(Control* p_sender) {
  const int c = channelOfControl(p_sender, 0);
  if (c < 0) {
    logWarning("EffectColorLUT::onSelectChannel - bad UI state");
    return;
  }
  const int index = panels[c].channelList->selectedIndex();
  selectLUTChannel(index >= 0 && index <= 3 ? index : 0, c);
  // Choosing an entry isn't treated as an edit: the table is rebuilt, but the revision and the
  // project's dirty state stay as they are.
  buildLUT(c);
}

void EffectColorLUT::onResetSingle(Control* p_sender) {
  const int c = channelOfControl(p_sender, 1);
  if (c < 0) {
    logWarning("EffectColorLUT::onResetSingle - bad UI state");
    return;
  }
  resetLUTChannel(selectedEntry(c), c);
  settingsChanged(c);
}

void EffectColorLUT::onResetAll(Control* p_sender) {
  const int c = channelOfControl(p_sender, 2);
  if (c < 0) {
    logWarning("EffectColorLUT::onResetAll - bad UI state");
    return;
  }
  // The loop runs over entries 0 to 4 and so takes in the opacity table, which the single reset
  // can't select.
  for (int k = 0; k < kEntries; ++k) resetLUTChannel(k, c);
  // The controls show the selected entry again.
  selectLUTChannel(selectedEntry(c), c);
  settingsChanged(c);
}

void EffectColorLUT::onColorHistogram(Control* p_sender) {
  const int c = channelOfControl(p_sender, 3);
  if (c < 0) {
    logWarning("EffectColorLUT::onColorHistogram - bad UI state");
    return;
  }
  // The display holds its own copy of the flag, so the bound panel value has to be passed on by
  // hand.
  if (panels[c].histogramDisplay) panels[c].histogramDisplay->colorFlag = panels[c].color;
  bumpRevision(c);
}

uint64_t EffectColorLUT::settingsHash(int p_channel) const {
  uint64_t hash = Effect::settingsHash(p_channel);
  if (p_channel < 0 || p_channel >= kEffectChannels) return hash;
  // The drawer's open state and selected entry are left out, so opening a drawer or switching
  // entries gives the same hash.
  hash = layerHashByte(hash, panels[p_channel].live ? 1 : 0);
  hash = layerHashByte(hash, panels[p_channel].color ? 1 : 0);
  return hash;
}

bool EffectColorLUT::serialize(Serializer& r_serializer) const {
  bool ok = Effect::serialize(r_serializer);
  {
    Serializer::WriteBlock block("EfCLUT", r_serializer);
    block.addU32("maxchan", kEffectChannels);
    // finish stands before ok so that it runs for this block even when an earlier one has failed.
    ok = block.finish() && ok;
  }
  for (int c = 0; c < kEffectChannels; ++c) {
    Serializer::WriteBlock block("LUTPanel", r_serializer);
    block.addBool("live", panels[c].live);
    block.addBool("color", panels[c].color);
    block.addBool("open", panels[c].open);
    block.addI32("chan", panels[c].chan);
    ok = block.finish() && ok;
  }
  return ok;
}

bool EffectColorLUT::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // The caller's setting is kept and put back at the end, because the blocks read here may be
  // absent. The result reports the base effect's block alone.
  r_serializer.rewindOnMiss = true;
  {
    Serializer::ReadBlock block("EfCLUT", r_serializer);
    if (block.found()) {
      uint32_t maxchan = 0;
      block.readBlockU32("maxchan", &maxchan);
      // A block without a channel count, or with a count of 0, carries one pair of flags itself,
      // and they go to channel 0.
      if (maxchan == 0) {
        block.readBlockBool("live", &panels[0].live);
        block.readBlockBool("color", &panels[0].color);
      } else {
        // The smaller count bounds the loop, so a file can't index past panels. Channels beyond a
        // smaller stored count keep the values they have.
        const uint32_t count = std::min<uint32_t>(maxchan, kEffectChannels);
        for (uint32_t c = 0; c < count; ++c) {
          Serializer::ReadBlock panel("LUTPanel", r_serializer);
          if (!panel.found()) continue;
          panel.readBlockBool("live", &panels[c].live);
          panel.readBlockBool("color", &panels[c].color);
          panel.readBlockBool("open", &panels[c].open);
          panel.readBlockI32("chan", &panels[c].chan);
          if (panels[c].chan < 0 || panels[c].chan > 3) panels[c].chan = 0;
        }
      }
    }
  }
  r_serializer.rewindOnMiss = rewind;
  return found;
}

}  // namespace orvo
