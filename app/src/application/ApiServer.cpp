// The patch API: one request line in, one answer line out, over the remote
// verbs in their line-safe text form.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "ovrak/Clock.h"
#include "ovrak/StateTree.h"
#include "ovrak/app/RemoteServers.h"

namespace ovrak {
namespace {

constexpr std::size_t kMaxClients = 32;
constexpr std::size_t kMaxInput = 65536;           // unread input of one client
constexpr std::size_t kMaxBacklog = 16u << 20;     // unsent answers of one client

struct Word {
  std::size_t begin;
  std::size_t end;
};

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

void ApiServer::closeClient(Client& c) {
  if (c.fd >= 0) ::close(c.fd);
  c.fd = -1;
  traps_.drop(c.id);
}

void ApiServer::answer(Client& c, std::string_view text) {
  if (c.fd < 0) return;
  if (c.out.size() > kMaxBacklog) {
    closeClient(c);
    return;
  }
  c.out.append(text);
  c.out += '\n';
  flush(c);
}

void ApiServer::flush(Client& c) {
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.out.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    closeClient(c);
    break;
  }
}

void ApiServer::service(StateTree& tree, const RemoteEditFn& edit) {
  if (listenFd_ < 0) {
    traps_.clear();
    return;
  }
  const remote::EditSink sink = [this, &edit](const UiEdit& e) {
    lastChangeNs_ = steadyNowNs();
    if (edit) edit(e);
  };
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    if (clients_.size() >= kMaxClients) {
      ::close(fd);
      continue;
    }
    // A new client counts as contact for the "connected" readout, even one that leaves at once.
    lastRequestNs_ = steadyNowNs();
    Client c;
    c.fd = fd;
    c.id = nextId_++;
    clients_.push_back(std::move(c));
  }
  char buf[4096];
  for (Client& c : clients_) {
    if (c.fd < 0) continue;
    flush(c);
    if (c.fd < 0) continue;
    while (!c.peerClosed && c.fd >= 0) {
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.pending.append(buf, static_cast<std::size_t>(n));
        if (c.pending.size() > kMaxInput) {
          answer(c, "err line too long");
          closeClient(c);
        }
        continue;
      }
      if (n == 0)
        c.peerClosed = true;
      else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        closeClient(c);
      break;
    }
    if (c.fd < 0) continue;
    std::size_t start = 0;
    for (std::size_t nl; (nl = c.pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::size_t end = nl;
      if (end > start && c.pending[end - 1] == '\r') --end;
      c.lines.emplace_back(c.pending, start, end - start);
    }
    c.pending.erase(0, start);
    while (!traps_.has(c.id) && !c.lines.empty() && c.fd >= 0) {
      const std::string line = std::move(c.lines.front());
      c.lines.pop_front();
      interpret(c, line, tree, sink);
    }
    if (c.fd >= 0 && c.peerClosed && c.lines.empty() && !traps_.has(c.id) && c.out.empty()) closeClient(c);
  }
  std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
}

void ApiServer::serviceTraps(StateTree& tree) {
  if (listenFd_ < 0 || traps_.empty()) return;
  traps_.complete(tree, steadyNowNs(), [this](std::uint64_t owner, const std::string& text, bool) {
    for (Client& c : clients_)
      if (c.id == owner) answer(c, text);
  });
  std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
}

