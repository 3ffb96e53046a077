// The look tool against a booted application with a look slot wired: a real
// HTTP client over loopback, and the test plays the engine by answering the
// slot between ticks. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stb_image.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "McpClient.h"
#include "AppFixture.h"
#include "ovrak/remote/McpHandler.h"
#include "ovrak/LookSlot.h"

namespace ovrak::test {
namespace {

using Json = nlohmann::json;


std::string look(int id, const std::string& target) {
  return rpc(id, "tools/call", {{"name", "look"}, {"arguments", {{"target", target}}}});
}

// A small picture whose every pixel differs: RGBA, alpha 255.
LookCaptureResult knownPicture(int w, int h) {
  LookCaptureResult r;
  r.code = LookCaptureResult::kPicture;
  r.width = w;
  r.height = h;
  r.sourceWidth = w * 2;
  r.sourceHeight = h * 2;
  r.pixels = std::make_shared<std::vector<std::uint8_t>>();
  for (int i = 0; i < w * h; ++i)
    r.pixels->insert(r.pixels->end(), {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11),
                                       static_cast<std::uint8_t>(i * 5 + 3), 255});
  return r;
}

class McpLookTest : public AppFixture {
 protected:
  void start() {
    lookRequests = &slot;
    ApplicationOptions o;
    port = freeLoopbackPort();
    o.mcpPort = port;
    booted(o);
    step();
  }
  // Ticks until the client has an answer; `engine` runs between ticks.
  std::optional<Json> await(HttpClient& c, const std::function<void()>& engine = {}, double seconds = 5.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      step();
      if (engine) engine();
      if (auto a = c.poll()) return a->json();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  }
  // Plays the engine: answers the waiting request with `result` once.
  std::function<void()> engineAnswers(LookCaptureResult result, std::vector<mcp::LookRequest>* seen = nullptr) {
    return [this, result, seen]() mutable {
      if (const auto r = slot.take()) {
        if (seen) seen->push_back(*r);
        slot.answer(r->id, result);
      }
    };
  }
  static std::string errorText(const Json& j) {
    EXPECT_TRUE(j["result"]["isError"].get<bool>()) << j.dump();
    return j["result"]["content"][0]["text"];
  }

  mcp::LookSlot slot;
  int port = 0;
};

TEST_F(McpLookTest, APictureComesBackAsThePngOfItsPixels) {
  start();
  HttpClient c(port);
  c.send(rpc(1, "tools/list"));
  const auto list = await(c);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->at("result")["tools"].back()["name"], "look");

  const LookCaptureResult picture = knownPicture(5, 3);
  std::vector<mcp::LookRequest> seen;
  c.send(look(2, "deck:3"));
  const auto answer = await(c, engineAnswers(picture, &seen));
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].targetKind, 3);
  EXPECT_EQ(seen[0].targetIndex, 3);
  EXPECT_EQ(seen[0].maxEdge, 768);
  const Json& r = (*answer)["result"];
  EXPECT_EQ((*answer)["id"], 2);
  EXPECT_FALSE(r["isError"].get<bool>());
  ASSERT_EQ(r["content"].size(), 2u);
  EXPECT_EQ(r["content"][0]["type"], "image");
  EXPECT_EQ(r["content"][0]["mimeType"], "image/png");
  EXPECT_EQ(r["content"][1]["text"], "deck:3 \xE2\x80\x94 5\xC3\x97" "3 (of 10\xC3\x97" "6), image/png");

  const auto png = mcp::base64Decode(r["content"][0]["data"].get<std::string>());
  ASSERT_TRUE(png.has_value());
  int w = 0, h = 0, n = 0;
  stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png->data()),
                                           static_cast<int>(png->size()), &w, &h, &n, 4);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + w * h * 4), *picture.pixels);
  stbi_image_free(decoded);

  // The connection serves its next request after the picture went out.
  c.send(look(3, "selection"));
  const auto second = await(c, engineAnswers(picture));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)["id"], 3);
  EXPECT_FALSE((*second)["result"]["isError"].get<bool>());
}

