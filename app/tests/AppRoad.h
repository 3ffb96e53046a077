#pragma once
// The application and the real engine on an offscreen context, stepped by
// hand, with the solid red and green test plug-ins (every host made is
// counted), output 0 kept for read-back and the patch API on a free port.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "AppFixture.h"
#include "ovrak/CardThumbs.h"
#include "FreePort.h"
#include "RoadSupport.h"

namespace ovrak::test {

class AppRoadTest : public AppFixture, public RoadEngine {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    OVRAK_REQUIRE_GL();
    for (const char* name : {"solid-red.so", "solid-green.so"}) addPlugin(name);
    makeEngine([this](const PluginInfo& p) -> std::unique_ptr<engine::GeneratorHost> {
      ++hostLoads;
      if (otherHost)
        if (auto host = otherHost(p)) return host;
      const bool red = p.fileName == "solid-red.so";
      return std::make_unique<SolidHost>(std::array<float, 4>{red ? 1.f : 0.f, red ? 0.f : 1.f, 0.f, 1.f});
    });
    outputSlots[0] = &output0;
    engine->outputs = &outputSlots;
    if (withCardPictures) engine->thumbCapture.thumbs = &cardPictures;
    ASSERT_TRUE(startEngine());
    bootApp();
  }
  // An application on the real engine and the fixture's folder, its patch API on a fresh port.
  void bootApp() {
    ApplicationWiring w;
    w.generators = &resolver;
    w.entities = &entities;
    w.engine = engine.get();
    w.bridge = &bridge;
    w.waker = &waker;
    if (withCardPictures) w.cardThumbExchange = &cardPictures;
    ApplicationOptions options;
    options.firstRunSeed = false;
    port = freeLoopbackPort();
    options.apiPort = port;
    app = std::make_unique<Application>(w, options);
    ASSERT_TRUE(app->boot(now));
  }
  void TearDown() override {
    app.reset();
    if (engine) {
      finishEngine();
      engine.reset();
      releaseContext();
    }
    AppFixture::TearDown();
  }

  void set(const std::string& path, float v) {
    app->tree().ensureProp(paths::parse(path), PropType::Float);
    app->tree().setFloat(paths::parse(path), v);
  }
  void setText(const std::string& path, const std::string& text) {
    app->tree().ensureProp(paths::parse(path), PropType::Text);
    app->tree().setText(paths::parse(path), text);
  }
  void frame() {
    step();
    stepEngine(now, engineRow);
  }
  Rgba centre() { return centreOf(output0.last.texture, output0.last.width, output0.last.height); }
  int framesUntil(Rgba want, int limit) {
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (output0.last.texture != 0 && near(centre(), want)) return i;
    }
    return -1;
  }
  // Sends a line and steps until its answer arrives (bounded).
  std::string ask(LoopbackClient& c, const std::string& line) {
    c.send(line + "\n");
    return answerOf(c);
  }
  // Steps until the next answer line arrives (bounded).
  std::string answerOf(LoopbackClient& c) {
    for (int i = 0; i < 400; ++i) {
      c.drain();
      if (const std::size_t nl = c.in.find('\n'); nl != std::string::npos) {
        std::string answer = c.in.substr(0, nl);
        c.in.erase(0, nl + 1);
        return answer;
      }
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "<no answer>";
  }

  // Set before SetUp to play hosts other than the solid ones (null: not played).
  PluginMaker otherHost;
  // Set before SetUp to have the engine take card pictures for the application.
  bool withCardPictures = false;
  CardThumbs cardPictures;
  KeepingOutput output0;
  float engineRow[20] = {};
  int hostLoads = 0;
  int port = 0;
};

}  // namespace ovrak::test
