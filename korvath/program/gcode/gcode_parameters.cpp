/*
 * Looks up named parameters, and stores a value under the reference's number or, when that number
 * is 0, under its name.
 */
#include <korvath/program/gcode/gcode_parameters.h>

namespace korvath {

bool GcodeParameters::Named(std::string_view name, double& value) const {
  key_.assign(name);
  const auto found = named_.find(key_);
  if (found == named_.end()) return false;
  value = found->second;
  return true;
}

void GcodeParameters::Set(const ParameterRef& ref, double value) {
  if (ref.number != 0)
    numbered_[ref.number] = value;
  else
    named_[ref.name] = value;
}

}  // namespace korvath
