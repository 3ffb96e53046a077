// The generators service inside a booted application on a temporary
// configuration folder: real folders, the real worker and watcher, the real
// plug-in loader on the host tests' fixture plug-ins.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "FixturePlugins.h"
#include "AppFixture.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/app/GeneratorRegistry.h"
#include "ovrak/hosts/VideoProbe.h"

namespace ovrak::test {
namespace {

struct GensSeen {
  std::vector<std::string> appeared, changed, vanished;
  std::vector<int> vanishedKinds;
  std::vector<bool> changedInfoOnly;
  std::map<std::string, video::ClipSummary> clipFacts;  // the newest per clip
};

class GeneratorsServiceTest : public AppFixture {
 protected:
  Application& start(bool withRegistry = true) {
    if (withRegistry) generators = &registry;
    Application& a = make();
    EventBus& bus = a.events();
    bus.subscribe<GeneratorAppeared>([this](const GeneratorAppeared& e) { seen.appeared.push_back(e.item.name); });
    bus.subscribe<GeneratorChanged>([this](const GeneratorChanged& e) {
      seen.changed.push_back(e.item.name);
      seen.changedInfoOnly.push_back(e.infoOnly);
      if (e.item.kind == std::uint8_t(SourceKind::Clip)) seen.clipFacts[e.item.name] = e.item.clipFacts;
    });
    bus.subscribe<GeneratorVanished>([this](const GeneratorVanished& e) {
      seen.vanished.push_back(e.name);
      seen.vanishedKinds.push_back(e.kind);
    });
    EXPECT_TRUE(a.boot(0.5));
    return a;
  }
  void setText(std::string_view path, const std::string& text) { app->tree().setText(paths::parse(path), text); }
  void setValue(std::string_view path, float v) { app->tree().setFloat(paths::parse(path), v); }
  float valueAt(std::string_view path) {
    const Property* p = app->tree().findProp(paths::parse(path));
    return p ? p->fval : -1.f;
  }
  static bool has(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  }
  // Steps (bounded, about 30 s) until `done` holds.
  bool stepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      step();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void rescan() {
    postEdit(fire("generators/commands/rescanGenerators"));
  }
  void reload(const std::string& id) {
    UiEdit e;
    e.kind = UiEditKind::setText;
    e.path = paths::parse("generators/commands/reloadFilename");
    e.text = id;
    postEdit(e);
    postEdit(fire("generators/commands/reloadGenerator"));
  }

