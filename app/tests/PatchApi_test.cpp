// The patch API against a booted application over real loopback sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "FreePort.h"
#include "AppFixture.h"
#include "ovrak/StateTree.h"

namespace ovrak::test {
namespace {

class LineClient : public LoopbackClient {
 public:
  using LoopbackClient::LoopbackClient;
  // A complete line received so far, without waiting.
  std::optional<std::string> poll() {
    drain();
    const std::size_t nl = in.find('\n');
    if (nl == std::string::npos) return std::nullopt;
    std::string line = in.substr(0, nl);
    in.erase(0, nl + 1);
    return line;
  }
};

class PatchApiTest : public AppFixture {
 protected:
  Application& start() {
    ApplicationOptions o;
    port = freeLoopbackPort();
    o.apiPort = port;
    Application& a = booted(o);
    StateTree& t = a.tree();
    t.ensureProp(paths::parse("ptest/f"), PropType::Float).fval = 0.25f;
    t.ensureProp(paths::parse("ptest/i"), PropType::Int).maxValue = 10.f;
    t.ensureProp(paths::parse("ptest/b"), PropType::Bool);
    Property& o2 = t.ensureProp(paths::parse("ptest/o"), PropType::Option);
    o2.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"red", "Green"});
    t.ensureProp(paths::parse("ptest/t"), PropType::Text);
    t.ensureProp(paths::parse("ptest/sig"), PropType::Float).signal = true;
    t.ensureProp(paths::parse("ptest/ro"), PropType::Float).readout = true;
    t.ensureProp(paths::parse("ptest/cmd/go"), PropType::Trigger);
    t.ensureProp(paths::parse("ptest/cmd/x"), PropType::Float);
    t.ensureProp(paths::parse("ptest/cmd/y"), PropType::Text);
    step();
    return a;
  }

