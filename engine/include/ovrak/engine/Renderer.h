#pragma once
// The compositor of the render engine: its programs, the shared quad, every
// render target and the per-layer, per-side and per-slot GPU records.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ovrak/engine/BlendMode.h"
#include "ovrak/engine/FxPass.h"
#include "zorp/gpu/PaletteGlsl.h"
#include "ovrak/engine/MaskTextures.h"
#include "ovrak/engine/SlicePass.h"

namespace ovrak {
namespace mapping {
struct MappingFeed;
}
using MappingPlan = mapping::MappingFeed;
}

namespace ovrak::engine {

class GeneratorHost;
class IsfCompiler;
struct IsfCompileResult;

inline constexpr int kDecks = 8;
inline constexpr int kSides = 16;       // bank * 8 + deck
inline constexpr int kLayerIds = 256;   // bank * 128 + deck * 16 + layer
inline constexpr int kSlotIds = 512;    // 2 * layer id + kind (0 content, 1 mask)
inline constexpr int kOutputs = 8;
inline constexpr int kRowLayers = 128;  // bank-0 layer ids
inline constexpr int kMaxSliceMasks = 6;
inline constexpr int kMeshBanks = 8;
inline constexpr int kMeshSlices = 256;
inline constexpr int kDefaultRenderWidth = 1920;
inline constexpr int kDefaultRenderHeight = 1080;

// One colour target: an RGBA8 texture attached to its framebuffer. All zero = none.
struct RenderTarget {
  unsigned framebuffer = 0;
  unsigned texture = 0;
  int width = 0;
  int height = 0;
};

// Ping-pong history of one effect rack: the next pass writes targets[current].
struct FxHistory {
  std::array<RenderTarget, 2> targets{};
  int current = 0;
  bool valid = false;
};

// GL copy of one slice mesh; version -1 = nothing uploaded.
struct SliceMeshBuffers {
  unsigned vertexArray = 0;
  unsigned vertexBuffer = 0;
  unsigned indexBuffer = 0;
  int indexCount = 0;
  int version = -1;
};

// One side (in or out) of a slice's masks as the mapping program reads them.
struct SliceMaskSet {
  int count = 0;
  bool masked = false;
  std::array<unsigned, kMaxSliceMasks> textures{};
  std::array<std::array<float, 4>, kMaxSliceMasks> params{};
  std::array<std::array<float, 4>, kMaxSliceMasks> rects{{{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1},
                                                         {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}};
};

// The targets a plug-in effect chain keeps per key between frames: 0 the
// straight copy of the input, 1 the premultiplied result, 2 the tap copy,
// 3..10 the mix target of rack positions 0..7.
struct EffectChainTargets {
  std::array<RenderTarget, 11> targets{};
};

// One live effect of a plug-in rack, in rack order.
struct EffectChainEntry {
  GeneratorHost* host = nullptr;  // null entries are skipped
  float mix = 1.f;                // 1 = the effect's output alone
  int rackPosition = 0;           // 0..7
};

// Hands the caller the rack's picture before the first effect at or after
// `fromPosition` (after the whole rack when none is).
struct EffectTap {
  int fromPosition = 0;
  void (*callback)(void* user, unsigned texture) = nullptr;
  void* user = nullptr;
};

// Chain keys: the effect target (0..783) for a rack's own chain, this plus
// the target for the pick's chain of the same rack.
inline constexpr int kPickChainKeyBase = 784;

// Uniform locations by program and name; part of the Renderer, so engine thread
// only. Names are string literals, so the pointer is kept; an equal text under
// another pointer still hits.
class UniformCache {
 public:
  // Needs a current context on a miss; -1 is cached like any other answer.
  int location(unsigned program, const char* name);
  void clear() { entries_.clear(); }
  // The masking chunk's six uniforms on `program`, which must be in use.
  void setMaskUniforms(unsigned program, int maskUnit, bool hasMask, float maskOpacity, const AutoMask& autoMask);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    unsigned program = 0;
    const char* name = nullptr;
    int location = -1;
  };
  std::vector<Entry> entries_;
};

// One step of a side's blend order, bottom layer first.
struct LayerOrderEntry {
  int layer = 0;     // index into the caller's arrays
  int partner = -1;  // layer blended onto `layer` first, -1 for none
  bool layerShown = true;
  bool partnerShown = false;
};

// The source texts of the compositor's programs. The defaults are the real
// ones; a caller may replace any text (a test breaking one stage, say).
struct RendererSources {
  std::string quadVertex;
  std::string copyFragment;
  std::string backgroundFragment;
  std::string maskingFragment;
  std::string blendFragment;
  std::string grayscaleFragment;
  std::string crossfadeFragment;
  std::string rowMixFragment;
  std::string onePassFragment;
  std::string unpremultiplyFragment;
  std::string premultiplyFragment;
  std::string mappingVertex;
  std::string mappingFragment;
  std::string bakeVertex;
  std::string bakeFragment;

