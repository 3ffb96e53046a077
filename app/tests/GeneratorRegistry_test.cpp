#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "ovrak/Dirs.h"
#include "ovrak/app/GeneratorRegistry.h"
#include "ovrak/app/HttpsGet.h"

namespace ovrak {
namespace {

namespace stdfs = std::filesystem;

template <class Record>
std::shared_ptr<const Record> named(const std::string& fileName) {
  auto r = std::make_shared<Record>();
  r->path = "/content/" + fileName;
  r->fileName = fileName;
  return r;
}

// A temporary folder, also the working folder while it lives.
struct TempDir {
  stdfs::path root;
  stdfs::path previous;
  TempDir() {
    root = stdfs::temp_directory_path() /
           ("ovrak-generators-" + std::to_string(::getpid()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    stdfs::create_directories(root);
    root = stdfs::canonical(root);
    previous = stdfs::current_path();
    stdfs::current_path(root);
  }
  ~TempDir() {
    std::error_code ec;
    stdfs::current_path(previous, ec);
    stdfs::remove_all(root, ec);
  }
  std::string file(const std::string& name) const {
    const stdfs::path p = root / name;
    stdfs::create_directories(p.parent_path());
    std::ofstream(p) << "clip";
    return p.generic_string();
  }
};

TEST(GeneratorRegistryTest, KeepsItsFolders) {
  GeneratorRegistry r("/opt/extra", DeliveredFolders{"/app/plugins", "/app/components", "/app/shaders"});
  EXPECT_EQ(r.extraPluginsDir, "/opt/extra");
  EXPECT_EQ(r.deliveredPluginsDir, "/app/plugins");
  EXPECT_EQ(r.deliveredComponentsDir, "/app/components");
  EXPECT_EQ(r.deliveredShadersDir, "/app/shaders");
  GeneratorRegistry bare("", DeliveredFolders{});
  EXPECT_EQ(bare.deliveredShadersDir, "");
  EXPECT_FALSE(bare.hasComponents());
  EXPECT_EQ(bare.shaderState(), nullptr);
  EXPECT_TRUE(bare.takeShaderChanges().empty());
}

TEST(GeneratorRegistryTest, NameLookupsAreExact) {
  GeneratorRegistry r("", {});
  const GeneratorResolver& resolver = r;
  r.plugins.add(named<PluginInfo>("Wave.dll"));
  r.plugins.entries.push_back(nullptr);  // an absent record is skipped
  const auto second = named<PluginInfo>("Wave.dll");
  r.plugins.add(second);
  r.plugins.add(named<PluginInfo>("Tunnel.dll"));
  r.components.entries.push_back(nullptr);
  r.components.add(named<ToxInfo>("feedback.tox"));
  r.shaders.add(named<IsfInfo>("wave.fs"));

  struct Case {
    const char* what;
    std::string name;
    bool plugin, component, shader;
  };
  const std::vector<Case> cases = {
      {"exact plug-in", "Wave.dll", true, false, false},
      {"other plug-in", "Tunnel.dll", true, false, false},
      {"letter case differs", "wave.dll", false, false, false},
      {"prefix only", "Wave", false, false, false},
      {"trailing blank", "Wave.dll ", false, false, false},
      {"component", "feedback.tox", false, true, false},
      {"shader", "wave.fs", false, false, true},
      {"shader in other case", "Wave.fs", false, false, false},
      {"empty name", "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = resolver.findPlugin(c.name);
    const auto t = resolver.findComponent(c.name);
    const auto s = resolver.findShader(c.name);
    EXPECT_EQ(p != nullptr, c.plugin);
    EXPECT_EQ(t != nullptr, c.component);
    EXPECT_EQ(s != nullptr, c.shader);
    if (p) {
      EXPECT_EQ(p->fileName, c.name);
    }
    if (t) {
      EXPECT_EQ(t->fileName, c.name);
    }
    if (s) {
      EXPECT_EQ(s->fileName, c.name);
    }
  }
  // The first of two records with one name answers.
  EXPECT_EQ(r.findPlugin("Wave.dll"), r.plugins.entries[0]);
  EXPECT_NE(r.findPlugin("Wave.dll"), second);
  EXPECT_TRUE(r.hasComponents());
}

TEST(GeneratorRegistryTest, ShaderChangesAreHandedOutOnceAndStateIsShared) {
  GeneratorRegistry r("", {});
  const auto a = named<IsfInfo>("a.fs");
  const auto b = named<IsfInfo>("b.fs");
  r.shaders.noteChanged(a);
  r.shaders.noteChanged(nullptr);
  r.shaders.noteChanged(b);
  const auto changes = r.takeShaderChanges();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], a);
  EXPECT_EQ(changes[1], b);
  EXPECT_TRUE(r.takeShaderChanges().empty());
  r.shaders.noteChanged(a);
  EXPECT_EQ(r.takeShaderChanges().size(), 1u);

  r.shaders.setState(b);
  const auto state = r.shaderState();
  EXPECT_EQ(state, b);
  r.shaders.setState(nullptr);
  EXPECT_EQ(r.shaderState(), nullptr);
  EXPECT_EQ(state->fileName, "b.fs");  // the copy outlives the catalogue's hold
}

TEST(GeneratorRegistryTest, EmptyClipPathFindsNothingWithoutTheLock) {
  GeneratorRegistry r("", {});
  std::unique_lock held(r.clips.mutex);
  auto result = std::async(std::launch::async, [&] { return r.findClip(""); });
  const bool done = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  held.unlock();
  EXPECT_TRUE(done);
  EXPECT_EQ(result.get(), nullptr);
}

TEST(GeneratorRegistryTest, ClipsAreFoundByNormalPathAndAddedOnDemand) {
  TempDir dir;
  GeneratorRegistry r("", {});
  const std::string scannedPath = dir.file("media/scanned.mov");
  auto scanned = std::make_shared<ClipEntry>();
  scanned->path = scannedPath;
  r.clips.add(scanned);
  const std::string loose = dir.file("loose/clip.mp4");

  EXPECT_EQ(r.findClip(scannedPath), scanned);
  EXPECT_EQ(r.findClip("media/../media/./scanned.mov"), scanned);
  EXPECT_TRUE(r.clips.pending.empty());

  const auto made = r.findClip("loose/clip.mp4");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->path, loose);
  EXPECT_EQ(r.findClip(loose), made);
  EXPECT_EQ(r.findClip("./loose//clip.mp4"), made);
  ASSERT_EQ(r.clips.pending.size(), 1u);
  EXPECT_EQ(r.clips.entries.size(), 1u);

