#pragma once

// How messages and summaries write a number, in one place: a figure to read (six significant
// digits unless asked for more, as printf's %g writes it), or a value exactly as it was read, where
// a rule refused it and the person must see which value that was.

#include <string>

namespace korvath {

// "400", "0.001", "1e+06", "inf", "nan"; `significant` digits at most.
std::string MessageNumber(double value, int significant = 6);

// The shortest text that reads back as `value`: "0.30000000000000004", "1e+300", "-0".
std::string ExactNumber(double value);

}  // namespace korvath
