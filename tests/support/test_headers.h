#pragma once
// GoogleTest and the standard headers most test files take, precompiled once for every test
// program (cmake/korvathTestPrograms.cmake).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