  EXPECT_EQ(r.findClip("loose/missing.mp4"), nullptr);
  EXPECT_EQ(r.findClip("loose"), nullptr);  // a folder is no clip
  EXPECT_EQ(r.clips.pending.size(), 1u);
}

TEST(GeneratorRegistryTest, ConcurrentFirstLookupsShareOneRecord) {
  TempDir dir;
  const std::string path = dir.file("race.mov");
  for (int round = 0; round < 20; ++round) {
    GeneratorRegistry r("", {});
    std::vector<std::shared_ptr<const ClipEntry>> found(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < found.size(); ++i) threads.emplace_back([&, i] { found[i] = r.findClip(path); });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(found[0], nullptr);
    for (const auto& f : found) EXPECT_EQ(f, found[0]);
    EXPECT_EQ(r.clips.pending.size(), 1u);
  }
}

TEST(GeneratorRegistryTest, AbsolutePluginsDir) {
  TempDir dir;
  const std::string cwd = dir.root.generic_string();
  EXPECT_EQ(absolutePluginsDir(""), "");
  EXPECT_EQ(absolutePluginsDir("plugins"), cwd + "/plugins");
  EXPECT_EQ(absolutePluginsDir("a/../plugins/"), cwd + "/plugins");
  EXPECT_EQ(absolutePluginsDir("/opt/ffgl  "), "/opt/ffgl");
  EXPECT_EQ(absolutePluginsDir("~/ffgl"), dirs::normalizeUserPath("~/ffgl"));
  EXPECT_EQ(absolutePluginsDir("/opt/./ffgl"), "/opt/ffgl");
}

TEST(GeneratorRegistryTest, AbsolutePathOfAnEmptyNameClearsTheError) {
  std::error_code ec = std::make_error_code(std::errc::io_error);
  EXPECT_EQ(fs::absolutePath(u"", ec), u"");
  EXPECT_FALSE(ec);
  TempDir dir;
  EXPECT_EQ(wideToUtf8(fs::absolutePath(u"x/../y", ec)), dir.root.generic_string() + "/y");
  EXPECT_FALSE(ec);
}

}  // namespace
}  // namespace ovrak
