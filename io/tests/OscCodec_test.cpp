#include "ovrak/protocols/OscCodec.h"

#include <gtest/gtest.h>
#include <lo/lo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ovrak::protocols {
namespace {

using OscBytes = std::vector<std::uint8_t>;

OscBytes oscSerialised(lo_message m, const char* path) {
  std::size_t size = 0;
  void* data = lo_message_serialise(m, path, nullptr, &size);
  OscBytes bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  std::free(data);
  return bytes;
}

OscBytes oscBundleBytes(lo_bundle b) {
  std::size_t size = 0;
  void* data = lo_bundle_serialise(b, nullptr, &size);
  OscBytes bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  std::free(data);
  return bytes;
}

std::vector<OscMessage> oscDecode(const OscBytes& bytes) {
  std::vector<OscMessage> out;
  parseOscPacket(bytes.data(), static_cast<int>(bytes.size()), "127.0.0.1", 2.5, out);
  return out;
}

// A hand-built message: address, type tags (with ","), then raw argument bytes.
OscBytes oscRaw(const std::string& address, const std::string& tags, const OscBytes& args = {}) {
  OscBytes b(address.begin(), address.end());
  b.resize((b.size() + 4) & ~std::size_t{3}, 0);
  b.insert(b.end(), tags.begin(), tags.end());
  b.resize((b.size() + 4) & ~std::size_t{3}, 0);
  b.insert(b.end(), args.begin(), args.end());
  return b;
}

OscBytes oscBe32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

OscBytes oscBundleOf(const std::vector<OscBytes>& elements) {
  OscBytes b{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (const OscBytes& e : elements) {
    const OscBytes size = oscBe32(static_cast<std::uint32_t>(e.size()));
    b.insert(b.end(), size.begin(), size.end());
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

// Every argument type liblo writes, decoded by us and by liblo itself.
TEST(OscCodec, DecodesWhatLibloWritesAsLibloReadsIt) {
  lo_message m = lo_message_new();
  const std::uint8_t blobData[5] = {1, 2, 3, 4, 5};
  lo_blob blob = lo_blob_new(5, blobData);
  std::uint8_t midi[4] = {0, 0x90, 60, 100};
  lo_message_add_int32(m, -3);
  lo_message_add_float(m, 0.25f);
  lo_message_add_string(m, "");
  lo_message_add_string(m, "hello");
  lo_message_add_blob(m, blob);
  lo_message_add_double(m, 1.5);
  lo_message_add_int64(m, 1LL << 40);
  lo_message_add_true(m);
  lo_message_add_false(m);
  lo_message_add_nil(m);
  lo_message_add_infinitum(m);
  lo_message_add_char(m, 'A');
  lo_message_add_midi(m, midi);
  lo_message_add_symbol(m, "sym");
  lo_message_add_timetag(m, lo_timetag{1, 2});
  lo_message_add_float(m, -7.f);
  const OscBytes bytes = oscSerialised(m, "/mix/fader");
  lo_message_free(m);
  lo_blob_free(blob);

  const auto out = oscDecode(bytes);
  ASSERT_EQ(out.size(), 1u);
  const OscMessage& msg = out[0];
  EXPECT_EQ(msg.address, "/mix/fader");
  EXPECT_EQ(msg.sender, "127.0.0.1");
  EXPECT_EQ(msg.time, 2.5);
  EXPECT_EQ(msg.text, "hello");

  int result = 0;
  lo_message back = lo_message_deserialise(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), &result);
  ASSERT_TRUE(back) << result;
  const char* types = lo_message_get_types(back);
  lo_arg** argv = lo_message_get_argv(back);
  const int argc = lo_message_get_argc(back);
  ASSERT_EQ(msg.values.size(), static_cast<std::size_t>(argc));
  for (int k = 0; k < argc; ++k) {
    float expected = 0.f;
    bool has = true;
    switch (types[k]) {
      case 'i': expected = static_cast<float>(argv[k]->i); break;
      case 'c': expected = static_cast<float>(argv[k]->c); break;
      case 'f': expected = argv[k]->f; break;
      case 'd': expected = static_cast<float>(argv[k]->d); break;
      case 'h': expected = static_cast<float>(argv[k]->h); break;
      case 'T':
      case 'I': expected = 1.f; break;
      case 'F': break;
      default: has = false; break;
    }
    EXPECT_EQ(msg.values[k], expected) << "argument " << k << " " << types[k];
    EXPECT_EQ(msg.hasValue[k] != 0, has) << "argument " << k << " " << types[k];
  }
  lo_message_free(back);
}

TEST(OscCodec, BundlesDeliverEveryElementInOrder) {
  lo_bundle outer = lo_bundle_new(LO_TT_IMMEDIATE);
  lo_message a = lo_message_new();
  lo_message_add_float(a, 0.1f);
  lo_message b = lo_message_new();
  lo_message_add_int32(b, 2);
  lo_bundle_add_message(outer, "/a", a);
  lo_bundle_add_message(outer, "/b", b);
  const auto out = oscDecode(oscBundleBytes(outer));
  lo_bundle_free_recursive(outer);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].address, "/a");
  EXPECT_EQ(out[1].address, "/b");
  EXPECT_EQ(out[1].values[0], 2.f);
  EXPECT_EQ(out[0].time, out[1].time);
  EXPECT_EQ(out[0].sender, out[1].sender);
}

TEST(OscCodec, NestingCountsEightLevelsBelowTheOutermostPacket) {
  // depth 0 outermost; a message at depth 8 is read, at depth 9 it is not.
  OscBytes shallow = oscRaw("/deep", ",f", oscBe32(0x3F800000));
  OscBytes deep = shallow;
  for (int level = 0; level < 8; ++level) shallow = oscBundleOf({shallow});
  for (int level = 0; level < 9; ++level) deep = oscBundleOf({deep});
  EXPECT_EQ(oscDecode(shallow).size(), 1u);
  EXPECT_EQ(oscDecode(deep).size(), 0u);
  EXPECT_EQ(oscDecode(oscBundleOf({oscRaw("/x", ",T"), deep, oscRaw("/y", ",F")})).size(), 2u);
}

TEST(OscCodec, MalformedBundlesKeepWhatCameBefore) {
  const OscBytes one = oscRaw("/one", ",i", oscBe32(1));
  const OscBytes two = oscRaw("/two", ",i", oscBe32(2));
  // A size of 0 ends the bundle.
  OscBytes zero = oscBundleOf({one});
  for (std::uint8_t b : oscBe32(0)) zero.push_back(b);
  zero.insert(zero.end(), two.begin(), two.end());
  auto out = oscDecode(zero);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].address, "/one");
  // A size beyond the datagram ends it too.
  OscBytes over = oscBundleOf({one, two});
  over[16 + 4 + one.size() + 3] = 200;
  EXPECT_EQ(oscDecode(over).size(), 1u);
  // A bundle head alone, or shorter than 20 bytes, yields nothing.
  EXPECT_TRUE(oscDecode(oscBundleOf({})).empty());
}