TEST_F(McpLookTest, EngineFailuresAndSilenceGiveTheirReasons) {
  start();
  HttpClient c(port);
  LookCaptureResult nothing;
  nothing.code = LookCaptureResult::kUnavailable;
  c.send(look(1, "output:7"));
  auto a = await(c, engineAnswers(nothing));
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(errorText(*a),
            "err nothing to show: output:7 resolves to nothing right now (a dead output or deck, a closed preview, "
            "no live active deck, no shader open)");

  LookCaptureResult failed;
  failed.code = LookCaptureResult::kFailed;
  c.send(look(2, "preview:1"));
  a = await(c, engineAnswers(failed));
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(errorText(*a), "err no frame: preview:1 drew no picture in time (an empty layer or deck draws none)");

  // A picture code without pixels is no picture either.
  LookCaptureResult empty;
  empty.code = LookCaptureResult::kPicture;
  c.send(look(3, "workbench"));
  a = await(c, engineAnswers(empty));
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(errorText(*a), "err no frame: workbench drew no picture in time (an empty layer or deck draws none)");

  // An engine that never answers: the request is cancelled and a late answer dropped.
  c.send(look(4, "output:0"));
  std::uint64_t askedId = 0;
  a = await(c, [&] {
    if (const auto r = slot.take()) askedId = r->id;
  });
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(errorText(*a), "err no frame: the engine did not answer within 2 s");
  ASSERT_NE(askedId, 0u);
  EXPECT_FALSE(slot.stillWanted(askedId));
  slot.answer(askedId, knownPicture(2, 2));
  EXPECT_EQ(slot.state, mcp::LookSlot::kIdle);

  // The next look is asked and answered as usual.
  c.send(look(5, "activeDeck"));
  a = await(c, engineAnswers(knownPicture(2, 2)));
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ((*a)["id"], 5);
  EXPECT_FALSE((*a)["result"]["isError"].get<bool>());
}

TEST_F(McpLookTest, AClientThatLeavesCancelsItsRequestAndTheNextLookGoesOut) {
  start();
  std::uint64_t firstId = 0;
  {
    HttpClient gone(port);
    gone.send(look(1, "output:0"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (firstId == 0 && std::chrono::steady_clock::now() < until) {
      step();
      if (const auto r = slot.take()) firstId = r->id;
    }
  }
  ASSERT_NE(firstId, 0u);
  HttpClient c(port);
  c.send(look(2, "deck:0"));
  std::vector<mcp::LookRequest> seen;
  const auto a = await(c, engineAnswers(knownPicture(3, 3), &seen));
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE((*a)["result"]["isError"].get<bool>());
  EXPECT_FALSE(slot.stillWanted(firstId));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().targetKind, 3);
}

TEST_F(McpLookTest, LooksOfTwoClientsGoToTheEngineOneAtATime) {
  start();
  HttpClient a(port);
  HttpClient b(port);
  a.send(look(1, "output:1"));
  b.send(look(2, "deck:2"));
  // The engine holds its answer for a few ticks: only the first target is asked meanwhile.
  std::vector<int> asked;
  for (int i = 0; i < 20; ++i) {
    step();
    if (const auto r = slot.take()) asked.push_back(r->targetKind * 10 + r->targetIndex);
  }
  ASSERT_FALSE(asked.empty());
  for (const int t : asked) EXPECT_EQ(t, 21);
  std::vector<mcp::LookRequest> seen;
  const auto first = await(a, engineAnswers(knownPicture(2, 2), &seen));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)["id"], 1);
  const auto second = await(b, engineAnswers(knownPicture(2, 2), &seen));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)["id"], 2);
  EXPECT_FALSE((*second)["result"]["isError"].get<bool>());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].targetKind, 3);
  EXPECT_EQ(seen[1].targetIndex, 2);
}

