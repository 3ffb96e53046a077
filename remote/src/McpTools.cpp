// The MCP tools: the tool table, tools/list, and tools/call turned into one
// remote verb with its answer as a text result.
#include <algorithm>
#include <cmath>

#include "McpJson.h"
#include "ovrak/remote/RemoteServers.h"

namespace ovrak::mcp {
namespace {

struct Tool {
  const char* name;
  bool mutates;
  bool destructive;
  bool idempotent;
  const char* title;
  const char* description;
  Json (*inputSchema)();
};

const Json& scalarValueSchema() {
  static const Json s = {{"type", Json::array({"string", "number", "boolean"})}};
  return s;
}

Json stringProperty(const char* description) { return {{"type", "string"}, {"description", description}}; }
Json valueProperty(const char* description) {
  Json v = scalarValueSchema();
  v["description"] = description;
  return v;
}
Json schema(Json properties, Json required) {
  return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)},
          {"additionalProperties", false}};
}

const Tool kTools[] = {
    {"describe", false, false, true, "Describe",
     "The live schema of a path: compact JSON with each property's type (t), value (v), range, options, flags and "
     "binds, and a node's children to the given depth (a deeper node shows as {\"t\":\"node\",\"n\":<members>}). `.` "
     "is the root \xE2\x80\x94 start there. The schema is the contract: paths may change between releases. Same as the "
     "patch API's `describe <path> [depth]`.",
     [] {
       return schema({{"path", stringProperty("A tree path, e.g. `compositor/decks/0`; `.` names the root.")},
                      {"depth",
                       {{"type", "integer"}, {"minimum", 0}, {"maximum", 16}, {"default", 1},
                        {"description", "How many levels of children to expand."}}}},
                     {"path"});
     }},
    {"get", false, false, true, "Get",
     "One property's bare value: an option reads as its name, a bool as true/false, a trigger as its fire count, text "
     "verbatim. `verbose` appends @<node version> (the baseline for an await on the version). Same as `get <path> "
     "[-v]`.",
     [] {
       return schema({{"path", stringProperty("A property's path.")},
                      {"verbose", {{"type", "boolean"}, {"default", false}, {"description", "Append @<node version>."}}}},
                     {"path"});
     }},
    {"dump", false, false, true, "Dump",
     "Values only \xE2\x80\x94 a subtree as compact JSON, no schema. Same as `dump <path>`.",
     [] { return schema({{"path", stringProperty("A node's (or a property's) path.")}}, {"path"}); }},
    {"set", true, true, true, "Set",
     "Write one property, as an operator edit (it enters the undo history). A value takes the property's own domain: "
     "a number, true/false for a bool, an option's name (or index), text verbatim. A trigger is fired, not set. Same "
     "as `set <path> <value>`.",
     [] {
       return schema({{"path", stringProperty("A property's path.")}, {"value", valueProperty("The new value.")}},
                     {"path", "value"});
     }},
    {"fire", true, true, false, "Fire",
     "Fire a trigger \xE2\x80\x94 a command node's action \xE2\x80\x94 with its arguments in the same edit, so nothing "
     "lands between them. An argument is a property beside the trigger in its command node, named as `describe` lists "
     "it. Same as `fire <path> [name=value \xE2\x80\xA6]`.",
     [] {
       return schema({{"path", stringProperty("A trigger's path, e.g. `compositor/commands/layerAdd`.")},
                      {"args",
                       {{"type", "object"},
                        {"additionalProperties", scalarValueSchema()},
                        {"description", "The command's arguments: property name \xE2\x86\x92 value."}}}},
                     {"path"});
     }},
    {"bind", true, false, true, "Bind",
     "Drive a bindable property from a signal (a property `describe` marks as a signal). Same as `bind <target> "
     "<source-path>`.",
     [] {
       return schema({{"target", stringProperty("The bindable property to drive.")},
                      {"source", stringProperty("The signal's path.")}},
                     {"target", "source"});
     }},
    {"unbind", true, true, true, "Unbind", "Remove every bind from a property. Same as `unbind <target>`.",
     [] { return schema({{"target", stringProperty("The bound property.")}}, {"target"}); }},
    {"await", false, false, true, "Await",
     "Wait until a condition holds \xE2\x80\x94 never poll. Level-triggered: answered at once when it already holds, "
     "else held until it does (the value), or until the timeout (`timeout <value>`). op eq/ne/ge/le/gt/lt compares "
     "the property's value with `value`. op `ver` with `compare` + `version` waits for the NODE version (any node "
     "path; `get` with verbose for the baseline) to pass `version`; op `ver` alone waits for this property's value to "
     "reach the engine-visible version as of the call (use on debug/engine/appliedVersion: the engine has caught up "
     "with every edit so far). Same as `await <path> <op> \xE2\x80\xA6`.",
     [] {
       return schema(
           {{"path", stringProperty("A property's path (a node's for op ver with version).")},
            {"op", {{"type", "string"}, {"enum", {"eq", "ne", "ge", "le", "gt", "lt", "ver"}}}},
            {"value", valueProperty("The operand of eq\xE2\x80\xA6lt, in the property's domain.")},
            {"compare",
             {{"type", "string"},
              {"enum", {"eq", "ne", "ge", "le", "gt", "lt"}},
              {"default", "gt"},
              {"description", "op ver: how the node version compares with `version`."}}},
            {"version",
             {{"type", "integer"}, {"minimum", 0}, {"description", "op ver: the node version to compare with."}}},
            {"timeout",
             {{"type", "number"}, {"minimum", 0}, {"maximum", 600}, {"default", 10},
              {"description", "Seconds to wait."}}}},
           {"path", "op"});
     }},
    {"look", false, false, true, "Look",
     "See the picture: what a Monitor pane on `target` shows right now, as an image (long side at most 768 px, the "
     "composite over black). Use it to check your work. `target` is a monitor target as the tree spells it (the "
     "values of ui/monitors/<n>/source): `output:<o>` an output's delivered image (`output:0` the main output), "
     "`deck:<d>` a deck's program composite, `preview:<d>` its preview bank (the card being built), `activeDeck` the "
     "active deck, `selection` the current selection at full strength, `workbench` the Shader Editor's shader. A "
     "target with nothing to show (a dead output or deck, a closed preview) is an error, never a black picture.",
     [] {
       return schema({{"target", stringProperty("A monitor target: output:<o>, deck:<d>, preview:<d>, activeDeck, "
                                                "selection or workbench.")}},
                     {"target"});
     }},
};

