// The interface's per-frame bind refresh over snapshot copies made as the
// application makes them: signals written in place reach the resolver with
// each new snapshot, the most recently moved source wins, and the
// interface's own bind edits on its copy are read in the next frame.
#include <gtest/gtest.h>

#include "ovrak/Binds.h"
#include "ovrak/Seams.h"
#include "ovrak/StateTree.h"
#include "ovrak/ui/FrameBinds.h"

namespace ovrak::ui {
namespace {

struct FbPaths {
  Path target = paths::parse("fbtest/level");
  Path rhythm = paths::parse("rhythmbox/ch/0/out");
  Path midi = paths::parse("protocols/midi/maps/fb1/out");
};
const FbPaths& fb() {
  static const FbPaths p;
  return p;
}

// The application's tree: a level bound to a rhythm channel and a MIDI map.
StateTree fbAppTree(bool bound) {
  StateTree t;
  t.ensureProp(fb().target, PropType::Float).fval = 0.1f;
  for (const Path* s : {&fb().rhythm, &fb().midi}) {
    Property& p = t.ensureProp(*s, PropType::Float);
    p.signal = true;
    p.bindable = false;
  }
  t.setFloat(fb().rhythm, 0.2f);
  t.setFloat(fb().midi, 0.7f);
  if (bound) {
    t.bindAs(fb().target, PathId::of(fb().rhythm), BindClass::Rhythm);
    t.bindAs(fb().target, PathId::of(fb().midi), BindClass::Midi);
  }
  return t;
}

float fbResolved(const FrameBinds& binds, const StateTree& held) {
  return binds.resolver().resolve(held, *held.findProp(fb().target)).value;
}

TEST(FrameBinds, SignalsMovedInPlaceReachTheResolverAndTheLatestMovedSourceWins) {
  StateTree app = fbAppTree(true);
  // Two snapshot records taken in turn, as the interface and the application swap them.
  StateTree records[2];
  FrameBinds binds;
  const struct {
    const char* name;
    float rhythm, midi;  // written in place, as signals are: no version step
    float expected;
  } frames[] = {
      {"both new: the higher class wins", 0.2f, 0.7f, 0.7f},
      {"the rhythm channel moved", 0.4f, 0.7f, 0.4f},
      {"nothing moved: the last winner stays", 0.4f, 0.7f, 0.4f},
      {"the MIDI map moved", 0.4f, 0.9f, 0.9f},
  };
  const std::uint64_t version = app.version;
  int n = 0;
  for (const auto& f : frames) {
    app.findProp(fb().rhythm)->fval = f.rhythm;
    app.findProp(fb().midi)->fval = f.midi;
    ASSERT_EQ(app.version, version);
    StateTree& held = records[n++ % 2];
    syncSnapshotTree(app, held, {});
    binds.refresh(held, true);
    EXPECT_NEAR(fbResolved(binds, held), f.expected, 1e-6f) << f.name;
  }
}

TEST(FrameBinds, TheInterfacesOwnBindEditIsReadInTheNextFrame) {
  StateTree app = fbAppTree(false);
  StateTree held;
  syncSnapshotTree(app, held, {});
  FrameBinds binds;
  binds.refresh(held, true);
  EXPECT_NEAR(fbResolved(binds, held), 0.1f, 1e-6f);
  // The copy's flags do not know of the bind until the application's next snapshot.
  held.bindAs(fb().target, PathId::of(fb().rhythm), BindClass::Rhythm);
  binds.refresh(held, false);
  EXPECT_NEAR(fbResolved(binds, held), 0.2f, 1e-6f);
  EXPECT_TRUE(binds.resolver().resolve(held, *held.findProp(fb().target)).resolved);
}

}  // namespace
}  // namespace ovrak::ui
