// The patch API: one request line in, one answer line out, over the remote
// verbs in their line-safe text form.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "ovrak/remote/HttpServer.h"
#include "ovrak/Clock.h"
#include "ovrak/StateTree.h"
#include "ovrak/remote/PatchApiLine.h"
#include "ovrak/remote/RemoteServers.h"

namespace ovrak {
namespace patchapi {
namespace {

bool wholeUnsigned(std::string_view text, std::uint64_t& out) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(s.c_str(), &end, 10);
  return end == s.c_str() + s.size() && errno == 0;
}

bool wholeNumber(std::string_view text, float& out) {
  if (text.empty()) return false;
  std::string s(text);
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return false;
  out = static_cast<float>(d);
  return true;
}

bool isTrigger(const StateTree& tree, std::string_view path) {
  const Path p = remote::resolve(path);
  const Property* prop = p.empty() ? nullptr : tree.findProp(p);
  return prop && prop->type == PropType::Trigger;
}

}  // namespace

std::vector<Word> splitWords(std::string_view line) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    words.push_back({start, i});
  }
  return words;
}

bool looksLikeHttp(std::string_view line) {
  // A request line: an upper-case method, a space, a target, " HTTP/1.".
  std::size_t m = 0;
  while (m < line.size() && line[m] >= 'A' && line[m] <= 'Z') ++m;
  if (m > 0 && m < line.size() && line[m] == ' ' && line.find(" HTTP/1.", m + 1) != std::string_view::npos) return true;
  for (std::string_view header : {"host:", "origin:", "user-agent:"})
    if (http::equalsIgnoreCase(line.substr(0, header.size()), header)) return true;
  return false;
}