std::optional<std::string> stringArg(const Json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> argText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e15)
      return std::to_string(static_cast<std::int64_t>(d));
    return v.dump();
  }
  return std::nullopt;
}

remote::RemoteAnswer usage(std::string_view tool, std::string_view message) {
  return {false, "usage: " + std::string(tool) + ": " + std::string(message)};
}

std::optional<remote::Comparison> comparisonOf(const Json& args, std::string& failure) {
  const auto compare = stringArg(args, "compare");
  const auto c = remote::parseComparison(compare.value_or("gt"));
  if (!c) failure = "compare is eq, ne, ge, le, gt or lt";
  return c;
}

}  // namespace

const char* instructionsText() {
  return "Ovrak plays generative visuals live. This server is a door to its state tree \xE2\x80\x94 the same tree its "
         "interface edits \xE2\x80\x94 through the patch API's eight verbs. Start with describe on `.` to see the "
         "top-level branches, then describe deeper paths: describe states every path, type, range, option and "
         "command, and it is the contract (paths may change between releases). Read with get and dump; write with "
         "set; run a command node's action with fire, its arguments by name; drive a parameter from a signal with "
         "bind; wait for a condition with await instead of polling (await debug/engine/appliedVersion with op ver to "
         "know the engine has caught up). Every write is an operator edit and enters the undo history. The Help "
         "\xE2\x80\x94 every article and the glossary, the operator's own documentation \xE2\x80\x94 is in this "
         "server's resources (ovrak-help:///<category>/<id>): read it to learn what a path or a term means. Verify "
         "what you did by looking at the picture: the look tool returns what a Monitor pane on a monitor target "
         "shows (output:0 is the main output, deck:<d> a deck) \xE2\x80\x94 where this server lists it; otherwise "
         "read the state back.";
}

