#include "ovrak/ParamRoles.h"

#include <gtest/gtest.h>

namespace ovrak {
namespace {

ParameterInfo rolesParam(std::string name, int type) {
  ParameterInfo p;
  p.key = keys::intern(name);
  p.name = std::move(name);
  p.type = type;
  return p;
}

}  // namespace

TEST(ParamRoles, ClassifiesByIdentifierNameAndType) {
  struct Row {
    const char* identifier;
    const char* name;
    int type;
    RouterParamRole expected;
  };
  const Row rows[] = {
      // Host slices: any generator, any type.
      {"OVBL", "Host Slices", 10, RouterParamRole::HostSlices},
      {"ABCD", "Host Slices", 100, RouterParamRole::HostSlices},
      {"", "Host Slices", 0, RouterParamRole::HostSlices},
      // Router source: only the two routers, only text.
      {"ovrak:router", "Source", 100, RouterParamRole::RouterSource},
      {"ovrak:router-fx", "Source", 100, RouterParamRole::RouterSource},
      {"OVBL", "Source", 100, RouterParamRole::None},
      {"ovrak:router", "Source", 10, RouterParamRole::None},
      {"ovrak:routerX", "Source", 100, RouterParamRole::None},
      // Palettes: text parameters of our own plug-ins or the routers.
      {"OVBL", "Palette", 100, RouterParamRole::Palette},
      {"OVBL", "Tint Palette", 100, RouterParamRole::Palette},
      {"ovrak:router", "Palette", 100, RouterParamRole::Palette},
      {"OVBL", " Palette", 100, RouterParamRole::None},
      {"OVBL", "Palette", 10, RouterParamRole::None},
      {"OVBL", "palette", 100, RouterParamRole::None},
      {"ABCD", "Palette", 100, RouterParamRole::None},
      {"ovBL", "Palette", 100, RouterParamRole::None},
      {"", "Palette", 100, RouterParamRole::None},
      {"OVBL", "Speed", 10, RouterParamRole::None},
  };
  for (const Row& r : rows) {
    std::vector<ParameterInfo> ps{rolesParam(r.name, r.type)};
    ps[0].routerRole = 7;  // overwritten, whatever it held
    classifyParams(r.identifier, ps);
    EXPECT_EQ(ps[0].routerRole, static_cast<std::uint8_t>(r.expected))
        << r.identifier << " / '" << r.name << "' / " << r.type;
  }
}

TEST(ParamRoles, RolesGoByKeyForHostSlicesAndByNameOtherwise) {
  // The host-slices rule looks at the key, not the name.
  ParameterInfo renamed = rolesParam("Host Slices", 10);
  renamed.name = "Slices";
  ParameterInfo unkeyed = rolesParam("x", 10);
  unkeyed.name = "Host Slices";
  unkeyed.key = 0;
  std::vector<ParameterInfo> ps{renamed, unkeyed};
  classifyParams("OVBL", ps);
  EXPECT_EQ(ps[0].routerRole, 1);
  EXPECT_EQ(ps[1].routerRole, 0);
}

}  // namespace ovrak