LineOutcome interpretLine(std::string_view line, const StateTree& tree, const remote::EditSink& sink, int access,
                          std::int64_t nowNs, const remote::EngineVersionSource& engineVersion) {
  LineOutcome out;
  const std::vector<Word> w = splitWords(line);
  if (w.empty()) return out;
  out.hadWords = true;
  auto answer = [&out](std::string text) {
    out.answer = std::move(text);
    return out;
  };
  auto word = [&](std::size_t i) { return line.substr(w[i].begin, w[i].end - w[i].begin); };
  // Words a..b (inclusive) as they stand in the line, inner spaces kept.
  auto stretch = [&](std::size_t a, std::size_t b) { return line.substr(w[a].begin, w[b].end - w[a].begin); };
  auto reply = [&](const remote::RemoteAnswer& a) { return answer(a.ok ? a.text : "err " + a.text); };
  const std::string_view verb = word(0);
  const std::size_t n = w.size();

  if (access != 1 && remote::isMutatingVerb(verb)) {
    return answer(std::string("err ") + kReadOnlyRefusal);
  }
  if (verb == "get") {
    if (n < 2) return answer("err usage: get <path> [-v]");
    const bool verbose = n >= 3 && word(n - 1) == "-v";
    return reply(remote::get(tree, stretch(1, verbose ? n - 2 : n - 1), verbose, remote::TextForm::LineSafe));
  } else if (verb == "describe") {
    if (n < 2) return answer("err usage: describe <path> [depth]");
    int depth = 1;
    std::size_t last = n - 1;
    std::uint64_t d = 0;
    if (n >= 3 && wholeUnsigned(word(n - 1), d)) {
      depth = static_cast<int>(d > 16 ? 16 : d);
      last = n - 2;
    }
    return reply(remote::describe(tree, stretch(1, last), depth));
  } else if (verb == "dump") {
    if (n < 2) return answer("err usage: dump <path>");
    return reply(remote::dump(tree, stretch(1, n - 1)));
  } else if (verb == "set" || verb == "bind") {
    const bool isSet = verb == "set";
    if (n < 3) return answer(isSet ? "err usage: set <path> <value>" : "err usage: bind <target> <source-path>");
    // The longest stretch that names a property is the path; one word is always left.
    std::size_t k = n - 2;
    for (; k >= 1; --k) {
      const Path p = remote::resolve(stretch(1, k));
      if (!p.empty() && tree.findProp(p)) break;
    }
    if (k == 0) return answer("err unknown path");
    const std::string_view path = stretch(1, k);
    const std::string_view rest = line.substr(w[k + 1].begin);
    return reply(isSet ? remote::set(tree, path, rest, remote::TextForm::LineSafe, sink) : remote::bind(tree, path, rest, sink));
  } else if (verb == "fire") {
    if (n < 2) return answer("err usage: fire <path> [name=value \xE2\x80\xA6]");
    std::size_t last = 0;
    if (isTrigger(tree, stretch(1, n - 1))) {
      last = n - 1;
    } else {
      for (std::size_t i = 1; i < n; ++i)
        if (isTrigger(tree, stretch(1, i))) {
          last = i;
          break;
        }
    }
    if (last == 0) {
      const Path p = remote::resolve(stretch(1, n - 1));
      return answer(!p.empty() && tree.findProp(p) ? "err not a trigger" : "err unknown path");
    }
    const std::string_view path = stretch(1, last);
    const Path trigger = remote::resolve(path);
    auto argName = [&](std::size_t i) -> std::optional<std::string_view> {
      const std::string_view t = word(i);
      const std::size_t eq = t.find('=');
      if (eq == std::string_view::npos || eq == 0) return std::nullopt;
      Path argPath;
      if (!remote::findArgument(tree, trigger, t.substr(0, eq), argPath)) return std::nullopt;
      return t.substr(0, eq);
    };
    std::vector<std::pair<std::string, std::string>> args;
    std::size_t i = last + 1;
    if (i < n && !argName(i)) {
      const std::string_view t = word(i);
      return answer("err unknown argument " + std::string(t.substr(0, t.find('='))));
    }
    while (i < n) {
      const std::string_view name = *argName(i);
      std::size_t j = i + 1;
      while (j < n && !argName(j)) ++j;
      const std::size_t valueBegin = w[i].begin + name.size() + 1;
      args.emplace_back(std::string(name), std::string(line.substr(valueBegin, w[j - 1].end - valueBegin)));
      i = j;
    }
    return reply(remote::fire(tree, path, args, remote::TextForm::LineSafe, sink));
  } else if (verb == "unbind") {
    if (n < 2) return answer("err usage: unbind <target>");
    return reply(remote::unbind(tree, stretch(1, n - 1), sink));
  } else if (verb == "await") {
    if (n < 3)
      return answer("err usage: await <path> <eq|ne|ge|le|gt|lt (or ==,!=,>=,<=,>,<) | ver [op V]> [value] [timeout]");
    std::size_t p = 2;
    while (p < n && word(p) != "ver" && !remote::parseComparison(word(p))) ++p;
    if (p == n) return answer("err bad predicate");
    remote::AwaitRequest req;
    req.path = std::string(stretch(1, p - 1));
    if (!remote::exists(tree, req.path)) return answer("err unknown path");
    float timeout = 10.f;
    if (word(p) == "ver") {
      req.kind = remote::AwaitKind::EngineVersion;
      if (p + 1 < n) {
        if (auto cmp = remote::parseComparison(word(p + 1))) {
          req.kind = remote::AwaitKind::NodeVersion;
          req.comparison = *cmp;
          if (p + 2 >= n) return answer("err bad predicate");
          if (!wholeUnsigned(word(p + 2), req.version)) return answer("err bad version");
          if (p + 3 < n && !wholeNumber(word(p + 3), timeout)) return answer("err bad timeout");
        } else if (!wholeNumber(word(p + 1), timeout)) {
          return answer("err bad timeout");
        }
      }
    } else {
      req.comparison = *remote::parseComparison(word(p));
      if (p + 1 >= n) return answer("err bad predicate");
      std::size_t lastValue = n - 1;
      float t = 0.f;
      if (n - (p + 1) >= 2 && wholeNumber(word(n - 1), t)) {
        timeout = t;
        lastValue = n - 2;
      }
      req.operand = std::string(stretch(p + 1, lastValue));
    }
    req.timeout = timeout;
    remote::AwaitTrap trap;
    std::string reason;
    if (!remote::prepareAwait(tree, req, remote::TextForm::LineSafe, nowNs, engineVersion, trap, reason))
      return answer("err " + reason);
    if (std::optional<std::string> now = remote::evaluate(trap, tree)) return answer(std::move(*now));
    out.held = std::move(trap);
    return out;
  }
  return answer("err unknown verb");
}

}  // namespace patchapi

namespace {

constexpr std::size_t kApiMaxClients = 32;
constexpr std::size_t kApiMaxLine = 65536;          // unread input of one read, the line being read included
constexpr std::size_t kApiMaxQueued = 1u << 20;     // everything a client sent that is not yet interpreted
constexpr std::size_t kApiMaxBacklog = 16u << 20;   // unsent answers of one client

}  // namespace