Json listTools(const McpHandler& h) {
  Json tools = Json::array();
  for (const Tool& t : kTools) {
    if (t.mutates && h.writesAllowed == 0) continue;
    if (std::string_view(t.name) == "look" && !h.lookEnabled) continue;
    Json annotations = {{"title", t.title}, {"readOnlyHint", !t.mutates}, {"openWorldHint", false}};
    if (t.mutates) {
      annotations["destructiveHint"] = t.destructive;
      annotations["idempotentHint"] = t.idempotent;
    }
    tools.push_back({{"name", t.name},
                     {"title", t.title},
                     {"description", t.description},
                     {"inputSchema", t.inputSchema()},
                     {"annotations", std::move(annotations)}});
  }
  return tools;
}

http::HttpResponse textResult(const McpHandler& h, const Json& id, std::string_view tool, const remote::RemoteAnswer& answer) {
  std::string text = answer.ok ? answer.text : "err " + answer.text;
  bool error = !answer.ok;
  if (text.size() > h.answerBound) {
    const char* hint = tool == "describe" ? "describe a child path, or with a lower depth (depth 1 lists the children)"
                       : tool == "dump"   ? "dump a child path (describe this path first to see its children)"
                                          : "ask for a narrower path";
    text = "err refused: the answer is " + std::to_string(text.size()) + " bytes, over this server's " +
           std::to_string(h.answerBound) + "-byte bound \xE2\x80\x94 " + hint;
    error = true;
  }
  const Json result = {{"resultType", "complete"},
                       {"content", Json::array({{{"type", "text"}, {"text", std::move(text)}}})},
                       {"isError", error},
                       {"_meta", serverInfoMeta(h)}};
  return jsonRpcResult(200, id, result);
}