  static RendererSources defaults();
};

// The program names of a renderer, 0 for one not built.
struct RendererPrograms {
  unsigned copy = 0;
  unsigned background = 0;
  unsigned blend = 0;
  unsigned grayscale = 0;
  unsigned crossfade = 0;
  unsigned rowMix = 0;
  unsigned onePassFx = 0;
  unsigned masking = 0;
  unsigned unpremultiply = 0;
  unsigned premultiply = 0;
  unsigned secondCopy = 0;
  unsigned mapping = 0;
};

struct RenderSize {
  int width = 0;
  int height = 0;
};

// Owned by the engine thread: every call is made there with the engine's GL
// context current (the constructor and destructor excepted, which touch no GL
// when nothing was built). Large: keep it on the heap.
class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Builds the programs, the quad and the 1x1 textures; false = cannot render.
  bool init();
  bool init(const RendererSources& sources);
  // When raised during init, the programs not yet linked are skipped and init fails quietly.
  const std::atomic<bool>* initCancel = nullptr;
  // Releases every GL object; a second call finds nothing to delete.
  void shutdown();

  // Shader building; failures print the GL log and return 0.
  unsigned compileShader(unsigned stage, const char* source);
  unsigned linkProgram(const char* vertexSource, const char* fragmentSource);

  // Render targets.
  bool createTarget(RenderTarget& t, int width, int height);
  bool ensureTarget(RenderTarget& t, int width, int height);
  void destroyTarget(RenderTarget& t);
  bool ensurePreviewTarget(RenderTarget& t, int width, int height);
  void destroyHistory(FxHistory& h);

  // The one-texture pass into `target` at w x h; counted on `counterIndex` 0..15.
  unsigned passThrough(int counterIndex, unsigned program, RenderTarget& target, int width, int height,
                       unsigned texture);
  // A straight picture premultiplied into the scratch target; release it right after.
  unsigned premultiplyToScratch(unsigned texture, int width, int height);
  void releaseScratch();

  // Pass counters (per side, saturating at 65535).
  void resetPassCounts();
  void addPassCount(int side, int n);
  int deckPassCount(int deck) const;
  std::uint16_t passCount(int side) const;

  // Sizes; a stored value of 0 or less renders at 1920 x 1080.
  void setDeckSize(int deck, int width, int height);
  void setOutputSize(int output, int width, int height);
  RenderSize storedDeckSize(int deck) const;
  RenderSize storedOutputSize(int output) const;
  RenderSize deckRenderSize(int deck) const;
  RenderSize outputRenderSize(int output) const;

  // Layer blending.
  void drawBackground(int width, int height);
  // backdropIsTarget: the backdrop is a renderer target of the target's size (read unfiltered).
  void blendLayer(RenderTarget& target, unsigned backdrop, unsigned layer, float opacity, int mode,
                  bool backdropIsTarget = false);
  unsigned compositeLayers(int side, std::span<const LayerOrderEntry> order, std::span<const unsigned> textures,
                           std::span<const float> opacities, std::span<const int> modes);
  unsigned compositeDeck(int side, int count, std::span<const unsigned> textures, std::span<const float> opacities,
                         std::span<const int> modes);
  unsigned flattenDeck(int side, unsigned texture);
  unsigned unpremultiplySlot(int slot, unsigned texture);
  unsigned grayscaleLayer(int layer, unsigned texture, int width, int height);