void ApiServer::closeClient(Client& c) {
  c.link.close();
  traps_.drop(c.id);
}

void ApiServer::answer(Client& c, std::string_view text) {
  if (!c.link.isOpen()) return;
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  if (!c.link.send(line, kApiMaxBacklog)) closeClient(c);
}

// Reads what arrived. The input buffer holds the queued complete lines
// [0, queuedEnd) and the line being read after them; both are bounded.
void ApiServer::readLines(Client& c) {
  std::string& pending = c.link.inBuffer;
  const std::uint64_t limit = std::min<std::uint64_t>(c.queuedEnd + kApiMaxLine, kApiMaxQueued);
  switch (c.link.receive(limit)) {
    case TcpConnection::ReceiveResult::OverLimit:
      answer(c, "err line too long");
      closeClient(c);
      return;
    case TcpConnection::ReceiveResult::Closed:
      closeClient(c);
      return;
    case TcpConnection::ReceiveResult::Ok:
      break;
  }
  const std::size_t nl = pending.rfind('\n');
  if (nl != std::string::npos && nl + 1 > c.queuedEnd) c.queuedEnd = nl + 1;
}

void ApiServer::interpretQueued(Client& c, StateTree& tree, const remote::EditSink& sink) {
  std::string& pending = c.link.inBuffer;
  std::size_t start = 0;
  while (!traps_.has(c.id) && start < c.queuedEnd && c.link.isOpen()) {
    const std::size_t nl = pending.find('\n', start);
    std::string_view line(pending.data() + start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = nl + 1;
    const std::int64_t now = steadyNowNs();
    if (!c.spoke && !patchapi::splitWords(line).empty()) {
      c.spoke = true;
      // A web page's fetch speaks HTTP here; its body lines must not run.
      if (patchapi::looksLikeHttp(line)) {
        std::cerr << "ovrak: " << name_ << " refused a connection speaking HTTP" << std::endl;
        closeClient(c);
        break;
      }
    }
    patchapi::LineOutcome o = patchapi::interpretLine(line, tree, sink, access_, now, engineVersion);
    if (o.hadWords) lastRequestNs_ = now;
    if (o.answer) answer(c, *o.answer);
    if (o.held) traps_.add(c.id, std::move(*o.held));
  }
  if (!c.link.isOpen()) return;
  pending.erase(0, start);
  c.queuedEnd -= start;
  if (pending.empty() && pending.capacity() > kApiMaxLine) pending = std::string();
}

void ApiServer::service(StateTree& tree, const RemoteEditFn& edit) {
  if (!listener_.isOpen()) {
    traps_.clear();
    return;
  }
  const remote::EditSink sink = [this, &edit](const UiEdit& e) {
    lastChangeNs_ = steadyNowNs();
    if (edit) edit(e);
  };
  listener_.pollReady();
  while (std::optional<TcpConnection> link = listener_.accept()) {
    if (clients_.size() >= kApiMaxClients) continue;  // closed as it goes
    // A new client counts as contact for the "connected" readout, even one that leaves at once.
    lastRequestNs_ = steadyNowNs();
    Client c;
    c.link = std::move(*link);
    c.id = nextId_++;
    clients_.push_back(std::move(c));
  }
  for (Client& c : clients_) {
    if (!c.link.isOpen()) continue;
    if (!c.link.flush()) {
      closeClient(c);
      continue;
    }
    if (listener_.mayRead(c.link)) readLines(c);
    if (!c.link.isOpen()) continue;
    interpretQueued(c, tree, sink);
    if (c.link.isOpen() && c.link.peerClosed && c.queuedEnd == 0 && !traps_.has(c.id) && c.link.unsent() == 0)
      closeClient(c);
  }
  std::erase_if(clients_, [](const Client& c) { return !c.link.isOpen(); });
}

void ApiServer::serviceTraps(StateTree& tree) {
  if (!listener_.isOpen() || traps_.empty()) return;
  traps_.complete(tree, steadyNowNs(), [this](std::uint64_t owner, const std::string& text, bool) {
    for (Client& c : clients_)
      if (c.id == owner) answer(c, text);
  });
  std::erase_if(clients_, [](const Client& c) { return !c.link.isOpen(); });
}

}  // namespace ovrak
