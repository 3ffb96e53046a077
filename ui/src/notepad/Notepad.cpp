#include "ovrak/ui/Notepad.h"

#include <charconv>
#include <cmath>
#include <iostream>

#include "ovrak/Commands.h"
#include "ovrak/Services.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Declare.h"

namespace ovrak {
namespace {

struct NotepadPaths {
  Path root = paths::parse("notepad");
  Path notes = paths::parse("notepad/notes");
  Path count = paths::parse("notepad/count");
  Path selected = paths::parse("notepad/selected");
  Path commands = paths::parse("notepad/commands");
  KeyId text = keys::intern("text");
};

const NotepadPaths& notepadPaths() {
  static const NotepadPaths p;
  return p;
}

Path notepadTextPath(int i) {
  Path p = notepadPaths().notes;
  p.push_back(Seg(keys::index(i)));
  p.push_back(Seg(notepadPaths().text));
  return p;
}

// A decimal integer key (optionally signed, no overflow) in 0..n-1.
bool notepadIndexKey(const std::string& key, int n) {
  int v = 0;
  const char* b = key.data();
  const char* e = b + key.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && b != e && v >= 0 && v < n && keys::index(v) == keys::intern(key);
}

int notepadSelected(const StateTree& tree) {
  const float s = readFloat(tree, notepadPaths().selected, 0.f);
  return int(std::floor(s + 0.5f));
}

class Notepad final : public Service {
 public:
  explicit Notepad(const ServiceWiring& wiring) : Service(wiring), commands(notepadPaths().commands, &Notepad::describe) {
    serve(commands);
    if (editFilters)
      editFilters->push_back(EditFilter{
          [](PathView p) { return std::equal(p.begin(), p.end(), notepadPaths().count.begin(), notepadPaths().count.end()); },
          [](StateTree&, const UiEdit&) { return EditVerdict::refused(); }});
  }

  static void describe(CommandSet<Notepad, ServiceCtx>& set) {
    const IntArg index = set.addIntArg("noteIndex", -1, 16777215, -1);
    set.add("noteAdd", [](Notepad& self, ServiceCtx& ctx) {
      std::vector<std::string> texts = readNotes(*ctx.tree);
      texts.emplace_back();
      writeNotes(*ctx.tree, texts);
      setSelectedNote(*ctx.tree, int(texts.size()) - 1);
      self.sync(*ctx.tree);
    });
    set.addWithArgs("noteRemove", {index.path}, [index](Notepad& self, ServiceCtx& ctx, const FireArgs& args) {
      self.removeNote(*ctx.tree, index.fromFireRaw(args));
    });
  }

  void boot(const ServiceBootCtx& ctx) override {
    if (ctx.tree) sync(*ctx.tree);
  }
  void onPhase(int, ServiceCtx& ctx) override {
    if (ctx.tree) sync(*ctx.tree);
  }

  void sync(StateTree& tree) {
    const StateNode* root = tree.findNode(notepadPaths().root);
    if (!root || std::int64_t(root->version) == lastVersion) return;
    int n = countNotes(tree);
    if (n == 0) {
      writeNotes(tree, {std::string()});
      n = 1;
    }
    setSelectedNote(tree, std::clamp(notepadSelected(tree), 0, n - 1));
    if (const Property* c = tree.findProp(notepadPaths().count); c && c->fval != float(n))
      tree.setFloat(notepadPaths().count, float(n));
    lastVersion = std::int64_t(tree.findNode(notepadPaths().root)->version);
  }

  void removeNote(StateTree& tree, int index) {
    std::vector<std::string> texts = readNotes(tree);
    if (index < 0 || index >= int(texts.size())) {
      std::cerr << "Notepad: remove refused: no note at position " << index + 1 << std::endl;
      return;
    }
    texts.erase(texts.begin() + index);
    const int s = notepadSelected(tree);
    writeNotes(tree, texts);
    setSelectedNote(tree, index < s ? s - 1 : s);
    sync(tree);
  }

  CommandSet<Notepad, ServiceCtx> commands;
  std::int64_t lastVersion = -1;
};

}  // namespace

std::vector<std::string> readNotes(const StateTree& tree) {
  std::vector<std::string> out;
  const StateNode* notes = tree.findNode(notepadPaths().notes);
  if (!notes) return out;
  for (int i = 0;; ++i) {
    const StateNode* c = notes->child(keys::index(i));
    if (!c) break;
    const Property* t = c->prop(notepadPaths().text);
    out.push_back(t ? t->sval : std::string());
  }
  return out;
}

int countNotes(const StateTree& tree) {
  const StateNode* notes = tree.findNode(notepadPaths().notes);
  int n = 0;
  while (notes && notes->child(keys::index(n))) ++n;
  return n;
}

void writeNotes(StateTree& tree, const std::vector<std::string>& texts) {
  tree.ensureNode(notepadPaths().notes);
  bool structural = false;
  const int n = int(texts.size());
  for (int i = 0; i < n; ++i) {
    const Path p = notepadTextPath(i);
    if (!tree.findProp(p)) {
      Property& prop = tree.ensureProp(p, PropType::Text);
      prop.bindable = false;
      structural = true;
    }
    if (tree.findProp(p)->sval != texts[std::size_t(i)]) tree.setText(p, texts[std::size_t(i)]);
  }
  StateNode& notes = *tree.findNode(notepadPaths().notes);
  const std::size_t before = notes.children.size();
  std::erase_if(notes.children, [n](const std::pair<KeyId, StateNode>& c) {
    return !notepadIndexKey(keys::nameOf(c.first), n);
  });
  if (notes.children.size() != before) structural = true;
  if (structural) tree.touch(notepadPaths().notes);
}

void setSelectedNote(StateTree& tree, int index) {
  const Property* p = tree.findProp(notepadPaths().selected);
  if (!p || p->fval != float(index)) tree.setFloat(notepadPaths().selected, float(index));
}

void declareNotepad(StateTree& tree) {
  tree.ensureNode(notepadPaths().notes);
  schema::declareValue(tree, notepadPaths().count, PropType::Int, 0.f, 0.f, 16777215.f, schema::kReadoutFlags);
  schema::declareValue(tree, notepadPaths().selected, PropType::Int, 0.f, 0.f, 16777215.f, schema::kNoBind);
  CommandSet<Notepad, ServiceCtx> declared(notepadPaths().commands, &Notepad::describe);
  declared.declare(tree);
}

void makeNotepad(std::unique_ptr<Service>& out, const ServiceWiring& wiring) { out = std::make_unique<Notepad>(wiring); }

void installNotepad(std::vector<ServiceSpec>& specs) {
  for (ServiceSpec& s : specs)
    if (s.name == "notepad") {
      s.declare = &declareNotepad;
      s.factory = &makeNotepad;
    }
}

}  // namespace ovrak