  // Projection mapping and output fitting.
  // The mapped picture of output 0..7 in its target; the fallback when the
  // output is out of range, the plan not active, the fallback 0 or the target fails.
  unsigned renderOutput(int output, unsigned fallback, const std::array<unsigned, kDecks>& deckTextures, const MappingPlan& plan);
  // Draws the plan's slices into the target; returns the mask pictures still pending.
  int drawSlices(const DrawTarget& target, const std::array<unsigned, kDecks>& deckTextures, const MappingPlan& plan);
  // The same with mask sets already built: sets[i] is slice i's (in, out) pair.
  void drawSliceSets(const DrawTarget& target, const std::array<unsigned, kDecks>& deckTextures, const MappingPlan& plan,
                     std::span<const std::array<SliceMaskSet, 2>> sets);
  // The texture letterboxed into the output's target; the input texture on failure.
  unsigned fitToOutput(int output, unsigned texture, int width, int height);
  void buildMaskSet(const MappingPlanMask* list, int count, float shapeWidth, float shapeHeight, int keyBase,
                    SliceMaskSet& out, int& pending);
  // The in masks of slice `index`, or of fixture placement -index - 1, for previews.
  SliceMaskSet& previewMaskSet(SliceMaskSet& out, const MappingPlan& plan, int bank, int index, int maxMasks,
                               int width, int height);
  RenderTarget& outputTarget(int output) { return output_[output]; }

  // The shared two-texture pass: from * fromWeight + to * toWeight with the
  // crossfade program (program 0) or `program`; 0 for a bad size or target.
  unsigned mixTextures(int counterIndex, RenderTarget& target, int width, int height, unsigned from,
                       float fromWeight, unsigned to, float toWeight, unsigned program);

  // Plug-in effect racks. runEffectChain renders `entries` in order over
  // `input` and returns the result, or `input` itself when nothing rendered.
  // With `unpremultiplyInput` the effects see straight alpha and the result
  // is premultiplied again. *tapOut (when given) receives a copy of the
  // picture after rack position `tapPosition`, premultiplied per
  // `tapConvention` (-1 as the input, 0 straight, 1 premultiplied).
  unsigned runEffectChain(int counterIndex, int key, unsigned input, int width, int height,
                          const EffectChainEntry* entries, int count, bool unpremultiplyInput, int tapPosition,
                          unsigned* tapOut, int tapConvention, const EffectTap* tap);
  // The tap's picture when its effect is not ready: `texture` copied (or
  // premultiplied) into the key's tap target; 0 on failure.
  unsigned copyForEffects(int counterIndex, int key, unsigned texture, int width, int height, bool premultiply);
  // Destroys the key's targets; nothing for an unknown key.
  void dropEffectTargets(int key);
  bool hasEffectTargets(int key) const { return effectChains_.count(key) != 0; }

  // Transitions through mixTextures: from * fromWeight + to * toWeight (a
  // missing texture reads as transparent). Each returns its target's texture,
  // or 0 for an index out of range, a non-positive size or a failed target.
  unsigned crossfadeSlot(int slot, unsigned from, float fromWeight, unsigned to, float toWeight);
  unsigned crossfadeDeck(int side, unsigned from, float fromWeight, unsigned to, float toWeight);
  unsigned mixDeckTransition(int deck, unsigned from, float fromWeight, unsigned to, float toWeight);
  unsigned mixRow(int layerId, unsigned from, float fromWeight, unsigned to, float toWeight);

  // The layer's straight content cut by its mask and auto mask (the pick's mask
  // target when toPick); the content itself when there is nothing to cut; 0 on failure.
  unsigned maskLayer(int layerId, unsigned content, unsigned mask, float maskOpacity, const AutoMask& autoMask,
                     bool toPick);

  // The one-pass effect rack, colour stage and opacity; see FxPass.cpp for the contracts.
  unsigned runFxPass(int counterIndex, RenderTarget& output, FxHistory& history, const FxParams& params,
                     bool persistent, bool keep, unsigned* rackOut, int width, int height);
  unsigned layerFx(int layerId, unsigned content, const LayerFxInput& input, bool capture, unsigned* rackOut);
  unsigned pickFx(int layerId, unsigned content, const LayerFxInput& input);
  unsigned layerFxToScratch(int layerId, unsigned content, const LayerFxInput& input);
  unsigned deckFx(int side, unsigned composite, const FxRackParams& rack, float hue, float saturation,
                  const PaletteDraw& palette);
  unsigned deckFxToScratch(int side, unsigned composite, const FxRackParams& rack);
  void resetLayerHistory(int layerId);
  // The palette stage's uniforms on the one-pass program, which must be in use.
  void setPaletteUniforms(const PaletteDraw& palette);