TEST(OscCodec, MessageEdgeCases) {
  auto floats = [](float a, float b) {
    OscBytes bytes;
    for (float f : {a, b}) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      const OscBytes w = oscBe32(bits);
      bytes.insert(bytes.end(), w.begin(), w.end());
    }
    return bytes;
  };
  {
    OscBytes args{'w', 'o', 'r', 'd', 0, 0, 0, 0};
    const OscBytes f = oscBe32(0x3E800000);  // 0.25
    args.insert(args.end(), f.begin(), f.end());
    const auto out = oscDecode(oscRaw("/a", ",sf", args));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].values, (std::vector<float>{0.f, 0.25f}));
    EXPECT_EQ(out[0].hasValue, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(out[0].text, "word");
  }
  {
    const auto out = oscDecode(oscRaw("/u", ",ffq", floats(1.f, 2.f)));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].values, (std::vector<float>{1.f, 2.f}));
  }
  EXPECT_TRUE(oscDecode(oscRaw("ping", ",f", floats(1.f, 2.f))).empty());
  EXPECT_TRUE(oscDecode(oscRaw("/notags", "")).empty());
  EXPECT_TRUE(oscDecode(OscBytes{'/', 'a', 0}).empty());
  struct Single {
    const char* tags;
    OscBytes args;
    float value;
    bool has;
  };
  const Single singles[] = {{",T", {}, 1.f, true},
                            {",N", {}, 0.f, false},
                            {",i", oscBe32(static_cast<std::uint32_t>(-3)), -3.f, true},
                            {",b", oscBe32(100), 0.f, false}};  // a blob longer than the message
  for (const Single& s : singles) {
    const auto out = oscDecode(oscRaw("/s", s.tags, s.args));
    ASSERT_EQ(out.size(), 1u) << s.tags;
    ASSERT_EQ(out[0].values.size(), 1u) << s.tags;
    EXPECT_EQ(out[0].values[0], s.value) << s.tags;
    EXPECT_EQ(out[0].hasValue[0] != 0, s.has) << s.tags;
  }
  // Short arguments stop extraction but keep the message and earlier slots.
  const auto cut = oscDecode(oscRaw("/c", ",fdf", floats(1.f, 2.f)));
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].values, (std::vector<float>{1.f}));
  const auto unterminated = oscDecode(oscRaw("/c", ",s", OscBytes{'a', 'b', 'c', 'd'}));
  ASSERT_EQ(unterminated.size(), 1u);
  EXPECT_TRUE(unterminated[0].values.empty());
}

