#pragma once
// The event records carried by ovrak::EventBus and the engine's report record
// that the application turns into them. Plain structs, copied by value.
#include <cstdint>
#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/LibraryItem.h"
#include "ovrak/ParameterInfo.h"

// How a slot became active; the engine chooses, the bus passes it through.
enum class SlotActivation : std::int32_t {
  Fresh = 0,     // a new generator; the tree's parameters are not its own yet
  Reloaded = 1,  // the tree's parameters already belong to it (reload or update)
};

// What a slot, an effect slot or the workbench now plays, as its host reports it.
struct ActivatedGenerator {
  bool valid = false;
  std::string generatorId;  // the key the slot was loaded with
  std::string name;
  std::string identifier;   // FFGL plug-ins: their four-character id
  std::int32_t pluginType = 0;  // 0 effect, 1 source
  std::int32_t minInputs = 0;
  std::int32_t maxInputs = 0;
  std::vector<ParameterInfo> parameters;
  std::string error;  // left empty by the engine
};

// Kinds of EngineEvent; see ovrak::EventBus::forwardEngineEvent for the event each raises.
enum EngineEventKind : std::int32_t {
  kEngineActivated = 0,
  kEngineDeactivated = 1,
  kEngineFailed = 2,
  kEngineValueAdopted = 3,
  kEngineTextAdopted = 4,
  kEngineMetaAdopted = 5,
  kEngineCardFadeDone = 6,
  kEngineRowFadeDone = 7,
  kEngineCompiled = 8,
};

// The engine's report of one thing that happened to its slots. Posted on the
// engine thread, moved (never copied) through its queue to the application.
struct EngineEvent {
  std::int32_t kind = 0;
  std::int32_t frame = 0;  // engine frame number when posted
  std::int32_t slot = 0;   // layer slot or effect slot
  std::int32_t deck = 0;
  std::int32_t row = 0;
  bool solo = false;
  bool isEffect = false;
  bool isWorkbench = false;
  std::int32_t activation = 0;  // SlotActivation
  ActivatedGenerator generator;
  ovrak::Path path;  // of an adopted value
  float value = 0.f;
  std::string text;  // failure message, adopted text or compile log
  std::string name;  // compiled shader
  bool ok = false;
  ParameterInfo param;
};

// ---- raised from engine reports ----

struct SlotActivated {
  std::int32_t slot = 0;
  std::int32_t activation = 0;  // SlotActivation
  ActivatedGenerator generator;
  bool solo = false;  // a report on the slot's solo preview, not the deck's layer
};

struct SlotDeactivated {
  std::int32_t slot = 0;
  bool solo = false;
};

struct SlotFailed {
  std::int32_t slot = 0;
  std::string message;
  bool solo = false;
};

struct EffectActivated {
  std::int32_t slot = 0;  // effect slot
  std::int32_t activation = 0;
  ActivatedGenerator generator;
};

struct EffectDeactivated {
  std::int32_t slot = 0;
};

struct EffectFailed {
  std::int32_t slot = 0;
  std::string message;
};

struct ValueAdopted {
  ovrak::Path path;
  float value = 0.f;
};

struct TextAdopted {
  ovrak::Path path;
  std::string text;
};

struct MetaAdopted {
  ovrak::Path path;
  ParameterInfo param;
};

struct CardFadeDone {
  std::int32_t deck = 0;
};

struct RowFadeDone {
  std::int32_t deck = 0;
  std::int32_t row = 0;
  std::int32_t frame = 0;
};

struct IsfCompiled {
  std::string name;
  bool ok = false;
  std::string log;
};

struct WorkbenchActivated {
  std::int32_t activation = 0;
  ActivatedGenerator generator;
};

struct WorkbenchDeactivated {
  std::uint8_t reserved = 0;
};

struct WorkbenchFailed {
  std::string message;
};

struct WorkbenchCompiled {
  std::string name;
  bool ok = false;
  std::string log;
};

// ---- raised by services; the emitting service gives the fields their meaning ----

struct BanksSwapped {
  std::int32_t deck = 0;
};

struct RowSwapped {
  std::int32_t deck = 0;
  std::int32_t row = 0;
};

struct SlotsSwapped {
  std::int32_t a = 0;  // layer slots
  std::int32_t b = 0;
};

struct SlotParamsRebuilt {
  std::int32_t slot = 0;  // generator slot
  bool kept = false;
  bool reloaded = false;
};

struct ParamsRecalled {
  std::int32_t slot = 0;  // generator slot
};

struct EffectParamsRebuilt {
  std::int32_t slot = 0;  // effect slot
  bool kept = false;
  bool reloaded = false;
  std::string name;
};

struct EffectsMoved {
  std::int32_t from = 0;  // effect slots
  std::int32_t to = 0;
};

struct GeneratorAppeared {
  LibraryItem item;
  Thumbnail thumbnail;
};

struct GeneratorChanged {
  LibraryItem item;
  Thumbnail thumbnail;
  bool infoOnly = false;  // only a clip's probed facts changed
};

struct GeneratorVanished {
  std::string name;
  std::string path;
  std::uint8_t kind = 0;  // as LibraryItem::kind
};

struct ShowSwitched {
  std::string slug;
  bool created = false;
};

struct PerfStatsReset {
  std::uint64_t epoch = 0;
};