  // Specialised effect programs: with a compiler they are compiled in the
  // background (the generic program draws until one is ready), without one
  // they are linked on first use. The compiler must outlive its use here.
  void setProgramCompiler(IsfCompiler* compiler) { programCompiler_ = compiler; }
  // Takes a background compile result that belongs to the renderer; false for others.
  bool takeCompiledProgram(const IsfCompileResult& result);
  // The program an effect pass with this stage key draws with, as of now.
  unsigned fxProgramForKey(std::uint32_t key);
  // Off: every effect pass draws with the generic program (for comparisons).
  void setFxSpecialisation(bool on) { fxSpecialise_ = on; }
  // Off: every pass is drawn even where it cannot change a pixel (for comparisons).
  void setShortcuts(bool on) { shortcuts_ = on; }
  bool shortcuts() const { return shortcuts_; }
  // Set by the engine before it composites: every input picture of this frame
  // is what it was last frame, so an output map drawn from the same inputs
  // keeps its picture.
  void setPicturesRepeat(bool repeat) { picturesRepeat_ = repeat; }
  // The specialised fragment source of a stage key.
  std::string fxVariantSource(std::uint32_t key) const;

  // Accessors.
  const RendererPrograms& programs() const { return programs_; }
  UniformCache& uniforms() { return uniforms_; }
  unsigned quadVertexArray() const { return quadVertexArray_; }
  unsigned transparentTexture() const { return transparentTexture_; }
  unsigned whiteTexture() const { return whiteTexture_; }
  std::uint64_t releasedTargets() const { return releasedTargets_; }
  int backgroundType() const { return backgroundType_; }
  void setBackgroundType(int type) { backgroundType_ = type; }
  MaskTextures& maskTextures() { return maskTextures_; }
  const palettes::PaletteLocations& paletteLocations(int which) const { return palette_.locations[which & 1]; }

  // Per-index records (the index must be in range).
  FxHistory& layerHistory(int layerId) { return layerHistory_[layerId]; }
  FxHistory& sideHistory(int side) { return sideHistory_[side]; }
  RenderTarget& slotTarget(int slot) { return slotTarget_[slot]; }
  RenderTarget& sideOutput(int side) { return sideOutput_[side]; }
  RenderTarget& blendPairTarget(int side, int which) { return blendPair_[side][which & 1]; }
  RenderTarget& partnerTarget(int side) { return partner_[side]; }
  RenderTarget& previewTarget(int layerId) { return preview_[layerId]; }
  RenderTarget& scratchTarget() { return scratch_; }
  RenderTarget& layerOutput(int layerId) { return layerOutput_[layerId]; }
  RenderTarget& pickTarget() { return pick_; }
  RenderTarget& layerMaskTarget(int layerId) { return layerMask_[layerId]; }
  RenderTarget& pickMaskTarget() { return pickMask_; }
  RenderTarget& deckTransitionTarget(int deck) { return deckTransition_[deck]; }
  RenderTarget& rowTarget(int layerId) { return row_[layerId]; }
  RenderTarget& sideFxOutput(int side) { return sideFxOutput_[side]; }
  SliceMeshBuffers& sliceMesh(int bank, int slice) { return sliceMeshes_[bank][slice]; }

 private:
  struct PaletteStageLocations {
    int on = -1;
    int mode = -1;
    int fade = -1;
    int amount = -1;
    int keep = -1;
    int stepped = -1;
    int range = -1;
  };

  unsigned linkOrReport(const std::string& vertex, const std::string& fragment, const char* failure);
  // The blend program with `mode` compiled in, linked on first use; the generic one if that fails.
  unsigned blendProgramFor(int mode, bool backdropIsTarget);
  void countPass(int side, int n);
  void checkThread() const;