  GeneratorRegistry registry{"", {}};
  TempFolder content;
  GensSeen seen;
};

TEST_F(GeneratorsServiceTest, WithoutARegistryOnlyTheRoutersAreAnnounced) {
  start(false);
  step();
  EXPECT_EQ(seen.appeared, (std::vector<std::string>{"ovrak:router", "ovrak:router-fx"}));
  EXPECT_EQ(valueAt("generators/shaders"), 0.f);
  EXPECT_EQ(valueAt("generators/plugins"), 0.f);
}

TEST_F(GeneratorsServiceTest, ShaderAppearsChangesAndVanishes) {
  const std::filesystem::path isf = std::filesystem::path(content.path) / "isf";
  std::filesystem::create_directories(isf);
  start();
  setText("settings/isfDirs", isf.string() + "\n" + content.path + "/absent");
  setValue("settings/watchGenerators", 1.f);
  ASSERT_TRUE(stepUntil([&] { return textAt(*app, "generators/isfDirsPresent") == "10"; }));

  std::ofstream(isf / "wave.fs") << "/*{ \"INPUTS\": [] }*/\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  ASSERT_TRUE(stepUntil([&] { return has(seen.appeared, "wave.fs"); }));
  step();
  EXPECT_EQ(valueAt("generators/shaders"), 1.f);
  const auto first = registry.findShader("wave.fs");
  ASSERT_TRUE(first && first->document);

  // A breaking edit: the engine is handed the failing record and its error names the line.
  std::ofstream(isf / "wave.fs") << "/*{ \"INPUTS\": [ }*/\nvoid main() {}\n";
  ASSERT_TRUE(stepUntil([&] { return has(seen.changed, "wave.fs"); }));
  const auto changes = registry.takeShaderChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_FALSE(changes[0]->headerOk);
  EXPECT_EQ(changes[0]->headerError.rfind("wave.fs:1", 0), 0u) << changes[0]->headerError;
  EXPECT_TRUE(registry.takeShaderChanges().empty());

  // A deletion is found by the next scan.
  std::filesystem::remove(isf / "wave.fs");
  rescan();
  ASSERT_TRUE(stepUntil([&] { return has(seen.vanished, "wave.fs"); }));
  EXPECT_EQ(seen.vanishedKinds.back(), int(SourceKind::Shader));
  step();
  EXPECT_EQ(valueAt("generators/shaders"), 0.f);
}

TEST_F(GeneratorsServiceTest, ReloadingAShaderByCommandForcesAChange) {
  const std::filesystem::path isf = std::filesystem::path(content.path) / "isf";
  std::filesystem::create_directories(isf);
  std::ofstream(isf / "wave.fs") << "/*{ \"INPUTS\": [] }*/\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  start();
  setText("settings/isfDirs", isf.string());
  ASSERT_TRUE(stepUntil([&] { return has(seen.appeared, "wave.fs"); }));
  registry.takeShaderChanges();
  reload("wave.fs");
  ASSERT_TRUE(stepUntil([&] { return has(seen.changed, "wave.fs"); }));
  EXPECT_EQ(registry.takeShaderChanges().size(), 1u);
  testing::internal::CaptureStdout();
  reload("ovrak:router");
  reload("nothing.so");
  step();
  step();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("reloadGenerator: ovrak:router is built in"), std::string::npos) << out;
  EXPECT_NE(out.find("reloadGenerator: no plugin named nothing.so"), std::string::npos) << out;
}

TEST_F(GeneratorsServiceTest, ClipAppearsIsProbedAndVanishes) {
  const std::filesystem::path clips = std::filesystem::path(content.path) / "clips";
  std::filesystem::create_directories(clips / "sub");
  start();
  setText("settings/videoDirs", clips.string());
  setValue("settings/watchGenerators", 1.f);
  ASSERT_TRUE(stepUntil([&] { return textAt(*app, "generators/videoDirsPresent") == "1"; }));
  // Not a real clip: it is listed, and its probe finds nothing.
  std::ofstream(clips / "sub" / "junk.mp4") << "not a clip";
  // A real one: its probe's facts reach the library's item.
  // Written beside the folder and moved in whole: a watcher that saw it half
  // written would list it again once ffmpeg finished.
  const std::filesystem::path written = std::filesystem::path(content.path) / "bars.mp4";
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -pix_fmt yuv420p " +
                           written.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::filesystem::rename(written, clips / "bars.mp4");
  ASSERT_TRUE(stepUntil([&] { return has(seen.appeared, "junk.mp4") && seen.clipFacts["bars.mp4"].known; }));
  step();
  EXPECT_EQ(valueAt("generators/clips"), 2.f);
  const video::ClipSummary& bars = seen.clipFacts["bars.mp4"];
  EXPECT_EQ(bars.width, 64);
  EXPECT_EQ(bars.height, 48);
  EXPECT_DOUBLE_EQ(bars.framesPerSecond, 10.0);
  EXPECT_NEAR(bars.durationSeconds, 1.0, 0.15);
  EXPECT_EQ(bars.codec, "h264");
  EXPECT_FALSE(bars.hasAlpha);
  EXPECT_FALSE(seen.clipFacts["junk.mp4"].known);

  std::filesystem::remove(clips / "sub" / "junk.mp4");
  rescan();
  ASSERT_TRUE(stepUntil([&] { return has(seen.vanished, "junk.mp4"); }));
  EXPECT_EQ(seen.vanishedKinds.back(), int(SourceKind::Clip));
}

TEST_F(GeneratorsServiceTest, PluginLoadsInTheBackgroundAndUnloadsWhenGone) {
  const std::filesystem::path dir = std::filesystem::path(content.path) / "plugins";
  std::filesystem::create_directories(dir);
  // Both files are there before the folder is listed, so one scan meets them
  // together and the refusal is written before the plug-in appears.
  std::filesystem::copy_file(fixturePluginFile("ffgl_fixture_notplugin"), dir / "junk.so");
  std::filesystem::copy_file(fixturePluginFile("ffgl_fixture_source"), dir / "src.so");
  start();
  testing::internal::CaptureStderr();
  setText("settings/pluginDirs", dir.string());
  setValue("settings/watchGenerators", 1.f);
  ASSERT_TRUE(stepUntil([&] { return has(seen.appeared, "src.so"); }));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("plugMain"), std::string::npos) << err;
  EXPECT_FALSE(has(seen.appeared, "junk.so"));
  const auto held = registry.findPlugin("src.so");
  ASSERT_TRUE(held && held->loaded);
  step();
  EXPECT_EQ(valueAt("generators/plugins"), 1.f);