void ApiServer::interpret(Client& c, std::string_view line, StateTree& tree, const remote::EditSink& sink) {
  const std::vector<Word> w = splitWords(line);
  if (w.empty()) return;
  lastRequestNs_ = steadyNowNs();
  auto word = [&](std::size_t i) { return line.substr(w[i].begin, w[i].end - w[i].begin); };
  // Words a..b (inclusive) as they stand in the line, inner spaces kept.
  auto stretch = [&](std::size_t a, std::size_t b) { return line.substr(w[a].begin, w[b].end - w[a].begin); };
  auto reply = [&](const remote::Answer& a) { answer(c, a.ok ? a.text : "err " + a.text); };
  const std::string_view verb = word(0);
  const std::size_t n = w.size();

  if (access_ != 1 && remote::isMutatingVerb(verb)) {
    answer(c, std::string("err ") + kReadOnlyRefusal);
    return;
  }
  if (verb == "get") {
    if (n < 2) return answer(c, "err usage: get <path> [-v]");
    const bool verbose = n >= 3 && word(n - 1) == "-v";
    reply(remote::get(tree, stretch(1, verbose ? n - 2 : n - 1), verbose, remote::TextForm::LineSafe));
  } else if (verb == "describe") {
    if (n < 2) return answer(c, "err usage: describe <path> [depth]");
    int depth = 1;
    std::size_t last = n - 1;
    std::uint64_t d = 0;
    if (n >= 3 && wholeUnsigned(word(n - 1), d)) {
      depth = static_cast<int>(d > 16 ? 16 : d);
      last = n - 2;
    }
    reply(remote::describe(tree, stretch(1, last), depth));
  } else if (verb == "dump") {
    if (n < 2) return answer(c, "err usage: dump <path>");
    reply(remote::dump(tree, stretch(1, n - 1)));
  } else if (verb == "set" || verb == "bind") {
    const bool isSet = verb == "set";
    if (n < 3) return answer(c, isSet ? "err usage: set <path> <value>" : "err usage: bind <target> <source-path>");
    // The longest stretch that names a property is the path; one word is always left.
    std::size_t k = n - 2;
    for (; k >= 1; --k) {
      const Path p = remote::resolve(stretch(1, k));
      if (!p.empty() && tree.findProp(p)) break;
    }
    if (k == 0) return answer(c, "err unknown path");
    const std::string_view path = stretch(1, k);
    const std::string_view rest = line.substr(w[k + 1].begin);
    reply(isSet ? remote::set(tree, path, rest, remote::TextForm::LineSafe, sink) : remote::bind(tree, path, rest, sink));
  } else if (verb == "fire") {
    if (n < 2) return answer(c, "err usage: fire <path> [name=value \xE2\x80\xA6]");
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
      return answer(c, !p.empty() && tree.findProp(p) ? "err not a trigger" : "err unknown path");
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
      return answer(c, "err unknown argument " + std::string(t.substr(0, t.find('='))));
    }
    while (i < n) {
      const std::string_view name = *argName(i);
      std::size_t j = i + 1;
      while (j < n && !argName(j)) ++j;
      const std::size_t valueBegin = w[i].begin + name.size() + 1;
      args.emplace_back(std::string(name), std::string(line.substr(valueBegin, w[j - 1].end - valueBegin)));
      i = j;
    }
    reply(remote::fire(tree, path, args, remote::TextForm::LineSafe, sink));
  } else if (verb == "unbind") {
    if (n < 2) return answer(c, "err usage: unbind <target>");
    reply(remote::unbind(tree, stretch(1, n - 1), sink));
  } else if (verb == "await") {
    if (n < 3)
      return answer(c, "err usage: await <path> <eq|ne|ge|le|gt|lt (or ==,!=,>=,<=,>,<) | ver [op V]> [value] [timeout]");
    std::size_t p = 2;
    while (p < n && word(p) != "ver" && !remote::parseComparison(word(p))) ++p;
    if (p == n) return answer(c, "err bad predicate");
    remote::AwaitRequest req;
    req.path = std::string(stretch(1, p - 1));
    if (!remote::exists(tree, req.path)) return answer(c, "err unknown path");
    float timeout = 10.f;
    if (word(p) == "ver") {
      req.kind = remote::AwaitKind::EngineVersion;
      if (p + 1 < n) {
        if (auto cmp = remote::parseComparison(word(p + 1))) {
          req.kind = remote::AwaitKind::NodeVersion;
          req.comparison = *cmp;
          if (p + 2 >= n) return answer(c, "err bad predicate");
          if (!wholeUnsigned(word(p + 2), req.version)) return answer(c, "err bad version");
          if (p + 3 < n && !wholeNumber(word(p + 3), timeout)) return answer(c, "err bad timeout");
        } else if (!wholeNumber(word(p + 1), timeout)) {
          return answer(c, "err bad timeout");
        }
      }
    } else {
      req.comparison = *remote::parseComparison(word(p));
      if (p + 1 >= n) return answer(c, "err bad predicate");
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
    if (!remote::prepareAwait(tree, req, remote::TextForm::LineSafe, steadyNowNs(), engineVersion, trap, reason))
      return answer(c, "err " + reason);
    if (std::optional<std::string> now = remote::evaluate(trap, tree))
      answer(c, *now);
    else
      traps_.add(c.id, std::move(trap));
  } else {
    answer(c, "err unknown verb");
  }
}

}  // namespace ovrak