TEST(OscCodec, WritesTheBytesLibloWrites) {
  std::uint8_t buffer[1024];
  const int n = writeOscFloat(buffer, sizeof buffer, "/x", 1.f);
  ASSERT_EQ(n, 12);
  const OscBytes expected{'/', 'x', 0, 0, ',', 'f', 0, 0, 0x3F, 0x80, 0, 0};
  EXPECT_EQ(OscBytes(buffer, buffer + n), expected);
  const char* addresses[] = {"/", "/ab", "/abc", "/abcd", "/compositor/decks/0/layers/0/opacity"};
  const float values[] = {0.f, -0.5f, 1e-20f, 12345.678f, std::nanf("")};
  for (const char* address : addresses) {
    for (float v : values) {
      lo_message m = lo_message_new();
      lo_message_add_float(m, v);
      const OscBytes theirs = oscSerialised(m, address);
      lo_message_free(m);
      const int written = writeOscFloat(buffer, sizeof buffer, address, v);
      EXPECT_EQ(OscBytes(buffer, buffer + std::max(written, 0)), theirs) << address << " " << v;
    }
  }
  // Every other tag the writer takes, against liblo.
  const std::uint8_t blobData[3] = {7, 8, 9};
  std::uint8_t midi[4] = {1, 2, 3, 4};
  OscArg args[7];
  args[0].i = -9;
  args[1].s = "text";
  args[2].bytes = blobData;
  args[3].d = 2.25;
  args[4].i = -(1LL << 50);
  args[5].bytes = midi;
  args[6].i = (5LL << 32) | 6;
  const int all = writeOscMessage(buffer, sizeof buffer, "/all", ",isbdhmtTFNI", args);
  lo_message m = lo_message_new();
  lo_blob blob = lo_blob_new(3, blobData);
  lo_message_add_int32(m, -9);
  lo_message_add_string(m, "text");
  lo_message_add_blob(m, blob);
  lo_message_add_double(m, 2.25);
  lo_message_add_int64(m, -(1LL << 50));
  lo_message_add_midi(m, midi);
  lo_message_add_timetag(m, lo_timetag{5, 6});
  lo_message_add_true(m);
  lo_message_add_false(m);
  lo_message_add_nil(m);
  lo_message_add_infinitum(m);
  EXPECT_EQ(OscBytes(buffer, buffer + std::max(all, 0)), oscSerialised(m, "/all"));
  lo_message_free(m);
  lo_blob_free(blob);
}

TEST(OscCodec, WriterErrors) {
  std::uint8_t buffer[16];
  struct Case {
    int capacity;
    const char* address;
    const char* tags;
    int result;
  };
  const Case cases[] = {
      {4, "/abcd", ",f", kOscAddressTooLong}, {5, "/abcd", ",f", kOscAddressTooLong},
      {8, "/abc", ",f", kOscTagsTooLong},     {8, "/a", nullptr, kOscTagsTooLong},
      {11, "/a", ",f", kOscArgumentTooLong},  {12, "/a", ",f", 12},
      {16, "/a", ",x", kOscUnknownTag},       {10, "/a", ",T", 8},
      {6, "/a", ",", kOscTagsTooLong},  // the tags' padding would pass the end
  };
  for (const Case& c : cases) {
    OscArg arg;
    arg.d = 0.5;
    EXPECT_EQ(writeOscMessage(buffer, c.capacity, c.address, c.tags, std::span<const OscArg>(&arg, 1)), c.result)
        << c.capacity << " " << c.address;
  }
}