  std::filesystem::remove(dir / "src.so");
  rescan();
  ASSERT_TRUE(stepUntil([&] { return has(seen.vanished, "src.so"); }));
  EXPECT_EQ(seen.vanishedKinds.back(), int(SourceKind::Plugin));
  EXPECT_FALSE(registry.findPlugin("src.so"));
  // A record still held keeps its library mapped.
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find((dir / "src.so").string()), std::string::npos);
}

TEST_F(GeneratorsServiceTest, EarlierFolderWinsAndCompileReportsReachTheTree) {
  const std::filesystem::path a = std::filesystem::path(content.path) / "a", b = std::filesystem::path(content.path) / "b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  std::ofstream(a / "wave.fs") << "/*{ \"INPUTS\": [] }*/\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  std::ofstream(b / "wave.fs") << "/*{ \"INPUTS\": [] }*/\nvoid main() { gl_FragColor = vec4(0.0); }\n";
  start();
  testing::internal::CaptureStdout();
  setText("settings/isfDirs", a.string() + "\n" + b.string());
  ASSERT_TRUE(stepUntil([&] { return has(seen.appeared, "wave.fs"); }));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("IsfCatalog: wave.fs in \"" + b.string() + "\" is shadowed by \"" + (a / "wave.fs").string() +
                     "\" (earlier directory wins)"),
            std::string::npos)
      << out;
  EXPECT_EQ(registry.findShader("wave.fs")->path, (a / "wave.fs").string());

  app->events().emit(IsfCompiled{"wave.fs", false, "wave.fs:2: error: one"});
  app->events().emit(IsfCompiled{"wave.fs", false, "wave.fs:3: error: two"});
  step();
  EXPECT_EQ(textAt(*app, "generators/compile/log"), "wave.fs:3: error: two");
  EXPECT_EQ(valueAt("generators/compile/serial"), 2.f);
}

TEST_F(GeneratorsServiceTest, SwitchSettingsTakeEffectWithoutARescan) {
  start();
  step();
  testing::internal::CaptureStdout();
  setValue("settings/videoHwDecode", 0.f);
  setValue("settings/watchGenerators", 1.f);
  step();
  EXPECT_FALSE(video::hwDecodeEnabled());
  setValue("settings/videoHwDecode", 1.f);
  step();
  EXPECT_TRUE(video::hwDecodeEnabled());
  setText("settings/toxDirs", content.path);
  step();
  const std::string out = testing::internal::GetCapturedStdout();
  // Only the folder text rescans.
  const std::size_t first = out.find("Rescanning generators in ");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find("Rescanning generators in ", first + 1), std::string::npos) << out;
  EXPECT_NE(out.find(" 1 tox dir(s)"), std::string::npos) << out;
}

