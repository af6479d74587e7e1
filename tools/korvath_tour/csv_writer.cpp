/*
 * Formats a row comma-separated, then turns its trailing comma into a newline.
 */
#include "tools/korvath_tour/csv_writer.h"

namespace korvath {

char* WriteCsvRow(char* out, const SampleRow& row) {
  out = WriteShortestSeparated(out, row, ',');
  out[-1] = '\n';
  return out;
}

}  // namespace korvath
