#pragma once
// Readers of a frame's outbox records for the interface tests: the command
// fires with their arguments, and the last value written to a path.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ovrak/SchemaPaths.h"
#include "ovrak/UiEdit.h"
#include "ovrak/UiTree.h"

namespace ovrak::test {

struct OutboxFire {
  std::string path;
  std::vector<std::pair<std::string, std::string>> args;  // path, then the value as %g or the text
};

inline std::string outboxArgValue(const UiArgEdit& a) {
  if (a.isText) return a.text;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", double(a.value));
  return buf;
}

// Every fire in push order.
inline std::vector<OutboxFire> outboxFires(const std::vector<UiOutbox::Entry>& entries) {
  std::vector<OutboxFire> out;
  for (const UiOutbox::Entry& e : entries)
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && edit->kind == UiEditKind::fire) {
      OutboxFire f{paths::toText(edit->path), {}};
      for (const UiArgEdit& a : edit->args) f.args.emplace_back(paths::toText(a.path), outboxArgValue(a));
      out.push_back(std::move(f));
    }
  return out;
}

// The last number written to a path, or nullopt.
inline std::optional<float> outboxSetFloat(const std::vector<UiOutbox::Entry>& entries, std::string_view path) {
  std::optional<float> v;
  for (const UiOutbox::Entry& e : entries)
    if (const UiEdit* edit = std::get_if<UiEdit>(&e);
        edit && edit->kind == UiEditKind::setFloat && paths::toText(edit->path) == path)
      v = edit->value;
  return v;
}

// The last text written to a path, or nullopt.
inline std::optional<std::string> outboxSetText(const std::vector<UiOutbox::Entry>& entries, std::string_view path) {
  std::optional<std::string> v;
  for (const UiOutbox::Entry& e : entries)
    if (const UiEdit* edit = std::get_if<UiEdit>(&e);
        edit && edit->kind == UiEditKind::setText && paths::toText(edit->path) == path)
      v = edit->text;
  return v;
}

}  // namespace ovrak::test
