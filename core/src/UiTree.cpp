#include "ovrak/UiTree.h"

#include <cmath>

#include "ovrak/Binds.h"

namespace ovrak {

// ---- UiOutbox ----

UiEdit* UiOutbox::push(UiEdit&& edit) { return &std::get<UiEdit>(entries_.emplace_back(std::move(edit))); }

void UiOutbox::pushPrefixes(std::vector<Path>&& prefixes) {
  entries_.emplace_back(std::in_place_type<std::vector<Path>>, std::move(prefixes));
}

void UiOutbox::pushMessage(UiOutboxMessage message) { entries_.emplace_back(message); }

void UiOutbox::takeAll(std::vector<Entry>& out) {
  out.clear();
  out.swap(entries_);
}

// ---- UiTree ----

UiEdit& UiTree::record(UiEditKind kind, PathView path) {
  UiEdit e;
  e.kind = kind;
  e.path.assign(path.begin(), path.end());
  return *outbox_->push(std::move(e));
}

bool UiTree::setFloat(PathView path, float value) {
  if (!tree_->setFloat(path, value)) return false;
  record(UiEditKind::setFloat, path).value = value;
  return true;
}

bool UiTree::setText(PathView path, std::string_view text) {
  if (!tree_->setText(path, text)) return false;
  record(UiEditKind::setText, path).text.assign(text);
  return true;
}

bool UiTree::fire(PathView path) {
  if (!tree_->fire(path)) return false;
  record(UiEditKind::fire, path);
  return true;
}

bool UiTree::fireWith(PathView path, std::vector<UiArgEdit>&& args) {
  std::vector<UiArgEdit> taken = std::move(args);
  for (const UiArgEdit& a : taken) {
    if (a.isText)
      tree_->setText(a.path, a.text);
    else
      tree_->setFloat(a.path, a.value);
  }
  if (!tree_->fire(path)) return false;
  record(UiEditKind::fire, path).args = std::move(taken);
  return true;
}

bool UiTree::bind(PathView path, PathId source) {
  if (!tree_->bind(path, source)) return false;
  record(UiEditKind::bind, path).text = PathId::text(source);
  return true;
}

bool UiTree::bindAs(PathView path, PathId source, BindClass cls) {
  if (!tree_->bindAs(path, source, cls)) return false;
  UiEdit& e = record(UiEditKind::bind, path);
  e.text = PathId::text(source);
  e.setClass(cls);
  return true;
}

bool UiTree::unbindAll(PathView path) {
  if (!tree_->unbindAll(path)) return false;
  record(UiEditKind::unbind, path);
  return true;
}

bool UiTree::unbind(PathView path, BindClass cls) {
  if (!tree_->unbind(path, cls)) return false;
  record(UiEditKind::unbind, path).setClass(cls);
  return true;
}

bool UiTree::setBindRange(PathView path, float min, float max) {
  if (!tree_->setBindRange(path, min, max)) return false;
  UiEdit& e = record(UiEditKind::bindRange, path);
  e.value = min;
  e.value2 = max;
  return true;
}

bool UiTree::setBindThreshold(PathView path, float threshold) {
  if (!tree_->setBindThreshold(path, threshold)) return false;
  record(UiEditKind::bindThreshold, path).value = threshold;
  return true;
}


void UiTree::pokeFloat(PathView path, float value) {
  Property* p = tree_->findProp(path);
  // A non-finite value is ignored, as every setter of the tree does.
  if (!p || !std::isfinite(value)) return;
  p->fval = value;
  tree_->invalidateSync(path.first(path.size() - 1));
}

void UiTree::pokeText(PathView path, std::string_view text) {
  Property* p = tree_->findProp(path);
  if (!p) return;
  p->sval.assign(text);
  tree_->invalidateSync(path.first(path.size() - 1));
}

// ---- CommandRef ----

namespace ui {

bool CommandRef::fireArgs(KeyId command, std::vector<CommandArg> args) {
  std::vector<UiArgEdit> edits;
  edits.reserve(args.size());
  for (CommandArg& a : args) {
    Path p = setPath_;
    p.push_back(Seg(a.key));
    UiArgEdit& e = edits.emplace_back(std::move(p), a.isText ? 0.f : a.value);
    if (a.isText) {
      e.text = std::move(a.text);
      e.isText = true;
    }
  }
  Path commandPath = setPath_;
  commandPath.push_back(Seg(command));
  if (edits.empty()) return ui_->fire(commandPath);
  return ui_->fireWith(commandPath, std::move(edits));
}

}  // namespace ui
}  // namespace ovrak