  // Steps the application until the client has an answer line (bounded).
  std::optional<std::string> await(LineClient& c, int steps = 200) {
    for (int i = 0; i < steps; ++i) {
      step();
      if (auto line = c.poll()) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  }
  std::string ask(LineClient& c, const std::string& line) {
    c.send(line + "\n");
    return await(c).value_or("<no answer>");
  }

  int port = 0;
  // Steps until the server holds no connection (bounded); `c` reads meanwhile.
  bool closedByServer(LineClient& c) {
    for (int i = 0; i < 200; ++i) {
      step();
      c.drain();
      if (app->api.connectionCount() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

struct Exchange {
  const char* request;
  const char* answer;
};

TEST_F(PatchApiTest, EachVerbAnswersItsLine) {
  Application& a = start();
  ASSERT_TRUE(a.serverOpen(0));
  LineClient c(port);
  ASSERT_TRUE(c.connected());
  const Exchange table[] = {
      {"get ptest/f", "0.25"},
      {"describe ptest/f", R"({"t":"float","v":0.25})"},
      {"describe ptest/cmd 0", R"({"t":"node","ver":)"},  // prefix: the version moves
      {"describe . 0", R"({"t":"node","ver":)"},
      {"set ptest/f 0.5", "ok"},
      {"get ptest/f", "0.5"},
      {"set ptest/i 2.5", "ok"},
      {"get ptest/i", "3"},
      {"set ptest/b yes", "ok"},
      {"get ptest/b", "true"},
      {"set ptest/b TRUE", "err bad value"},
      {"set ptest/o green", "ok"},
      {"get ptest/o", "Green"},
      {"set ptest/o blue", "err bad option"},
      {"set ptest/t two words\\nline", "ok"},
      {"get ptest/t", "two words\\nline"},
      {"set ptest/t \"\"", "ok"},
      {"get ptest/t", ""},
      {"fire ptest/cmd/go x=3 y=two words z=1", "ok"},
      {"get ptest/cmd/x", "3"},
      {"get ptest/cmd/y", "two words z=1"},
      {"dump ptest/cmd", R"({"go":1,"x":3,"y":"two words z=1"})"},
      {"bind ptest/f ptest/sig", "ok"},
      {"describe ptest/f", R"({"t":"float","v":0.5,"binds":{)"},
      {"unbind ptest/f", "ok"},
      {"describe ptest/f", R"({"t":"float","v":0.5})"},
      {"bind ptest/t ptest/sig", "err not bindable"},
      {"bind ptest/f ptest/i", "err source is not a signal"},
      {"bind ptest/f nowhere", "err unknown source"},
      {"await ptest/i ge 3", "3"},
      {"get ptest", "err not a property (use dump or describe)"},
  };
  for (const Exchange& e : table) {
    const std::string got = ask(c, e.request);
    const std::string want = e.answer;
    if (want.ends_with(":") || want.ends_with("{"))
      EXPECT_TRUE(got.starts_with(want)) << e.request << " -> " << got;
    else
      EXPECT_EQ(got, want) << e.request;
  }
  // get -v answers the version of the node that holds the property.
  const StateNode* node = a.tree().findNode(paths::parse("ptest"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(ask(c, "get ptest/f -v"), "0.5@" + std::to_string(node->version));
}

TEST_F(PatchApiTest, MalformedLinesAreRefusedAndTheConnectionStaysUsable) {
  start();
  LineClient c(port);
  ASSERT_TRUE(c.connected());
  const Exchange table[] = {
      {"get", "err usage: get <path> [-v]"},
      {"GET ptest/f", "err unknown verb"},
      {"get -v", "err unknown path"},
      {"get ptest/nothing", "err unknown path"},
      {"get ptest/f/", "err unknown path"},
      {"set ptest/f", "err usage: set <path> <value>"},
      {"set ptest/f 5 ", "err bad value"},
      {"set nowhere 5", "err unknown path"},
      {"set ptest/cmd/go 1", "err use fire"},
      {"set ptest/ro 1", "err readout: Ovrak writes this, a client may only read it"},
      {"fire", "err usage: fire <path> [name=value \xE2\x80\xA6]"},
      {"fire ptest/f", "err not a trigger"},
      {"fire ptest/cmd/go foo=1", "err unknown argument foo"},
      {"fire ptest/cmd/go x=abc", "err bad value for x"},
      {"bind ptest/f", "err usage: bind <target> <source-path>"},
      {"unbind", "err usage: unbind <target>"},
      {"dump", "err usage: dump <path>"},
      {"describe", "err usage: describe <path> [depth]"},
      {"await ptest/f", "err usage: await <path> <eq|ne|ge|le|gt|lt (or ==,!=,>=,<=,>,<) | ver [op V]> [value] [timeout]"},
      {"await ptest/f eq", "err bad predicate"},
      {"await ptest/f is 1", "err bad predicate"},
      {"await ptest/f ver ge x", "err bad version"},
      {"await ptest/f eq 1 nan", "err bad value"},
      {"await nowhere eq 1", "err unknown path"},
  };
  for (const Exchange& e : table) EXPECT_EQ(ask(c, e.request), e.answer) << e.request;
  // An empty line and a line of spaces get no answer; a CR LF line is read without the CR.
  c.send("\n   \nget ptest/f\r\n");
  EXPECT_EQ(await(c).value_or("<no answer>"), "0.25");
  EXPECT_FLOAT_EQ(readFloat(app->tree(), paths::parse("ptest/f"), -1.f), 0.25f);
}

TEST_F(PatchApiTest, ReadOnlyAccessRefusesEveryChange) {
  Application& a = start();
  a.tree().setFloat(paths::parse("settings/remoteAccess"), 0.f);
  step();
  LineClient c(port);
  ASSERT_TRUE(c.connected());
  const std::string refusal = std::string("err ") + kReadOnlyRefusal;
  for (const char* line : {"set ptest/f 1", "fire ptest/cmd/go x=1", "bind ptest/f ptest/sig", "unbind ptest/f"})
    EXPECT_EQ(ask(c, line), refusal) << line;
  EXPECT_EQ(ask(c, "get ptest/f"), "0.25");
  EXPECT_EQ(ask(c, "await ptest/f le 1"), "0.25");
  EXPECT_FLOAT_EQ(readFloat(a.tree(), paths::parse("ptest/f"), -1.f), 0.25f);
  EXPECT_FLOAT_EQ(readFloat(a.tree(), paths::parse("ptest/cmd/x"), -1.f), 0.f);
}

TEST_F(PatchApiTest, AwaitAnswersWhenTheValueChangesAndHoldsItsConnection) {
  start();
  LineClient waiter(port);
  LineClient setter(port);
  ASSERT_TRUE(waiter.connected());
  ASSERT_TRUE(setter.connected());
  // The await holds the connection: the get behind it waits for the await's answer.
  waiter.send("await ptest/f eq 0.75 30\nget ptest/i\n");
  for (int i = 0; i < 5; ++i) step();
  EXPECT_FALSE(waiter.poll().has_value());
  EXPECT_EQ(ask(setter, "set ptest/f 0.75"), "ok");  // the other client is served meanwhile
  EXPECT_EQ(await(waiter).value_or("<no answer>"), "0.75");
  EXPECT_EQ(await(waiter).value_or("<no answer>"), "0");
  // A condition that never holds ends with its timeout text.
  EXPECT_EQ(ask(waiter, "await ptest/f eq 9 0"), "timeout 0.75");

  // A node version await: the version "get -v" gave holds at once; one above
  // it holds after the next change at or below the node.
  const std::string got = ask(waiter, "get ptest/f -v");
  const std::string version = got.substr(got.find('@') + 1);
  EXPECT_EQ(ask(waiter, "await ptest ver ge " + version), version);
  waiter.send("await ptest ver gt " + version + " 30\n");
  for (int i = 0; i < 5; ++i) step();
  EXPECT_FALSE(waiter.poll().has_value());
  EXPECT_EQ(ask(setter, "set ptest/i 4"), "ok");
  const std::string later = await(waiter).value_or("0");
  EXPECT_GT(std::stoull(later), std::stoull(version));
}

TEST_F(PatchApiTest, ClientThatStopsSendingStillGetsItsAnswers) {
  start();
  LineClient c(port);
  ASSERT_TRUE(c.connected());
  c.send("get ptest/f\nget ptest/i\n");
  c.shutdownSending();
  EXPECT_EQ(await(c).value_or("<no answer>"), "0.25");
  EXPECT_EQ(await(c).value_or("<no answer>"), "0");
}

TEST_F(PatchApiTest, OverlongLineIsRefusedAndClosed) {
  start();
  LineClient c(port);
  ASSERT_TRUE(c.connected());
  c.send(std::string(70000, 'a'));
  EXPECT_EQ(await(c).value_or("<no answer>"), "err line too long");
}


TEST_F(PatchApiTest, AWebPageSpeakingHttpIsShutOutWithNothingRun) {
  Application& a = start();
  // What a page's fetch(url, {method: "POST", mode: "no-cors", body}) sends.
  const std::string body = "set ptest/b true\nset settings/showDebugMenu true\n";
  const std::string browser = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUser-Agent: Mozilla/5.0\r\nOrigin: http://example.com\r\n"
                              "Content-Type: text/plain;charset=UTF-8\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  // First lines that give a connection away as HTTP; each one is refused alone.
  const std::string firstLines[] = {browser,
                                    "GET / HTTP/1.1\r\nset ptest/b true\n",
                                    "OPTIONS * HTTP/1.1\nset ptest/b true\n",
                                    "PUT /x?y=1 HTTP/1.0\nset ptest/b true\n",
                                    "Host: 127.0.0.1\nset ptest/b true\n",
                                    "origin: null\nset ptest/b true\n",
                                    "User-Agent: curl\nset ptest/b true\n"};
  for (const std::string& request : firstLines) {
    testing::internal::CaptureStderr();
    LineClient c(port);
    ASSERT_TRUE(c.connected());
    c.send(request);
    const bool closed = closedByServer(c);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closed) << request;
    EXPECT_EQ(c.in, "") << request;
    const std::string line = "ovrak: api refused a connection speaking HTTP\n";
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "one line per connection: " << log;
  }
  EXPECT_FLOAT_EQ(readFloat(a.tree(), paths::parse("ptest/b"), -1.f), 0.f);
  EXPECT_FLOAT_EQ(readFloat(a.tree(), paths::parse("settings/showDebugMenu"), -1.f), 0.f);
  // Lines that only resemble HTTP are requests like any other.
  LineClient c(port);
  EXPECT_EQ(ask(c, "GET ptest/f"), "err unknown verb");
  EXPECT_EQ(ask(c, "get ptest/f"), "0.25");
  EXPECT_EQ(ask(c, "Host: x"), "err unknown verb");  // only a first line gives a client away
}

TEST_F(PatchApiTest, TextThatIsNotUtf8IsRefused) {
  Application& a = start();
  LineClient c(port);
  ASSERT_TRUE(c.connected());
  const Exchange table[] = {
      {"set ptest/t \xFF\xFE\xC3", "err bad value"},
      {"set ptest/t ab\xC3", "err bad value"},            // cut inside a sequence
      {"set ptest/t \xC0\xAF", "err bad value"},          // overlong
      {"set ptest/t \xED\xA0\x80", "err bad value"},      // a surrogate
      {"set ptest/t \xF4\x90\x80\x80", "err bad value"},  // above U+10FFFF
      {"fire ptest/cmd/go y=\xFF", "err bad value for y"},
      {"get ptest/t", ""},
      {"set ptest/t h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x9B", "ok"},
      {"get ptest/t", "h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x9B"},
  };
  for (const Exchange& e : table) EXPECT_EQ(ask(c, e.request), e.answer) << e.request;
  EXPECT_FLOAT_EQ(readFloat(a.tree(), paths::parse("ptest/cmd/go"), -1.f), 0.f);  // never fired
}

TEST_F(PatchApiTest, NumbersOutsideFloatRangeAreRefused) {
  Application& a = start();
  LineClient c(port);
  ASSERT_TRUE(c.connected());
  const Exchange table[] = {
      {"set ptest/f 1e40", "err bad value"},      {"set ptest/f -1e40", "err bad value"},
      {"set ptest/i 1e39", "err bad value"},      {"set ptest/b 1e40", "err bad value"},
      {"set ptest/o 1e40", "err bad option"},     {"fire ptest/cmd/go x=1e40", "err bad value for x"},
      {"await ptest/f eq 1e40", "err bad value"}, {"get ptest/f", "0.25"},
      {"set ptest/f 3e38", "ok"},                 {"set ptest/f 1e-50", "ok"},
      {"get ptest/f", "0"},
  };
  for (const Exchange& e : table) EXPECT_EQ(ask(c, e.request), e.answer) << e.request;
  EXPECT_FLOAT_EQ(readFloat(a.tree(), paths::parse("ptest/cmd/x"), -1.f), 0.f);
}

TEST_F(PatchApiTest, InputQueuedBehindAHeldAwaitIsBounded) {
  start();
  LineClient c(port);
  ASSERT_TRUE(c.connected());
  c.send("await ptest/f eq 9 60\n");
  for (int i = 0; i < 3; ++i) step();
  // Empty lines in pieces small enough for one read, well past 1 MiB in all.
  const std::string piece(32768, '\n');
  std::optional<std::string> answer;
  for (int i = 0; i < 48 && !answer; ++i) {
    c.send(piece);
    step();
    answer = c.poll();
  }
  if (!answer) answer = await(c, 20);
  EXPECT_EQ(answer.value_or("<no answer>"), "err line too long");
  EXPECT_TRUE(closedByServer(c));

  // Without an await the same stream is taken as it comes.
  LineClient d(port);
  for (int i = 0; i < 48; ++i) {
    d.send(piece);
    step();
  }
  EXPECT_EQ(ask(d, "get ptest/f"), "0.25");
}

TEST_F(PatchApiTest, OpeningSaysWhereItListensOrWhyItCannot) {
  testing::internal::CaptureStdout();
  Application& a = start();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ovrak: api listening on " + std::to_string(port) + "\n"), std::string::npos) << out;

  // A port in use: the bind's reason, on the error stream and in the status.
  const int taken = a.api.port();
  a.api.close();
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(taken));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(a.api.open(taken));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string reason = "bind " + std::to_string(taken) + " failed: ";
  EXPECT_TRUE(a.api.lastError().starts_with(reason)) << a.api.lastError();
  EXPECT_NE(err.find("ovrak: api " + reason), std::string::npos) << err;
  ::close(blocker);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(a.api.open(70000));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ovrak: api port 70000 out of range\n"), std::string::npos);
  EXPECT_EQ(a.api.lastError(), "port 70000 out of range");
}

// The listener's backlog as the system reports it (ss shows it as Send-Q).
TEST_F(PatchApiTest, ListensWithABacklogOfEight) {
  start();
  const std::string command = "ss -Hltn 'sport = :" + std::to_string(port) + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[512] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
  ::pclose(pipe);
  if (n == 0) GTEST_SKIP() << "ss is not available";
  unsigned recvQ = 0, sendQ = 0;
  char state[32] = {};
  ASSERT_EQ(std::sscanf(buf, "%31s %u %u", state, &recvQ, &sendQ), 3) << buf;
  EXPECT_EQ(sendQ, 8u) << buf;
}


}  // namespace
}  // namespace ovrak::test
