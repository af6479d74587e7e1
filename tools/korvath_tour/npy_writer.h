#pragma once

// The tour's samples as a NumPy array file (.npy, format version 1.0): float64, one row of the
// CSV's columns per sample, little-endian, C order. The header holds the row count, so it is
// written last, over a placeholder of the same size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/korvath_tour/sample_row.h"

namespace korvath {

// The magic, the version, the header's length and its text: the data start at a multiple of 64
// bytes, as NumPy aligns them, and any row count fits.
inline constexpr std::size_t kNpyHeaderBytes = 128;
inline constexpr std::size_t kNpyRowBytes = kSampleColumns * sizeof(double);

std::array<char, kNpyHeaderBytes> NpyHeader(std::uint64_t rows);

// Writes the row's kNpyRowBytes at `out`; returns their end.
char* WriteNpyRow(char* out, const SampleRow& row);

inline constexpr char kNpyOptionHelp[] =
    "Write every sample to this NumPy file (.npy, float64): one row per sample, the CSV's columns";

// Why `path` cannot take a NumPy file, or empty: the header is written last, which standard output
// cannot take.
std::string NpyPathError(const std::string& path);

}  // namespace korvath
