#include "planner/profile/velocity_profile.h"

#include <gtest/gtest.h>

namespace korvath {
namespace {

TEST(Profile, Placeholder) {
  VelocityProfile p;
  EXPECT_EQ(p.phaseCount, 0);
}

}  // namespace
}  // namespace korvath
