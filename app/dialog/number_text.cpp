/*
 * Turns field numbers into text and back independently of the user's locale: asprintf ignores it,
 * while strtod_l is handed a C locale made for each call.
 */
#include "app/dialog/number_text.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace korvath {
namespace {

// The application runs in the user's locale, but field numbers always use '.'.
double ReadInCLocale(const char* text, char** end) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const double value = strtod_l(text, end, c);
  freelocale(c);
  return value;
}

}  // namespace

QString FormatFieldNumber(double value) { return QString::asprintf("%.*g", kShownPrecision, value); }

std::optional<double> ParseFieldNumber(const QString& text) {
  const std::string trimmed = text.left(kMaxFieldLength).trimmed().toStdString();
  // An empty text would otherwise pass the end check below and read as 0.
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = ReadInCLocale(trimmed.c_str(), &end);
  // "12.5mm" stops the parse at the first 'm', short of the end, so it gives nothing rather than
  // 12.5.
  if (end != trimmed.c_str() + trimmed.size()) return std::nullopt;
  return value;
}

}  // namespace korvath
