#include "ovrak/persistence/SetListReadout.h"

#include "ovrak/ListSchemas.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/NameOrder.h"
#include "ovrak/persistence/SetCatalog.h"
#include "ovrak/persistence/SignalLabels.h"

namespace ovrak {

namespace {

Path under(const Path& base, std::string_view key) {
  Path p = base;
  p.push_back(Seg(keys::intern(key)));
  return p;
}

void readoutProp(StateTree& tree, const Path& path, PropType type) {
  PropRef p = PropRef::at(tree, path, type);
  p->fval = 0;
  p->sval.clear();
  p->readout = true;
  p->bindable = false;
  p->transient = true;
}

}  // namespace

SetListReadout::SetListReadout(Path b, bool holders) : base(std::move(b)), withHolders(holders) {}

Path SetListReadout::countPath() const { return under(base, "count"); }
Path SetListReadout::listPath() const { return under(base, "list"); }
Path SetListReadout::orderPath() const { return under(base, "order"); }
Path SetListReadout::resultPath() const { return under(base, "result"); }
Path SetListReadout::resultOkPath() const { return under(base, "resultOk"); }
Path SetListReadout::importedPath() const { return under(base, "imported"); }

Path SetListReadout::entryPath(int index, std::string_view key) const {
  Path p = listPath();
  p.push_back(Seg(keys::index(index)));
  p.push_back(Seg(keys::intern(key)));
  return p;
}

void SetListReadout::declare(StateTree& tree, const Path& base) {
  {
    PropRef order = PropRef::at(tree, under(base, "order"), PropType::Text);
    order->sval.clear();
    order->bindable = false;
  }
  {
    PropRef count = PropRef::at(tree, under(base, "count"), PropType::Int);
    count->fval = 0;
    count->minValue = 0;
    count->maxValue = 1000000;
    count->readout = true;
    count->bindable = false;
    count->transient = true;
  }
  tree.ensureNode(under(base, "list"));
  readoutProp(tree, under(base, "result"), PropType::Text);
  readoutProp(tree, under(base, "resultOk"), PropType::Bool);
  readoutProp(tree, under(base, "imported"), PropType::Text);
}

bool SetListReadout::publishFromStore(StateTree& tree, const SetCatalog& catalog,
                                      const std::vector<std::string>& holders, bool force) {
  // Checked every tick: the unchanged case reads through a kept path and copies nothing.
  if (orderPathKept.empty()) orderPathKept = orderPath();
  const Path& op = orderPathKept;
  const Property* orderProp = tree.findProp(op);
  if (!force && published && catalogRevision == catalog.revision && holdersSeen == holders &&
      (orderProp ? std::string_view(orderProp->sval) : std::string_view()) == orderText)
    return false;
  const std::string text = orderProp ? orderProp->sval : std::string();
  published = true;
  catalogRevision = catalog.revision;
  holdersSeen = holders;

  std::vector<OrderEntry> entries;
  entries.reserve(catalog.entries.size());
  for (const SetCatalog::Entry& e : catalog.entries) entries.push_back({e.slug, e.created});
  std::string pruned = pruneOrder(text, entries);
  if (pruned != text) tree.setText(op, pruned);
  orderText = pruned;

  std::vector<std::string> newOrder = orderedKeys(entries, pruned);
  std::vector<std::pair<std::string, std::string>> newList;
  newList.reserve(newOrder.size());
  for (const std::string& slug : newOrder) {
    const SetCatalog::Entry* e = catalog.find(slug);
    newList.emplace_back(slug, e ? e->name : slug);
  }
  if (newOrder != order || newList != list) {
    order = std::move(newOrder);
    list = std::move(newList);
  }
  publishEntries(tree, catalog, holders);
  tree.setFloat(countPath(), static_cast<float>(order.size()));
  return true;
}

void SetListReadout::publishEntries(StateTree& tree, const SetCatalog& catalog,
                                    const std::vector<std::string>& holders) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int index = static_cast<int>(i);
    const std::string& slug = order[i];
    const Path slugPath = entryPath(index, "slug");
    if (!tree.findProp(slugPath)) {
      readoutProp(tree, slugPath, PropType::Text);
      readoutProp(tree, entryPath(index, "name"), PropType::Text);
      readoutProp(tree, entryPath(index, "created"), PropType::Text);
      readoutProp(tree, entryPath(index, "active"), PropType::Bool);
      if (withHolders) readoutProp(tree, entryPath(index, "holders"), PropType::Text);
    }
    const SetCatalog::Entry* e = catalog.find(slug);
    std::string holdersText;
    bool active = false;
    for (std::size_t k = 0; k < holders.size(); ++k) {
      if (holders[k].empty() || holders[k] != slug) continue;
      active = true;
      if (!holdersText.empty()) holdersText += ' ';
      holdersText += std::to_string(k + 1);
    }
    tree.setText(slugPath, slug);
    tree.setText(entryPath(index, "name"), e ? e->name : slug);
    tree.setText(entryPath(index, "created"), e ? e->created : std::string());
    tree.setFloat(entryPath(index, "active"), active ? 1.f : 0.f);
    if (withHolders) tree.setText(entryPath(index, "holders"), holdersText);
  }
  const Path lp = listPath();
  if (StateNode* node = tree.findNode(lp)) {
    if (keepIndexChildren(*node, order.size()) > 0) tree.touch(lp);
  }
}

void SetListReadout::report(const Path& base, StateTree& tree, bool ok, const std::string& message,
                            const std::string& slug) {
  tree.setFloat(under(base, "resultOk"), ok ? 1.f : 0.f);
  tree.setText(under(base, "result"), message);
  tree.setText(under(base, "imported"), ok ? slug : std::string());
}

void SetListReadout::moveTo(StateTree& tree, const std::string& slug, int index) {
  if (indexOf(slug) < 0) return;
  tree.setText(orderPath(), moveInOrder(order, slug, index));
}

void SetListReadout::resetOrder(StateTree& tree) { tree.setText(orderPath(), ""); }

int SetListReadout::indexOf(const std::string& slug) const {
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == slug) return static_cast<int>(i);
  return -1;
}

}  // namespace ovrak
