// A WLED controller's answer to GET /json/cfg, any text: the diff and the
// body a push would post never throw, and the body always carries the
// outputs list.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "ovrak/led/Push.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json config = nlohmann::json::parse(data, data + size, nullptr, false);
  led_ent::PushPlan plan;
  plan.kind = "wled";
  for (int i = 0; i < 3; ++i) {
    led_ent::PortPlan q;
    q.port = i;
    q.pixels = i == 1 ? 0 : 10 * (i + 1);
    q.order = i == 0 ? "GRB" : "";
    q.universe = i;
    plan.ports.push_back(q);
  }
  std::vector<std::string> notes;
  led_ent::WledAdapter{}.diff(plan, config, notes);
  const nlohmann::json body = led_ent::buildWledConfig(plan, config);
  if (!body["hw"]["led"]["ins"].is_array()) __builtin_trap();
  (void)body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