TEST(OscCodec, Describe) {
  OscMessage m;
  m.address = "/fader/1";
  EXPECT_EQ(describeOscMessage(m), "/fader/1  (impulse)");
  m.values = {0.5f};
  m.hasValue = {1};
  EXPECT_EQ(describeOscMessage(m), "/fader/1  0.5");
  m.values = {0.5f, 0.f, 1234567.f, 1.f, 2.f};
  m.hasValue = {1, 0, 1, 1, 1};
  EXPECT_EQ(describeOscMessage(m), "/fader/1  0.5, -, 1.23e+06, 1, \xE2\x80\xA6");
}

TEST(OscPattern, Table) {
  struct Case {
    const char* pattern;
    const char* address;
    bool match;
  };
  const Case cases[] = {
      {"/a/b", "/a/b", true},          {"/a/b", "/a/bc", false},        {"/a/?", "/a/x", true},
      {"/a?b", "/a/b", false},         {"/a/*", "/a/", true},           {"/a/*", "/a/long", true},
      {"/a/*", "/a/b/c", false},       {"/*/c", "/ab/c", true},         {"/*", "/", true},
      {"/a*b*c", "/aXbYc", true},      {"/a*b", "/ab/b", false},        {"/[abc]", "/b", true},
      {"/[abc]", "/d", false},         {"/[a-c]", "/b", true},          {"/[c-a]", "/b", true},
      {"/[!a-c]", "/b", false},        {"/[!a-c]", "/d", true},         {"/[a-]", "/-", true},
      {"/[-a]", "/-", true},           {"/[!]", "/x", true},            {"/[a", "/[a", true},
      {"/x[", "/x[", true},            {"/[/]", "//", false},           {"/{foo,bar}", "/bar", true},
      {"/{foo,bar}/x", "/foo/x", true}, {"/{foo,bar}", "/baz", false},  {"/{,foo}", "/", false},
      {"/{fo,foo}o", "/foo", true},    {"/{a", "/{a", true},            {"/{a*,b}", "/a*", true},
      {"/{a*,b}", "/ab", false},       {"", "", true},                  {"/a", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(oscPatternMatch(c.pattern, c.address), c.match) << c.pattern << " " << c.address;
  EXPECT_TRUE(hasOscPatternChars("/a/{b}"));
  EXPECT_FALSE(hasOscPatternChars("/a/b_c"));
}

// The rules as written, without the memo: exponential, for short texts only.
bool oscNaiveMatch(std::string_view pat, std::string_view addr, int depth) {
  if (depth > 32) return false;
  std::size_t p = 0, a = 0;
  while (p < pat.size()) {
    const char c = pat[p];
    if (c == '?') {
      if (a >= addr.size() || addr[a] == '/') return false;
      ++p, ++a;
    } else if (c == '*') {
      for (std::size_t t = a;; ++t) {
        if (oscNaiveMatch(pat.substr(p + 1), addr.substr(t), depth + 1)) return true;
        if (t >= addr.size() || addr[t] == '/') return false;
      }
    } else if (c == '[' && p + 1 < pat.size() && pat.find(']', p + 1) != std::string_view::npos) {
      const std::size_t close = pat.find(']', p + 1);
      if (a >= addr.size() || addr[a] == '/') return false;
      std::size_t k = p + 1;
      const bool negate = k < close && pat[k] == '!';
      if (negate) ++k;
      bool member = false;
      for (; k < close; ++k) {
        if (k + 2 < close && pat[k + 1] == '-') {
          member |= addr[a] >= std::min(pat[k], pat[k + 2]) && addr[a] <= std::max(pat[k], pat[k + 2]);
          k += 2;
        } else {
          member |= pat[k] == addr[a];
        }
      }
      if (member == negate) return false;
      p = close + 1, ++a;
    } else if (c == '{' && pat.find('}', p + 1) != std::string_view::npos) {
      const std::size_t close = pat.find('}', p + 1);
      std::string_view body = pat.substr(p + 1, close - p - 1);
      for (;;) {
        const std::size_t comma = body.find(',');
        const std::string_view alt = body.substr(0, comma);
        if (!alt.empty() && addr.substr(a, alt.size()) == alt &&
            oscNaiveMatch(pat.substr(close + 1), addr.substr(a + alt.size()), depth + 1)) {
          return true;
        }
        if (comma == std::string_view::npos) return false;
        body = body.substr(comma + 1);
      }
    } else {
      if (a >= addr.size() || addr[a] != c) return false;
      ++p, ++a;
    }
  }
  return a == addr.size();
}

TEST(OscPattern, AgreesWithTheRulesOnRandomTexts) {
  std::mt19937 random(29);
  const std::string patternChars = "ab/*?[]{},-!";
  const std::string addressChars = "ab/-!,";
  int matches = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string pattern, address;
    for (int k = random() % 9; k > 0; --k) pattern += patternChars[random() % patternChars.size()];
    for (int k = random() % 9; k > 0; --k) address += addressChars[random() % addressChars.size()];
    const bool expected = oscNaiveMatch(pattern, address, 0);
    matches += expected;
    ASSERT_EQ(oscPatternMatch(pattern, address), expected) << pattern << " " << address;
  }
  EXPECT_GT(matches, 100);
}

TEST(OscPattern, DepthLimitAndAdversarialPatternsFinish) {
  // 32 stars nest 32 calls deep and match; 33 exceed the limit.
  std::string stars32 = "/", stars33 = "/";
  for (int k = 0; k < 32; ++k) stars32 += "*";
  for (int k = 0; k < 33; ++k) stars33 += "*";
  EXPECT_TRUE(oscPatternMatch(stars32, "/abc"));
  EXPECT_FALSE(oscPatternMatch(stars33, "/abc"));
  // Exponential without the memo: many stars against a long run that never ends in "b".
  std::string pattern = "/";
  for (int k = 0; k < 30; ++k) pattern += "*a";
  pattern += "b";
  const std::string address = "/" + std::string(4000, 'a');
  EXPECT_FALSE(oscPatternMatch(pattern, address));
  EXPECT_TRUE(oscPatternMatch(pattern, address + "b"));
}

TEST(OscCodec, DecodingOverEarlierMessagesGivesWhatAFreshDecodeGives) {
  const std::vector<OscBytes> packets = {
      oscBundleOf({oscRaw("/a/long/address/that/needs/the/heap", ",fsi",
                          [] {
                            OscBytes a = oscBe32(0x3f000000);
                            a.insert(a.end(), {'t', 'e', 'x', 't', 0, 0, 0, 0});
                            const OscBytes i = oscBe32(7);
                            a.insert(a.end(), i.begin(), i.end());
                            return a;
                          }()),
                   oscRaw("/b", ",T"), oscRaw("/c", ",")}),
      oscRaw("/x", ",f", oscBe32(0x3f800000)),
      oscRaw("no slash", ",f", oscBe32(0)),
      oscRaw("/again", ",N"),
  };
  std::vector<OscMessage> reused;
  for (int round = 0; round < 2; ++round) {
    for (const OscBytes& p : packets) {
      const std::vector<OscMessage> fresh = oscDecode(p);
      const std::size_t n = parseOscPacketInto(p.data(), static_cast<int>(p.size()), "127.0.0.1", 2.5, reused);
      ASSERT_EQ(n, fresh.size());
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(reused[i].address, fresh[i].address);
        EXPECT_EQ(reused[i].sender, fresh[i].sender);
        EXPECT_EQ(reused[i].time, fresh[i].time);
        EXPECT_EQ(reused[i].values, fresh[i].values);
        EXPECT_EQ(reused[i].hasValue, fresh[i].hasValue);
        EXPECT_EQ(reused[i].text, fresh[i].text) << "no text left over from an earlier message";
      }
    }
  }
}

}  // namespace
}  // namespace ovrak::protocols
