// Patch sheet rows from the patch's runs, and their CSV and HTML forms.
#include "ovrak/led/PatchSheet.h"

#include <tuple>

namespace led_ent {

namespace {

bool psBefore(const PatchAddress& a, const PatchAddress& b) {
  return std::tie(a.universe, a.channel) < std::tie(b.universe, b.channel);
}

}  // namespace

std::vector<PatchSheetRow> patchSheetRows(const zorp::led::Rig& rig, const zorp::led::Library& library,
                                          const Patch& patch) {
  std::vector<PatchSheetRow> rows;
  for (const PatchRun& run : patch.runs) {
    const zorp::led::Controller* c = rig.findController(run.controller);
    if (!c) continue;
    const zorp::led::Profile profile = effectiveProfile(*c, library).profile;
    PatchSheetRow row;
    row.controller = c->name;
    row.ip = c->ip;
    row.port = run.port + 1;
    const bool hasPort = run.port >= 0 && run.port < static_cast<std::int32_t>(c->ports.size());
    row.protocol = hasPort ? zorp::led::protocolName(c->ports[static_cast<std::size_t>(run.port)].protocol) : "?";
    std::int64_t fixtureIndex = -1;
    for (std::size_t i = 0; i < rig.fixtures.size(); ++i)
      if (rig.fixtures[i].id == run.fixture) {
        fixtureIndex = static_cast<std::int64_t>(i);
        break;
      }
    row.fixture = fixtureIndex >= 0 ? rig.fixtures[static_cast<std::size_t>(fixtureIndex)].name : std::to_string(run.fixture);
    row.pixels = run.to - run.from;
    PatchAddress start = run.first, end = run.last;
    if (psBefore(end, start)) std::swap(start, end);
    if (fixtureIndex >= 0 && static_cast<std::size_t>(fixtureIndex) < patch.fixtureHead.size()) {
      const auto i = static_cast<std::size_t>(fixtureIndex);
      auto consider = [&](const PatchAddress& a) {
        if (a.controller < 0 || a.controller != run.controller || a.port != run.port) return;
        if (psBefore(a, start)) start = a;
        if (psBefore(end, a)) end = a;
      };
      if (run.from == 0) consider(patch.fixtureHead[i]);
      if (i < patch.fixturePixels.size() && i < patch.fixtureTail.size() && run.to == patch.fixturePixels[i])
        consider(patch.fixtureTail[i]);
    }
    row.fromUniverse = profile.displayUniverse(start.universe);
    row.fromChannel = start.channel + 1;
    if (end.firstPart < end.width) {
      row.toUniverse = profile.displayUniverse(end.universe + 1);
      row.toChannel = end.continueAt + (end.width - end.firstPart);
    } else {
      row.toUniverse = profile.displayUniverse(end.universe);
      row.toChannel = end.channel + end.width;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string htmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string writePatchSheetCsv(const zorp::led::Rig& rig, const zorp::led::Library& library, const Patch& patch) {
  std::string out = "controller,ip,port,protocol,fixture,pixels,from_universe,from_channel,to_universe,to_channel\n";
  for (const PatchSheetRow& r : patchSheetRows(rig, library, patch)) {
    out += csvField(r.controller) + "," + csvField(r.ip) + "," + std::to_string(r.port) + "," + r.protocol + "," +
           csvField(r.fixture) + "," + std::to_string(r.pixels) + "," + std::to_string(r.fromUniverse) + "," +
           std::to_string(r.fromChannel) + "," + std::to_string(r.toUniverse) + "," + std::to_string(r.toChannel) + "\n";
  }
  return out;
}

std::string writePatchSheetHtml(const zorp::led::Rig& rig, const zorp::led::Library& library, const Patch& patch) {
  const std::string name = htmlEscape(rig.name);
  std::string out = "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Patch sheet \xE2\x80\x94 " + name +
                    "</title>\n<style>body{font-family:sans-serif}table{border-collapse:collapse;margin-bottom:2em}"
                    "td,th{border:1px solid #888;padding:2px 8px;text-align:left}</style></head><body>\n";
  out += "<h1>Patch sheet \xE2\x80\x94 " + name + "</h1>\n";
  bool open = false;
  std::string heading;
  for (const PatchSheetRow& r : patchSheetRows(rig, library, patch)) {
    const std::string h = r.controller + " (" + r.ip + ")";
    if (!open || h != heading) {
      if (open) out += "</table>\n";
      out += "<h2>" + htmlEscape(h) +
             "</h2>\n<table><tr><th>Port</th><th>Protocol</th><th>Fixture</th><th>Pixels</th><th>From</th><th>To</th></tr>\n";
      open = true;
      heading = h;
    }
    out += "<tr><td>" + std::to_string(r.port) + "</td><td>" + r.protocol + "</td><td>" + htmlEscape(r.fixture) +
           "</td><td>" + std::to_string(r.pixels) + "</td><td>" + std::to_string(r.fromUniverse) + "/" +
           std::to_string(r.fromChannel) + "</td><td>" + std::to_string(r.toUniverse) + "/" +
           std::to_string(r.toChannel) + "</td></tr>\n";
  }
  if (open) out += "</table>\n";
  out += "</body></html>\n";
  return out;
}

}  // namespace led_ent
