// The workbench's player of one ISF shader: its host comes from the shader
// host maker, flagged as the workbench's so that its compile reports are told
// apart; a changed record reloads in place so that the last good program
// keeps playing while the new one compiles.
#include <algorithm>
#include <span>
#include <utility>

#include "ovrak/engine/EngineBridge.h"

namespace ovrak::engine {

bool WorkbenchSlot::load(std::shared_ptr<const IsfInfo> record, int w, int h) {
  clear();
  note_.clear();
  width = std::max(1, w);
  height = std::max(1, h);
  if (!record) {
    note_ = "no shader record";
    return false;
  }
  shader = std::move(record);
  ShaderHandover handover;
  handover.compiler = compiler;
  handover.images = images;
  handover.audio = audio;
  handover.workbench = true;
  if (hostMakers().shader) host = hostMakers().shader(*shader, handover);
  if (!host) {
    note_ = "no shader host for " + shader->fileName;
    return false;
  }
  filter = host->isEffect();
  return host->load(width, height);
}

bool WorkbenchSlot::update(std::shared_ptr<const IsfInfo> record) {
  if (!host || !record) return false;
  note_.clear();
  shader = std::move(record);
  if (!hostMakers().shaderReload) {
    note_ = "shader reload is not available";
    return false;
  }
  return hostMakers().shaderReload(*host, *shader);
}

int WorkbenchSlot::pump(std::int32_t& builds) {
  if (!host) return 2;
  if (host->pollLoad()) {
    if (builds >= 1) return 0;
    ++builds;
    host->finishLoad();
  }
  if (host->hasFailed()) return 2;
  if (host->isLoading()) return 0;
  return 1;
}

void WorkbenchSlot::resize(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  if (w == width && h == height) return;
  width = w;
  height = h;
  if (host) host->resize(w, h);
}

unsigned WorkbenchSlot::render(unsigned input, double time) {
  if (!host || !host->isLoaded()) return 0;
  host->setTime(time);
  const unsigned inputs[1] = {input};
  std::span<const unsigned> list;
  if (host->isEffect()) list = std::span<const unsigned>(inputs, 1);
  unsigned out = 0;
  if (!host->render(list, out) || out == 0) return 0;
  ++frames;
  return out;
}

std::string WorkbenchSlot::errorText() const {
  std::string text = host ? host->errorText() : std::string();
  return text.empty() ? note_ : text;
}

void WorkbenchSlot::clear() {
  if (host) {
    host->unload();
    host.reset();
  }
  shader.reset();
  filter = false;
}

}  // namespace ovrak::engine