void callTool(const McpHandler& h, McpOutcome& out, const Json& id, const Json& params, StateTree& tree,
              const remote::EditSink& sink, std::int64_t nowNs) {
  const std::string name = params.contains("name") && params["name"].is_string() ? std::string(params["name"]) : "";
  const Tool* tool = nullptr;
  for (const Tool& t : kTools)
    if (name == t.name) tool = &t;
  if (!tool || (name == "look" && !h.lookEnabled)) {
    out.response = jsonRpcError(200, id, -32602, "Unknown tool: " + name);
    return;
  }
  Json args = Json::object();
  if (const auto it = params.find("arguments"); it != params.end() && !it->is_null()) {
    if (!it->is_object()) {
      out.response = jsonRpcError(200, id, -32602, "arguments must be an object");
      return;
    }
    args = *it;
  }
  auto reply = [&](const remote::RemoteAnswer& a) { out.response = textResult(h, id, name, a); };
  if (tool->mutates && h.writesAllowed == 0) return reply({false, kReadOnlyRefusal});

  constexpr auto verbatim = remote::TextForm::Verbatim;
  const auto path = stringArg(args, "path");
  if (name == "describe") {
    std::int64_t depth = 1;
    if (const auto it = args.find("depth"); it != args.end()) {
      const bool integral = it->is_number_integer() ||
                            (it->is_number_float() && std::isfinite(it->get<double>()) &&
                             std::trunc(it->get<double>()) == it->get<double>());
      if (!integral) return reply(usage(name, "depth is an integer 0..16"));
      depth = it->is_number_unsigned()  ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 16))
              : it->is_number_integer() ? it->get<std::int64_t>()
                                        : static_cast<std::int64_t>(std::clamp(it->get<double>(), -1.0, 17.0));
      depth = std::clamp<std::int64_t>(depth, 0, 16);
    }
    if (!path) return reply(usage(name, "path is required"));
    return reply(remote::describe(tree, *path, static_cast<int>(depth)));
  }
  if (name == "get") {
    bool verbose = false;
    if (const auto it = args.find("verbose"); it != args.end()) {
      if (!it->is_boolean()) return reply(usage(name, "verbose is a boolean"));
      verbose = it->get<bool>();
    }
    if (!path) return reply(usage(name, "path is required"));
    return reply(remote::get(tree, *path, verbose, verbatim));
  }
  if (name == "dump") {
    if (!path) return reply(usage(name, "path is required"));
    return reply(remote::dump(tree, *path));
  }
  if (name == "set") {
    const auto value = args.contains("value") ? argText(args["value"]) : std::nullopt;
    if (!path || !value) return reply(usage(name, "path and value (a string, number or boolean) are required"));
    return reply(remote::set(tree, *path, *value, verbatim, sink));
  }
  if (name == "fire") {
    std::vector<std::pair<std::string, std::string>> pairs;
    bool bad = false;
    if (const auto it = args.find("args"); it != args.end() && !it->is_null()) {
      if (!it->is_object()) bad = true;
      else
        for (const auto& [k, v] : it->items()) {
          const auto text = argText(v);
          if (!text) bad = true;
          else pairs.emplace_back(k, *text);
        }
    }
    if (!path) return reply(usage(name, "path is required"));
    if (bad) return reply(usage(name, "args is an object of name \xE2\x86\x92 string, number or boolean"));
    return reply(remote::fire(tree, *path, pairs, verbatim, sink));
  }
  if (name == "bind") {
    const auto target = stringArg(args, "target");
    const auto source = stringArg(args, "source");
    if (!target || !source) return reply(usage(name, "target and source are required"));
    return reply(remote::bind(tree, *target, *source, sink));
  }
  if (name == "unbind") {
    const auto target = stringArg(args, "target");
    if (!target) return reply(usage(name, "target is required"));
    return reply(remote::unbind(tree, *target, sink));
  }
  if (name == "look") {
    const auto target = stringArg(args, "target");
    if (!target) return reply(usage(name, "target is required (a monitor target, e.g. output:0)"));
    if (!parseMonitorTarget(*target))
      return reply({false, "unknown monitor target " + *target +
                               " (output:<o>, deck:<d>, preview:<d>, activeDeck, selection, workbench)"});
    out.look = PendingLook{compact(id), *target};
    return;
  }
  // await
  const auto op = stringArg(args, "op");
  if (!path || !op) return reply(usage(name, "path and op are required"));
  remote::AwaitRequest req;
  req.path = *path;
  if (const auto it = args.find("timeout"); it != args.end()) {
    if (!it->is_number()) return reply(usage(name, "timeout is a number of seconds"));
    req.timeout = it->get<float>();
  }
  if (*op == "ver") {
    if (const auto it = args.find("version"); it != args.end()) {
      if (!(it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0)))
        return reply(usage(name, "version is a non-negative integer"));
      std::string failure;
      const auto c = comparisonOf(args, failure);
      if (!c) return reply(usage(name, failure));
      req.kind = remote::AwaitKind::NodeVersion;
      req.comparison = *c;
      req.version = it->get<std::uint64_t>();
    } else {
      if (args.contains("compare")) return reply(usage(name, "compare needs version"));
      req.kind = remote::AwaitKind::EngineVersion;
    }
  } else {
    const auto c = remote::parseComparison(*op);
    const auto operand = args.contains("value") ? argText(args["value"]) : std::nullopt;
    if (!c) return reply(usage(name, "op is eq, ne, ge, le, gt, lt or ver"));
    if (!operand) return reply(usage(name, "value is required for eq\xE2\x80\xA6lt"));
    req.kind = remote::AwaitKind::Value;
    req.comparison = *c;
    req.operand = *operand;
  }
  remote::AwaitTrap trap;
  std::string reason;
  if (!remote::prepareAwait(tree, req, verbatim, nowNs, h.engineVersionSource, trap, reason))
    return reply({false, reason});
  if (auto now = remote::evaluate(trap, tree)) return reply({true, *now});
  out.await = PendingAwait{compact(id), std::move(trap)};
}

}  // namespace ovrak::mcp
