#pragma once

// How the dialog shows and reads its double fields.

#include <QString>
#include <optional>

namespace korvath {

inline constexpr int kShownPrecision = 15;   // significant digits shown in a field
inline constexpr int kMaxFieldLength = 400;  // characters of a field that are read

// "%.*g" at 15 digits, always with a '.' whatever the user's locale.
QString FormatFieldNumber(double value);

// The whole text, spaces around it aside, read as "%lf" reads it ("inf", "nan" and "1e999"
// included); nothing when it is not a number.
std::optional<double> ParseFieldNumber(const QString& text);

}  // namespace korvath
