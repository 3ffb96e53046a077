#include "ovrak/remote/HttpServer.h"

namespace ovrak::http {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view v, bool trailingCr) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || (trailingCr && v.back() == '\r'))) v.remove_suffix(1);
  return v;
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_|~`").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool headerHasToken(std::string_view value, std::string_view token) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    const std::string_view item = trim(value.substr(start, comma == std::string_view::npos ? value.npos : comma - start), true);
    if (equalsIgnoreCase(item, token)) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
  for (const Header& h : headers)
    if (equalsIgnoreCase(h.name, name)) return std::string_view(h.value);
  return std::nullopt;
}

std::string_view HttpRequest::path() const {
  const std::string_view t(target);
  return t.substr(0, t.find('?'));
}

bool HttpRequest::keepAlive() const {
  const auto c = header("Connection");
  if (version == "HTTP/1.0") return c && headerHasToken(*c, "keep-alive");
  return !(c && headerHasToken(*c, "close"));
}

ParseResult parseRequest(std::string& buffer, HttpRequest& request, int& status, const Limits& limits) {
  std::size_t lead = 0;
  while (buffer.compare(lead, 2, "\r\n") == 0) lead += 2;
  if (lead) buffer.erase(0, lead);
  const std::size_t end = buffer.find("\r\n\r\n");
  auto fail = [&](int s) {
    status = s;
    return ParseResult::Failed;
  };
  if (end == std::string::npos) return buffer.size() <= limits.maxHeaderBytes ? ParseResult::NeedMore : fail(431);
  if (end > limits.maxHeaderBytes) return fail(431);
  const std::string_view head(buffer.data(), end);

  const std::size_t lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  const std::size_t s1 = line.find(' ');
  const std::size_t s2 = s1 == line.npos ? line.npos : line.find(' ', s1 + 1);
  if (s2 == line.npos || line.find(' ', s2 + 1) != line.npos) return fail(400);
  HttpRequest r;
  r.method = line.substr(0, s1);
  r.target = line.substr(s1 + 1, s2 - s1 - 1);
  r.version = line.substr(s2 + 1);
  if (!isToken(r.method) || r.target.empty() || r.version.empty()) return fail(400);
  if (r.version != "HTTP/1.1" && r.version != "HTTP/1.0") return fail(r.version.rfind("HTTP/", 0) == 0 ? 505 : 400);

  std::size_t pos = lineEnd == head.npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    std::size_t next = head.find("\r\n", pos);
    if (next == head.npos) next = head.size();
    const std::string_view h = head.substr(pos, next - pos);
    pos = next + 2;
    const std::size_t colon = h.find(':');
    if (colon == h.npos || !isToken(h.substr(0, colon))) return fail(400);
    r.headers.push_back({std::string(h.substr(0, colon)), std::string(trim(h.substr(colon + 1), true))});
  }
  if (const auto te = r.header("Transfer-Encoding"); te && !te->empty()) return fail(501);
  std::uint64_t length = 0;
  if (const auto cl = r.header("Content-Length")) {
    if (cl->empty()) return fail(400);
    for (char c : *cl)
      if (c < '0' || c > '9') return fail(400);
    if (cl->size() > 12) return fail(413);
    for (char c : *cl) length = length * 10 + static_cast<std::uint64_t>(c - '0');
    if (length > limits.maxBodyBytes) return fail(413);
  } else if (r.method == "POST" || r.method == "PUT" || r.method == "PATCH") {
    return fail(411);
  }
  if (buffer.size() < end + 4 + length) return ParseResult::NeedMore;
  r.body = buffer.substr(end + 4, length);
  buffer.erase(0, end + 4 + length);
  request = std::move(r);
  return ParseResult::Complete;
}

const char* statusReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad HttpRequest";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "HttpRequest Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

std::string serialize(const HttpResponse& response) {
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + statusReason(response.status) + "\r\n";
  for (const Header& h : response.headers) out += h.name + ": " + h.value + "\r\n";
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (response.close) out += "Connection: close\r\n";
  out += "\r\n";
  out += response.body;
  return out;
}

HttpResponse jsonResponse(int status, std::string body) {
  HttpResponse r(status);
  r.headers.push_back({"Content-Type", "application/json"});
  r.body = std::move(body);
  return r;
}

}  // namespace ovrak::http
