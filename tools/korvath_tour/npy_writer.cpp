/*
 * Builds the two parts of a .npy file as raw bytes, a 128-byte header and the rows after it. The
 * header's size never depends on the row count, so a header made with the final count fits exactly
 * over an earlier one.
 */
#include "tools/korvath_tour/npy_writer.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

namespace korvath {
namespace {

// The length 8 is given because the literal holds a zero byte, where a plain C string would end.
constexpr std::string_view kMagic{"\x93NUMPY\x01\x00", 8};  // format version 1.0
constexpr std::size_t kPreambleBytes = kMagic.size() + 2;  // and the header text's length

}  // namespace

std::array<char, kNpyHeaderBytes> NpyHeader(std::uint64_t rows) {
  std::array<char, kNpyHeaderBytes> header;
  header.fill(' ');
  std::memcpy(header.data(), kMagic.data(), kMagic.size());
  // 128 - 10 = 118 bytes of text, stored low byte first as 118, 0.
  constexpr std::size_t kTextBytes = kNpyHeaderBytes - kPreambleBytes;
  header[kMagic.size()] = static_cast<char>(kTextBytes & 0xFF);
  header[kMagic.size() + 1] = static_cast<char>(kTextBytes >> 8);

  std::string text = "{'descr': '<f8', 'fortran_order': False, 'shape': (";
  char count[24];
  text.append(count, std::to_chars(count, count + sizeof count, rows).ptr);
  text += ", " + std::to_string(kSampleColumns) + "), }";
  static_assert(kTextBytes > 100, "room for the dictionary with a row count of 20 digits");
  std::memcpy(header.data() + kPreambleBytes, text.data(), text.size());
  // The spaces from fill() pad the dictionary up to this newline, which ends the header.
  header.back() = '\n';
  return header;
}

char* WriteNpyRow(char* out, const SampleRow& row) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, row.data(), kNpyRowBytes);
    return out + kNpyRowBytes;
  } else {
    for (double value : row) {
      const auto bits = std::bit_cast<std::uint64_t>(value);
      // Lowest byte first, whatever the machine's own order.
      for (int byte = 0; byte < 8; ++byte) *out++ = static_cast<char>(bits >> (8 * byte));
    }
    return out;
  }
}

std::string NpyPathError(const std::string& path) {
  if (path.empty()) return "the file name is empty; give a file name";
  if (path == "-")
    return "a NumPy file cannot go to standard output: its header holds the row count, which is known only when "
           "the run ends; give a file name";
  return {};
}

}  // namespace korvath
