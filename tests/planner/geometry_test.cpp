#include "planner/geometry/geometry.h"

#include <gtest/gtest.h>

namespace korvath {
namespace {

TEST(Geometry, Placeholder) { EXPECT_EQ(Length({3, 0, 4}), 5.0); }

}  // namespace
}  // namespace korvath
