/*
 * Evaluates the values in a line by recursive descent straight from the text, with no syntax tree.
 * ReadReal looks at one character and passes on to the reader for a number, bracket, parameter or
 * function; brackets go through ReadBinary, which calls ReadReal again for each operand. The
 * cursor is shared by all of them and moves past what was consumed, and the first refusal fills
 * the error and is passed up as false. depth_ counts nested signs, brackets and parameter
 * references together, and is restored on failure as well, so one GcodeValues can serve line after
 * line.
 */
#include <korvath/program/gcode/gcode_values.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace korvath {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// A parameter number or a count written as an expression may miss its integer by this much.
constexpr double kIntegerTolerance = 1e-6;
// Digits of one number; longer is surely a mistake.
constexpr std::size_t kMaxNumberChars = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The powers of ten a double holds exactly, and the largest whole number below which it holds
// every whole number exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kExactWholeLimit = std::uint64_t{1} << 53;
// Digits whose whole number cannot overflow 64 bits.
constexpr std::size_t kMaxPlainDigits = 19;

// The number as nearly every program writes it: digits with at most one point, ended by what is
// not part of a number. Its digits as a whole number and the power of ten of its decimals are both
// exact doubles, so the one rounding of their quotient gives the double nearest the decimal, as
// from_chars does. False, the cursor left as it was, for any other number: with blanks inside, a
// second point, a lone point or too many digits.
bool ReadPlainNumber(LineCursor& cursor, double& value) {
  const std::string_view text = cursor.text;
  std::size_t at = cursor.at;
  std::uint64_t whole = 0;
  std::size_t digits = 0, decimals = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (IsDigit(c)) {
      // With too many digits this wraps, which is well defined for unsigned integers, and the
      // digit count below then rejects the result.
      whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
      decimals += point ? 1 : 0;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // "12.345" gives whole 12345 and 3 decimals, so 12345 / 1000. A whole number above 2^53 might
  // already be rounded when converted, and the division would round a second time.
  if (digits == 0 || digits > kMaxPlainDigits || whole > kExactWholeLimit || decimals >= std::size(kExactPowersOfTen))
    return false;
  LineCursor after{text, at};
  after.SkipBlanks();
  // In "12.5 3" a digit follows the blank, so the number goes on and ReadNumber must join it to
  // 12.53.
  if (after.at != at && (IsDigit(after.Peek()) || after.Peek() == '.')) return false;
  // Left to ReadNumber, which reports the column of the second point.
  if (at < text.size() && text[at] == '.') return false;
  value = static_cast<double>(whole) / kExactPowersOfTen[decimals];
  cursor.at = at;
  return true;
}

// to_chars writes the shortest text that reads back as the same double, at most 24 characters, so
// the buffer suffices and messages show 0.1 as 0.1.
std::string Shown(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Precedence of the binary operators: higher binds tighter; all associate from the left.
enum class Operator { None, Add, Subtract, Multiply, Divide, Modulo, Power };

int PrecedenceOf(Operator op) {
  switch (op) {
    case Operator::Add:
    case Operator::Subtract:
      return 1;
    case Operator::Multiply:
    case Operator::Divide:
    case Operator::Modulo:
      return 2;
    case Operator::Power:
      return 3;
    case Operator::None:
      break;
  }
  // Below the lowest real precedence, 1, so None can never continue an expression.
  return 0;
}

// The operator at the cursor and how many characters it spans (blanks inside MOD and ** included).
Operator PeekOperator(const LineCursor& cursor, std::size_t& length) {
  // Works on a copy: the caller moves the cursor by length only once it accepts the operator,
  // since one of lower precedence must stay in place for an outer call.
  LineCursor look = cursor;
  const char c = look.Peek();
  ++look.at;
  Operator op = Operator::None;
  if (c == '+') op = Operator::Add;
  if (c == '-') op = Operator::Subtract;
  if (c == '/') op = Operator::Divide;
  if (c == '*') {
    look.SkipBlanks();
    op = Operator::Multiply;
    if (look.Peek() == '*') {
      ++look.at;
      op = Operator::Power;
    }
  }
  if (Upper(c) == 'M') {
    look.SkipBlanks();
    // length stays unset on this path, so callers must test for None before using it.
    if (Upper(look.Peek()) != 'O') return Operator::None;
    ++look.at;
    look.SkipBlanks();
    if (Upper(look.Peek()) != 'D') return Operator::None;
    ++look.at;
    op = Operator::Modulo;
  }
  if (op == Operator::Multiply) look.at = cursor.at + 1;  // a lone '*' spans itself only
  length = look.at - cursor.at;
  return op;
}

// left and right are copies, so result may be the caller's left operand, as it is in ReadBinary;
// the Power message can still show the original value after result is written.
bool Apply(Operator op, double left, double right, double& result, std::size_t column, GcodeError& error) {
  switch (op) {
    case Operator::Add:
      result = left + right;
      break;
    case Operator::Subtract:
      result = left - right;
      break;
    case Operator::Multiply:
      result = left * right;
      break;
    case Operator::Divide:
      if (right == 0.0) return Refuse(error, column, "division by zero");
      result = left / right;
      break;
    case Operator::Modulo:
      if (right == 0.0) return Refuse(error, column, "MOD by zero");
      // As RS274/NGC: the result takes the sign of a positive divisor, 0 up to it.
      result = std::fmod(left, right);
      // fmod keeps the sign of the dividend: -7 MOD 3 gives -1, then -1 + 3 = 2.
      if (result < 0.0) result += std::abs(right);
      break;
    case Operator::Power:
      result = std::pow(left, right);
      if (std::isnan(result)) return Refuse(error, column, Shown(left) + " ** " + Shown(right) + " has no real value");
      break;
    case Operator::None:
      break;
  }
  if (!std::isfinite(result)) return Refuse(error, column, "the expression's value is too large");
  return true;
}

enum class Function { None, Abs, Acos, Asin, Atan, Cos, Exp, Fix, Fup, Ln, Round, Sin, Sqrt, Tan };

// The comparison is exact and the table upper case, so the caller must convert the name first.
Function FunctionNamed(std::string_view name) {
  struct Entry {
    std::string_view name;
    Function function;
  };
  static constexpr Entry kFunctions[] = {{"ABS", Function::Abs},     {"ACOS", Function::Acos}, {"ASIN", Function::Asin},
                                         {"ATAN", Function::Atan},   {"COS", Function::Cos},   {"EXP", Function::Exp},
                                         {"FIX", Function::Fix},     {"FUP", Function::Fup},   {"LN", Function::Ln},
                                         {"ROUND", Function::Round}, {"SIN", Function::Sin},   {"SQRT", Function::Sqrt},
                                         {"TAN", Function::Tan}};
  for (const Entry& entry : kFunctions)
    if (entry.name == name) return entry.function;
  return Function::None;
}

// Covers the functions of one argument. ATAN takes two and is computed in ReadFunction, which must
// not send it here.
bool Evaluate(Function function, std::string_view name, double x, double& result, std::size_t column,
              GcodeError& error) {
  const auto outside = [&](const char* range) {
    return Refuse(error, column, std::string(name) + " of " + Shown(x) + ": its argument must be " + range);
  };
  // clang-format off
  switch (function) {
    case Function::Abs: result = std::abs(x); break;
    case Function::Acos:
      if (x < -1.0 || x > 1.0) return outside("from -1 to 1");
      result = std::acos(x) / kDegree;
      break;
    case Function::Asin:
      if (x < -1.0 || x > 1.0) return outside("from -1 to 1");
      result = std::asin(x) / kDegree;
      break;
    case Function::Cos: result = std::cos(x * kDegree); break;
    // EXP[1000] overflows to infinity, which the finite check after the switch refuses.
    case Function::Exp: result = std::exp(x); break;
    // Rounds down, not towards zero: FIX[-2.8] is -3, and FUP[-2.8] is -2.
    case Function::Fix: result = std::floor(x); break;
    case Function::Fup: result = std::ceil(x); break;
    case Function::Ln:
      if (x <= 0.0) return outside("greater than 0");
      result = std::log(x);
      break;
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    case Function::Round: result = std::round(x); break;
    case Function::Sin: result = std::sin(x * kDegree); break;
    case Function::Sqrt:
      if (x < 0.0) return outside("0 or more");
      result = std::sqrt(x);
      break;
    case Function::Tan: result = std::tan(x * kDegree); break;
    case Function::Atan:
    case Function::None: break;
  }
  // clang-format on
  if (!std::isfinite(result)) return Refuse(error, column, std::string(name) + " of " + Shown(x) + " is too large");
  return true;
}

}  // namespace

bool GcodeValues::ReadReal(LineCursor& cursor, double& value, GcodeError& error) {
  cursor.SkipBlanks();
  const char c = cursor.Peek();
  if (IsDigit(c) || c == '.') return ReadNumber(cursor, value, error);
  if (c == '[') return ReadExpression(cursor, value, error);
  if (c == '#') return ReadParameterValue(cursor, value, error);
  if (c == '+' || c == '-') {
    // Each sign recurses, so a long run such as "----5" has to count against the same limit as
    // brackets.
    if (depth_ >= kMaxExpressionDepth) return Refuse(error, cursor.Column(), "signs and brackets nest too deep");
    ++cursor.at;
    ++depth_;
    // The sign takes only the single value after it, before any operator is looked at: [-2 ** 2]
    // is (-2) ** 2 = 4.
    const bool ok = ReadReal(cursor, value, error);
    --depth_;
    if (c == '-') value = -value;
    return ok;
  }
  if (IsLetter(c)) return ReadFunction(cursor, value, error);
  if (cursor.AtEnd()) return Refuse(error, cursor.Column(), "a value is missing at the end of the line");
  return Refuse(error, cursor.Column(), std::string("a value is missing before '") + c + "'");
}

// Slow path for what ReadPlainNumber declines. It copies the digits without their blanks into a
// fixed buffer, so "1 2.5" becomes "12.5", and it gives the precise message when the text is no
// number.
bool GcodeValues::ReadNumber(LineCursor& cursor, double& value, GcodeError& error) {
  if (ReadPlainNumber(cursor, value)) return true;
  char digits[kMaxNumberChars];
  std::size_t count = 0;
  bool point = false;
  const std::size_t column = cursor.Column();
  while (!cursor.AtEnd()) {
    const char c = cursor.Peek();
    if (c == ' ' || c == '\t') {
      // Spaces may stand inside a number: it goes on if a digit or point follows them.
      LineCursor look = cursor;
      look.SkipBlanks();
      // Blanks that do not lead to another digit or point are left unread, as they no longer
      // belong to the number.
      if (!IsDigit(look.Peek()) && look.Peek() != '.') break;
      cursor = look;
      continue;
    }
    if (!IsDigit(c) && c != '.') break;
    if (c == '.') {
      if (point) return Refuse(error, cursor.Column(), "a number has a second decimal point here");
      point = true;
    }
    // The point counts as a character too. Testing before the store keeps the 65th from being
    // written past the buffer.
    if (count == kMaxNumberChars) return Refuse(error, column, "the number is too long");
    digits[count++] = c;
    ++cursor.at;
  }
  if (count == 1 && point) return Refuse(error, column, "'.' alone is not a number");
  // from_chars takes an explicit end, so the buffer needs no terminator, and it ignores the
  // locale, so '.' is the decimal point everywhere.
  const auto parsed = std::from_chars(digits, digits + count, value);
  if (parsed.ec != std::errc() || !std::isfinite(value)) return Refuse(error, column, "the number is too large");
  return true;
}

bool GcodeValues::ReadExpression(LineCursor& cursor, double& value, GcodeError& error) {
  // Kept so that an unclosed bracket is reported where it was opened, not at the end of the line.
  const std::size_t open = cursor.Column();
  if (depth_ >= kMaxExpressionDepth) return Refuse(error, open, "brackets nest too deep");
  ++cursor.at;  // '['
  ++depth_;
  const bool ok = ReadBinary(cursor, 1, value, error);
  // Restored before the result is tested; otherwise each refused expression would shrink the depth
  // left for later ones.
  --depth_;
  if (!ok) return false;
  cursor.SkipBlanks();
  if (cursor.Peek() != ']') {
    if (cursor.AtEnd()) return Refuse(error, open, "the bracket opened here is not closed");
    return Refuse(error, cursor.Column(), "an operator or ']' is expected here");
  }
  ++cursor.at;
  return true;
}

// Precedence climbing: reads one operand, then folds in operators of at least lowestPrecedence.
// For [1 + 2 * 3 - 4], the right side of '+' is read from level 2 and takes 2 * 3 = 6 but stops at
// '-'; this level then has 1 + 6 = 7 and 7 - 4 = 3.
bool GcodeValues::ReadBinary(LineCursor& cursor, int lowestPrecedence, double& value, GcodeError& error) {
  if (!ReadReal(cursor, value, error)) return false;
  for (;;) {
    cursor.SkipBlanks();
    std::size_t length = 0;
    const Operator op = PeekOperator(cursor, length);
    if (op == Operator::None || PrecedenceOf(op) < lowestPrecedence) return true;
    const std::size_t column = cursor.Column();
    cursor.at += length;
    double right = 0.0;
    // One level higher, so an equal operator ends the right side and groups from the left: 2 ** 3
    // ** 2 is 8 ** 2 = 64. The level never passes 4, so this recursion is bounded without counting
    // in depth_.
    if (!ReadBinary(cursor, PrecedenceOf(op) + 1, right, error)) return false;
    if (!Apply(op, value, right, value, column, error)) return false;
  }
}

bool GcodeValues::ReadFunction(LineCursor& cursor, double& value, GcodeError& error) {
  const std::size_t column = cursor.Column();
  // One more than the five letters of ROUND, the longest name, so a longer word fills a sixth
  // place and matches nothing.
  char name[6];
  std::size_t length = 0;
  while (IsLetter(cursor.Peek()) && length < sizeof name) {
    name[length++] = Upper(cursor.Peek());
    ++cursor.at;
    // Blanks may stand between the letters and before the bracket: "s i n [30]" reads as SIN[30].
    cursor.SkipBlanks();
  }
  const std::string_view written(name, length);
  const Function function = FunctionNamed(written);
  if (function == Function::None || cursor.Peek() != '[')
    return Refuse(error, column, "a value is expected here, not '" + std::string(written) + "'");
  double argument = 0.0;
  if (!ReadExpression(cursor, argument, error)) return false;
  if (function != Function::Atan) return Evaluate(function, written, argument, value, column, error);

  // ATAN[y]/[x]: the angle of (x, y) in degrees, from -180 to 180.
  cursor.SkipBlanks();
  if (cursor.Peek() != '/') return Refuse(error, cursor.Column(), "ATAN is written ATAN[y]/[x]: '/' is missing here");
  // This '/' belongs to ATAN and is not a division: ATAN[1]/[1] is 45, so ATAN[1]/[1]/3 is 45 / 3
  // = 15.
  ++cursor.at;
  cursor.SkipBlanks();
  if (cursor.Peek() != '[') return Refuse(error, cursor.Column(), "ATAN is written ATAN[y]/[x]: '[' is missing here");
  double x = 0.0;
  if (!ReadExpression(cursor, x, error)) return false;
  value = std::atan2(argument, x) / kDegree;
  return true;
}

bool GcodeValues::ReadParameterRef(LineCursor& cursor, ParameterRef& ref, GcodeError& error) {
  const std::size_t column = cursor.Column();
  ++cursor.at;  // '#'
  cursor.SkipBlanks();
  if (cursor.Peek() == '<') {
    ++cursor.at;
    // Number 0 marks a named parameter, which is unambiguous because numbered ones start at 1.
    ref.number = 0;
    ref.name.clear();
    while (!cursor.AtEnd() && cursor.Peek() != '>') {
      const char c = cursor.Peek();
      // Blanks are dropped and capitals lowered, so #<Tool Dia> and #<tooldia> name the same
      // parameter.
      if (c != ' ' && c != '\t') ref.name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      ++cursor.at;
    }
    if (cursor.AtEnd()) return Refuse(error, column, "the parameter name has no closing '>'");
    ++cursor.at;
    if (ref.name.empty()) return Refuse(error, column, "the parameter name is empty");
    return true;
  }
  double number = 0.0;
  if (depth_ >= kMaxExpressionDepth) return Refuse(error, column, "parameters nest too deep");
  ++depth_;
  // Reads a single value, not an expression: #1+2 is parameter 1 plus 2, while #[1+2] is parameter
  // 3. In ##1 the value of parameter 1 is the number looked up.
  const bool ok = ReadReal(cursor, number, error);
  --depth_;
  if (!ok) return false;
  // A computed 2.9999999 is within 1e-6 of 3 and means #3; 2.5 is refused.
  const double whole = std::round(number);
  if (std::abs(number - whole) > kIntegerTolerance || whole < 1.0 || whole > kLastNumberedParameter)
    return Refuse(error, column,
                  "parameter #" + Shown(number) + " does not exist: numbered parameters run from 1 to " +
                      std::to_string(kLastNumberedParameter));
  // Written only after the nested read. ref may be scratch_, which an inner parameter such as the
  // one in #[#<a>] has just overwritten.
  ref.number = static_cast<std::size_t>(whole);
  ref.name.clear();
  return true;
}

bool GcodeValues::ReadParameterValue(LineCursor& cursor, double& value, GcodeError& error) {
  const std::size_t column = cursor.Column();
  if (!ReadParameterRef(cursor, scratch_, error)) return false;
  if (scratch_.number != 0) {
    value = parameters_.Numbered(scratch_.number);
    return true;
  }
  if (parameters_.Named(scratch_.name, value)) return true;
  // Only named parameters can be refused as unset; a numbered one has returned its value above.
  return Refuse(error, column, "parameter #<" + scratch_.name + "> is read before it is set");
}

}  // namespace korvath