TEST_F(McpLookTest, TargetsThatAreNoMonitorTargetAreRefusedAtOnce) {
  start();
  HttpClient c(port);
  const std::pair<Json, std::string> table[] = {
      {Json::object(), "err usage: look: target is required (a monitor target, e.g. output:0)"},
      {{{"target", 3}}, "err usage: look: target is required (a monitor target, e.g. output:0)"},
      {{{"target", "output:8"}},
       "err unknown monitor target output:8 (output:<o>, deck:<d>, preview:<d>, activeDeck, selection, workbench)"},
      {{{"target", "Selection"}},
       "err unknown monitor target Selection (output:<o>, deck:<d>, preview:<d>, activeDeck, selection, workbench)"}};
  int id = 0;
  for (const auto& [args, text] : table) {
    c.send(rpc(++id, "tools/call", {{"name", "look"}, {"arguments", args}}));
    const auto a = await(c);
    ASSERT_TRUE(a.has_value()) << args.dump();
    EXPECT_EQ(errorText(*a), text) << args.dump();
  }
  EXPECT_EQ(slot.state, mcp::LookSlot::kIdle);
}

TEST(McpLookParts, MonitorTargetsParse) {
  const struct {
    const char* text;
    int kind;  // -1: no target
    int index;
  } table[] = {{"output:7", 2, 7},  {"deck:0", 3, 0},   {"preview:3", 4, 3},     {"selection", 0, 0},
               {"activeDeck", 1, 0}, {"workbench", 5, 0}, {"output:8", -1, 0},    {"output:", -1, 0},
               {"output:-1", -1, 0}, {"output:1x", -1, 0}, {"Selection", -1, 0},   {"deck 0", -1, 0},
               {"output:99999999999", -1, 0}, {"output:007", 2, 7}};
  for (const auto& c : table) {
    const auto t = parseMonitorTarget(c.text);
    EXPECT_EQ(t.has_value(), c.kind >= 0) << c.text;
    if (t && c.kind >= 0) {
      EXPECT_EQ(t->kind, c.kind) << c.text;
      EXPECT_EQ(t->index, c.index) << c.text;
    }
  }
}

TEST(McpLookParts, Base64FollowsTheStandardAlphabet) {
  const std::pair<const char*, const char*> table[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& [in, out] : table) EXPECT_EQ(mcp::base64Encode(in), out) << in;
}

TEST(McpLookParts, EncodingFitsTheBoundOrIsRefused) {
  // Noise compresses badly, so its PNG is larger than a JPEG.
  LookCaptureResult p = knownPicture(64, 48);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < p.pixels->size(); ++i) {
    x = x * 1103515245u + 12345u;
    (*p.pixels)[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(x >> 16);
  }
  const mcp::EncodedPicture png = mcp::encodePicture(64, 48, p.pixels->data(), 1u << 20);
  ASSERT_EQ(png.mimeType, "image/png");
  // A bound of exactly the PNG's Base64 length still takes the PNG.
  EXPECT_EQ(mcp::encodePicture(64, 48, p.pixels->data(), png.data.size()).mimeType, "image/png");

  const mcp::EncodedPicture jpeg = mcp::encodePicture(64, 48, p.pixels->data(), png.data.size() - 1);
  EXPECT_EQ(jpeg.mimeType, "image/jpeg");
  EXPECT_EQ(jpeg.quality, 90);
  EXPECT_LE(jpeg.data.size(), png.data.size() - 1);

  const mcp::LookAnswer refused = mcp::makeLookAnswer(p, 100);
  EXPECT_EQ(refused.ok, 0);
  EXPECT_EQ(refused.reason, "refused: no encoding of the 64x48 picture fits this server's 100-byte image bound");
  EXPECT_TRUE(refused.data.empty());

  const mcp::LookAnswer ok = mcp::makeLookAnswer(p, 1u << 20);
  EXPECT_EQ(ok.ok, 1);
  EXPECT_EQ(ok.width, 64);
  EXPECT_EQ(ok.sourceWidth, 128);
  EXPECT_EQ(mcp::encodePicture(0, 4, p.pixels->data(), 1u << 20).data, "");
}

}  // namespace
}  // namespace ovrak::test