// Folder lists saved before the delivered folders became fixed rows lose those rows at boot, once.
TEST_F(GeneratorsServiceTest, BootDropsDeliveredFoldersFromSavedFolderLists) {
  const std::filesystem::path delivered = std::filesystem::path(content.path) / "app";
  for (const char* kind : {"plugins", "toxes", "isf"}) std::filesystem::create_directories(delivered / kind);
  std::filesystem::create_directory_symlink(delivered / "isf", std::filesystem::path(content.path) / "isf-link");
  const std::string isf = (delivered / "isf").string(), toxes = (delivered / "toxes").string();
  {
    start(false);
    setText("settings/isfDirs", isf + "/\n/elsewhere\n" + content.path + "/isf-link\nisf\n" + content.path + "/./app/isf");
    setText("settings/pluginDirs", "plugins\n/keep");
    // With the switch off only the bare word goes; the delivered path is a user's row then.
    setText("settings/toxDirs", toxes + "\ntoxes");
    setValue("settings/bundledToxes", 0.f);
    step();
    app->shutdown();
  }
  GeneratorRegistry withDelivered{"", {(delivered / "plugins").string(), toxes, isf}};
  generators = &withDelivered;
  testing::internal::CaptureStdout();
  Application& a = make();
  ASSERT_TRUE(a.boot(0.5));
  const std::string out = testing::internal::GetCapturedStdout();
  // Kept lines are stored one per line, each ended by a line feed.
  EXPECT_EQ(textAt(a, "settings/isfDirs"), "/elsewhere\n");
  EXPECT_EQ(textAt(a, "settings/pluginDirs"), "/keep\n");
  EXPECT_EQ(textAt(a, "settings/toxDirs"), toxes + "\n");
  EXPECT_NE(out.find("Directories: dropped `isf` from settings/isfDirs \xE2\x80\x94 the bundled isf folder is a fixed row now"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Directories: dropped `" + content.path + "/isf-link` from settings/isfDirs"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Directories: dropped `toxes` from settings/toxDirs"), std::string::npos) << out;
  EXPECT_EQ(out.find("dropped `/elsewhere`"), std::string::npos) << out;
}

TEST_F(GeneratorsServiceTest, WorkbenchOpensCompilesTypedTextAndCloses) {
  const std::filesystem::path isf = std::filesystem::path(content.path) / "isf";
  std::filesystem::create_directories(isf);
  start();
  auto compile = [this](const std::string& text) {
    UiEdit e;
    e.kind = UiEditKind::setText;
    e.path = paths::parse("generators/commands/workbenchText");
    e.text = text;
    postEdit(e);
    postEdit(fire("generators/commands/workbenchCompile"));
  };
  compile("void main() {}");
  ASSERT_TRUE(stepUntil([&] { return valueAt("workbench/compile/serial") == 1.f; }));
  EXPECT_EQ(textAt(*app, "workbench/compile/log"), "workbench: error: nothing is open in the workbench");

  // A name no folder lists is reported once, then opened when it is listed.
  setText("workbench/plugin", "wave.fs");
  ASSERT_TRUE(stepUntil([&] { return textAt(*app, "workbench/error") == "No listed shader directory holds wave.fs"; }));
  std::ofstream(isf / "wave.fs") << "/*{ \"INPUTS\": [] }*/\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  setText("settings/isfDirs", isf.string());
  ASSERT_TRUE(stepUntil([&] { return registry.shaderState() != nullptr; }));
  EXPECT_EQ(registry.shaderState()->path, (isf / "wave.fs").string());
  EXPECT_EQ(textAt(*app, "workbench/error"), "");
  const float generation = valueAt("workbench/generation");

  // Typed text with a header error is handed to the engine with its error.
  compile("/*{ \"INPUTS\": 3 }*/ void main() {}");
  ASSERT_TRUE(stepUntil([&] { return valueAt("workbench/generation") > generation; }));
  const auto typed = registry.shaderState();
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->fileName, "wave.fs");
  EXPECT_FALSE(typed->headerOk);

  postEdit(fire("generators/commands/workbenchClose"));
  ASSERT_TRUE(stepUntil([&] { return registry.shaderState() == nullptr; }));
  EXPECT_EQ(textAt(*app, "workbench/plugin"), "");
}

}  // namespace
}  // namespace ovrak::test
