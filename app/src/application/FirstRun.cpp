// The first-run seed: a small ready-made picture on deck 1, the rhythm
// channels that drive it, the Start workspace and a sample surface set.
#include <filesystem>
#include <iostream>

#include "ovrak/SchemaPaths.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/app/Application.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/NameText.h"

namespace ovrak {
namespace {

// The plug-in file name is the stem and the platform's library suffix, as
// the generator registry names plug-ins.
#ifdef _WIN32
constexpr const char* kPluginSuffix = ".dll";
#else
constexpr const char* kPluginSuffix = ".so";
#endif

struct SeedParam {
  const char* name;
  float value, min, max;
  int channel;  // -1 for none
  float bindMin, bindMax;
};

struct SeedLayer {
  const char* source;
  float blendMode;
  float opacity;
  std::vector<SeedParam> params;
  const char* effect;  // null for none
  std::vector<SeedParam> effectParams;
};

const std::vector<SeedLayer>& seedTable() {
  static const std::vector<SeedLayer> t = {
      {"ffgl-plugin-ovrak-plasma", 0, 0.6f, {{"Speed", 0.3f, -1, 1, -1, 0, 1}},
       "ffgl-plugin-ovrak-kaleido", {{"Segments", 8, 1, 32, -1, 0, 1}}},
      {"ffgl-plugin-ovrak-rays", 6, 0.7f,
       {{"Phase", 0, 0, 1, 2, 0, 1},
        {"Intensity", 0.5f, 0, 1, -1, 0, 1},
        {"Beam Width", 0.2f, 0, 1, -1, 0, 1},
        {"Softness", 0.45f, 0, 1, -1, 0, 1},
        {"Flare", 0, 0, 1, -1, 0, 1}},
       nullptr, {}},
      {"ffgl-plugin-ovrak-shapes", 8, 1.0f,
       {{"Speed", -0.25f, -1, 1, -1, 0, 1},
        {"Color A R", 1, 0, 1, -1, 0, 1},
        {"Color A G", 0.78f, 0, 1, -1, 0, 1},
        {"Color A B", 0.3f, 0, 1, -1, 0, 1},
        {"Thickness", 0.22f, 0, 1, -1, 0, 1},
        {"Echo Count", 0.375f, 0, 1, -1, 0, 1},
        {"Glow", 0.08f, 0, 1, -1, 0, 1},
        {"Size", 0.5f, 0, 1, 0, 0.30f, 0.44f}},
       "ffgl-plugin-ovrak-glow", {{"Radius", 0.08f, 0, 1, -1, 0, 1}, {"Intensity", 0.8f, 0, 4, -1, 0, 1}}},
  };
  return t;
}

struct RhythmRow {
  int channel;
  float source, shape, frequency, adjust, mult;
};
constexpr RhythmRow kRhythm[] = {{0, 1, 1, 0.25f, 0.05f, 1.0f}, {2, 0, 2, 0.2f, 0.5f, 1.0f}};

void setValue(StateTree& tree, const Path& path, PropType type, float value) {
  tree.ensureProp(path, type);
  tree.setFloat(path, value);
}

// Writes one parameter; answers whether it is driven by the rhythm box.
bool writeParam(StateTree& tree, const Path& path, const SeedParam& p) {
  Property& prop = tree.ensureProp(path, PropType::Float);
  prop.minValue = p.min;
  prop.maxValue = p.max;
  tree.setFloat(path, p.value);
  tree.touch(path);
  if (p.channel < 0) return false;
  const PathId source = PathId::fromText("rhythmbox/ch/" + std::to_string(p.channel) + "/out");
  tree.bind(path, source);
  tree.setBindRange(path, p.bindMin, p.bindMax);
  return true;
}

}  // namespace

std::string Application::findPlugin(std::string_view stem) const {
  const std::string file = std::string(stem) + kPluginSuffix;
  for (const std::string& dir : pluginDirs) {
    if (dir.empty()) continue;
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::path(dir) / file, ec)) return file;
  }
  return {};
}

