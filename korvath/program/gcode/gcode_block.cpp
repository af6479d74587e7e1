/*
 * Splits one program line into its words, parameter settings and line flags. ReadBlock clears the
 * block, then looks at the next character and hands the cursor to a helper that moves it past what
 * it reads, with GcodeValues reading the numbers. The first refusal ends the line and leaves the
 * block partly filled, so its contents count only when ReadBlock returns true.
 */
#include <korvath/program/gcode/gcode_block.h>

#include <string>

namespace korvath {
namespace {

// Changes ASCII letters only, whatever the locale, and leaves negative char values alone, which
// std::toupper does not accept.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Why a letter that moves nothing here is refused; nullptr for the letters the reader takes.
const char* RefusedLetter(char letter) {
  switch (letter) {
    case 'O':
      return "O-words (subroutines and program flow) are not supported";
    case 'D':
      return "D words (cutter compensation) are not supported";
    case 'L':
      return "L words (offset tables and cycle repeats) are not supported";
    case 'E':
      return "E words are not supported";
    default:
      return nullptr;
  }
}

// Old entries of values and settings stay in place, so a value may be read only where its column
// is not 0, and a setting only below settingCount.
void Clear(GcodeBlock& block) {
  block.percent = false;
  block.deleted = false;
  block.gWords.clear();
  block.mWords.clear();
  block.columns.fill(0);
  block.settingCount = 0;
}

bool SkipComment(LineCursor& cursor, GcodeError& error) {
  const std::size_t open = cursor.Column();
  // The first ')' closes the comment, so comments do not nest: after "(a (b) c)" reading goes on
  // at " c)".
  const std::size_t close = cursor.text.find(')', cursor.at);
  if (close == std::string_view::npos) return Refuse(error, open, "the comment opened here is not closed with ')'");
  cursor.at = close + 1;
  return true;
}

bool ReadSetting(LineCursor& cursor, GcodeValues& values, GcodeBlock& block, GcodeError& error) {
  if (block.settingCount == block.settings.size()) block.settings.emplace_back();
  ParameterSetting& setting = block.settings[block.settingCount];
  setting.column = cursor.Column();
  if (!values.ReadParameterRef(cursor, setting.ref, error)) return false;
  cursor.SkipBlanks();
  if (cursor.Peek() != '=')
    return Refuse(error, setting.column, "a parameter stands alone here: set it with '=' or use it as a word's value");
  ++cursor.at;
  if (!values.ReadReal(cursor, setting.value, error)) return false;
  // Counted only once the value has been read, so a setting that fails halfway stays outside the
  // block. Settings keep their order on the line, repeats included.
  ++block.settingCount;
  return true;
}

bool ReadWord(LineCursor& cursor, GcodeValues& values, GcodeBlock& block, GcodeError& error) {
  GcodeWord word{Upper(cursor.Peek()), 0.0, cursor.Column()};
  // Refused before the value is read, so the message names the letter even when no number follows
  // it.
  if (const char* refusal = RefusedLetter(word.letter)) return Refuse(error, word.column, refusal);
  ++cursor.at;
  if (!values.ReadReal(cursor, word.value, error)) return false;
  if (word.letter == 'G') {
    block.gWords.push_back(word);
  } else if (word.letter == 'M') {
    block.mWords.push_back(word);
  } else {
    // G and M words may repeat and keep their order; any other letter has one slot, X being 23.
    // Upper has already folded case, so "x1 X2" is refused at the second word.
    const std::size_t slot = static_cast<std::size_t>(word.letter - 'A');
    if (block.columns[slot] != 0)
      return Refuse(error, word.column, std::string(1, word.letter) + " is written twice on this line");
    block.values[slot] = word.value;
    block.columns[slot] = word.column;
  }
  return true;
}

}  // namespace

// The percent and deleted flags are not consulted: a line starting with '%' or '/' counts as empty
// too, so check those flags separately.
bool GcodeBlock::Empty() const {
  if (!gWords.empty() || !mWords.empty() || settingCount != 0) return false;
  for (std::size_t column : columns)
    if (column != 0) return false;
  return true;
}

bool ReadBlock(std::string_view line, GcodeValues& values, GcodeBlock& block, GcodeError& error) {
  Clear(block);
  LineCursor cursor{line};
  cursor.SkipBlanks();
  if (cursor.Peek() == '%') {
    block.percent = true;
    return true;
  }
  // The rest of a deleted line is not read, so mistakes in it raise no error.
  if (cursor.Peek() == '/') {
    block.deleted = true;
    return true;
  }
  for (;;) {
    cursor.SkipBlanks();
    if (cursor.AtEnd()) return true;
    const char c = cursor.Peek();
    if (c == ';') return true;
    bool ok = true;
    if (c == '(')
      ok = SkipComment(cursor, error);
    else if (c == '#')
      ok = ReadSetting(cursor, values, block, error);
    else if (Upper(c) >= 'A' && Upper(c) <= 'Z')
      ok = ReadWord(cursor, values, block, error);
    else if (c == '@' || c == '^')
      ok = Refuse(error, cursor.Column(), "polar coordinates (@ and ^) are not supported");
    else if (c == '/')
      ok = Refuse(error, cursor.Column(), "block delete '/' must begin the line");
    else
      ok = Refuse(error, cursor.Column(), std::string("'") + c + "' does not begin a word");
    if (!ok) return false;
  }
}

}  // namespace korvath