  std::vector<std::array<SliceMaskSet, 2>> sliceMaskSets_;  // (in, out) per slice; only grows
  UniformCache uniforms_;
  unsigned quadVertexArray_ = 0;
  unsigned quadBuffer_ = 0;
  RendererPrograms programs_;
  // The palette stage's uniforms as one program holds them, with what it was last sent.
  struct PaletteBinding {
    std::array<palettes::PaletteLocations, 2> locations{};
    PaletteStageLocations stage;
    std::array<ZcPalette, 2> cache{};
    std::array<bool, 2> uploaded{};
    void find(unsigned program);
  };
  // One specialised effect program: 0 while its background compile runs.
  struct FxVariant {
    unsigned program = 0;
    bool pending = false;
    bool failed = false;
    PaletteBinding palette;
  };
  void setPaletteUniformsOn(const PaletteDraw& draw, PaletteBinding& binding);
  FxVariant* fxVariantFor(std::uint32_t key);
  void linkFxVariant(std::uint32_t key, FxVariant& v, const std::vector<unsigned char>* binary, unsigned format);

  PaletteBinding palette_;  // of the generic one-pass program
  std::unordered_map<std::uint32_t, FxVariant> fxVariants_;
  std::string onePassSource_;
  std::string onePassVertexSource_;
  IsfCompiler* programCompiler_ = nullptr;
  bool fxSpecialise_ = true;
  bool shortcuts_ = true;
  unsigned maskBakeProgram_ = 0;  // handed to maskTextures_, which owns it
  std::array<std::array<SliceMeshBuffers, kMeshSlices>, kMeshBanks> sliceMeshes_{};
  MaskTextures maskTextures_;

  std::array<RenderTarget, kLayerIds> layerOutput_{};
  std::array<RenderTarget, kSides> sideOutput_{};
  // What a side's output holds when it is only the background (texture 0 = something else).
  struct BackgroundMemo {
    unsigned texture = 0;
    int width = 0;
    int height = 0;
    int type = 0;
    std::uint64_t released = 0;
    bool operator==(const BackgroundMemo&) const = default;
  };
  std::array<BackgroundMemo, kSides> sideBackground_{};
  RenderTarget pick_;
  RenderTarget scratch_;
  std::array<RenderTarget, kLayerIds> layerMask_{};
  RenderTarget pickMask_;
  std::array<std::array<RenderTarget, 2>, kSides> blendPair_{};
  std::array<RenderTarget, kSides> partner_{};
  std::array<RenderTarget, kDecks> deckTransition_{};
  std::array<RenderTarget, kRowLayers> row_{};
  std::array<RenderTarget, kSlotIds> slotTarget_{};

  std::array<FxHistory, kLayerIds> layerHistory_{};
  std::array<FxHistory, kSides> sideHistory_{};

  std::array<RenderTarget, kOutputs> output_{};
  // What each output map was last drawn from; complete once no mask was pending.
  struct OutputMapMemo {
    unsigned fallback = 0;
    std::array<unsigned, kDecks> decks{};
    int width = 0, height = 0;
    bool complete = false;
  };
  std::array<OutputMapMemo, kOutputs> outputMapMemo_{};
  bool picturesRepeat_ = false;
  std::array<RenderTarget, kSides> sideFxOutput_{};

  std::unordered_map<int, EffectChainTargets> effectChains_;
  std::vector<unsigned> hostInputs_;

  std::array<int, kDecks> deckWidth_{};
  std::array<int, kDecks> deckHeight_{};
  std::array<int, kOutputs> outputWidth_{};
  std::array<int, kOutputs> outputHeight_{};
  std::array<std::uint16_t, kSides> passCounts_{};
  std::uint64_t releasedTargets_ = 0;
  unsigned transparentTexture_ = 0;
  unsigned whiteTexture_ = 0;
  std::array<RenderTarget, kLayerIds> preview_{};
  int backgroundType_ = 0;
  static constexpr unsigned kFailedProgram = ~0u;
  // Per-mode blend programs (0 = not built yet, kFailedProgram = fell back) and their source.
  // [mode] reads the backdrop through the sampler, [22 + mode] fetches it unfiltered.
  std::array<unsigned, 2 * kLayerBlendModeCount> blendVariants_{};
  std::string blendSource_;
  std::string blendVertexSource_;
  std::size_t ownerThread_ = 0;  // hash of the thread that ran init; checked in debug builds
};

// Exchange the feedback histories of layers a and b (both 0..255, a != b).
void swapLayerRecords(Renderer& renderer, int a, int b);
// Exchange the slot targets of slots a and b (both 0..511, a != b).
void swapSlotRecords(Renderer& renderer, int a, int b);

}  // namespace ovrak::engine