void Application::seedFirstRun(StateTree& tree, bool fresh) {
  static const KeyId blendMode = keys::intern("blendMode");
  bool rhythmUsed = false;
  std::string summary;
  const auto& table = seedTable();
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    const SeedLayer& layer = table[std::size_t(i)];
    const std::string source = findPlugin(layer.source);
    if (source.empty()) continue;
    const int g = 2 * i;
    const Path pluginPath = schema::generatorPluginPath(g);
    tree.ensureProp(pluginPath, PropType::Text);
    tree.setText(pluginPath, source);
    setValue(tree, schema::slotKeyPath(i, Seg(blendMode)), PropType::Int, layer.blendMode);
    setValue(tree, schema::slotKeyPath(i, keys::opacity()), PropType::Float, layer.opacity);
    for (const SeedParam& p : layer.params)
      rhythmUsed |= writeParam(tree, schema::generatorParamPath(g, p.name), p);
    const Path paramsFor = schema::paramsForPath(g);
    tree.ensureProp(paramsFor, PropType::Text);
    tree.setText(paramsFor, source);
    std::string text = source + " in layer " + std::to_string(i + 1);
    if (layer.effect) {
      const std::string effect = findPlugin(layer.effect);
      if (!effect.empty()) {
        const int target = 3 * i + 2;
        const int effectSlot = 24 * i + 16;
        schema::declareEffectSlot(tree, effectSlot);
        setValue(tree, schema::effectCountPath(target), PropType::Int, 1);
        const Path effectPlugin = schema::effectSlotKeyPath(target, 0, keys::plugin());
        tree.ensureProp(effectPlugin, PropType::Text);
        tree.setText(effectPlugin, effect);
        for (const SeedParam& p : layer.effectParams) {
          Path path = schema::effectSlotKeyPath(target, 0, keys::params());
          path.emplace_back(keys::intern(p.name));
          rhythmUsed |= writeParam(tree, path, p);
        }
        const Path effectParamsFor = schema::effectSlotKeyPath(target, 0, keys::paramsFor());
        tree.ensureProp(effectParamsFor, PropType::Text);
        tree.setText(effectParamsFor, effect);
        text += " (" + effect + " in its effect stack)";
      }
    }
    if (!summary.empty()) summary += ", ";
    summary += text;
  }
  if (rhythmUsed) {
    static const KeyId keysOf[5] = {keys::intern("source"), keys::intern("shape"), keys::intern("frequency"),
                                    keys::intern("adjust"), keys::intern("mult")};
    for (const RhythmRow& row : kRhythm) {
      const float values[5] = {row.source, row.shape, row.frequency, row.adjust, row.mult};
      for (int k = 0; k < 5; ++k)
        setValue(tree, schema::rhythmChannelKeyPath(row.channel, Seg(keysOf[k])), PropType::Float, values[k]);
    }
  }
  if (!summary.empty()) std::cout << "First run: deck 1 \xE2\x80\x94 " << summary << std::endl;
  if (fresh) setValue(tree, schema::backgroundPath(), PropType::Int, 1);
  tree.ensureProp(schema::workspacePath(), PropType::Text);
  tree.setText(schema::workspacePath(), "Start");

  const std::string slug = slugify("Sample");
  std::error_code ec;
  const bool setFile =
      std::filesystem::is_regular_file(std::filesystem::path(stores.rootPath()) / "surfaces" / (slug + ".json"), ec);
  if (!fresh && setFile) {
    const Path& set = schema::surfaceSetPath(0);
    tree.ensureProp(set, PropType::Text);
    tree.setText(set, slug);
  } else {
    samplePending = true;
  }
}

void Application::makeSampleSurface() {
  if (!samplePending) return;
  samplePending = false;
  static const Path slot = schema::surfacesCommandPath("surfaceSlot");
  static const Path name = schema::surfacesCommandPath("surfaceSetName");
  static const Path sample = schema::surfacesCommandPath("surfaceSetSample");
  tree_.setFloat(slot, 0.f);
  tree_.setText(name, "Sample");
  tree_.fire(sample);
}

}  // namespace ovrak
