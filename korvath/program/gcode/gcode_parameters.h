#pragma once

// The program's parameters: numbered ones (#1 to #5399, 0 until set) and named ones (#<depth>,
// unset until the program sets them). Names ignore case and spaces.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvath {

inline constexpr std::size_t kLastNumberedParameter = 5399;

struct ParameterRef {
  std::size_t number = 0;  // 0 for a named parameter
  std::string name;        // lower case, without spaces
};

class GcodeParameters {
 public:
  GcodeParameters() : numbered_(kLastNumberedParameter + 1, 0.0) {}

  double Numbered(std::size_t number) const { return numbered_[number]; }
  // False when the name has never been set.
  bool Named(std::string_view name, double& value) const;
  void Set(const ParameterRef& ref, double value);

 private:
  std::vector<double> numbered_;
  std::unordered_map<std::string, double> named_;
  mutable std::string key_;  // reused for look-ups, so reading a name allocates nothing
};

}  // namespace korvath
