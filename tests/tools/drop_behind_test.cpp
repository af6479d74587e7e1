// A file written through DropBehindFileBuffer holds exactly what was written, however the writes
// fall against its pieces; and on Linux the pieces behind the writer leave the page cache once on
// disk, while the cached part at the front stays.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "support/scratch_folder.h"
#include "tools/run_tool.h"
#include "tools/korvath_tour/drop_behind.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

namespace korvath {
namespace {

// Small enough for a test to cross many pieces.
constexpr std::uint64_t kCached = 64 * 1024;
constexpr std::uint64_t kPiece = 16 * 1024;

std::string Bytes(std::size_t count, std::size_t seed) {
  std::string bytes(count, '\0');
  for (std::size_t k = 0; k < count; ++k) bytes[k] = static_cast<char>('a' + (k * 7 + seed) % 26);
  return bytes;
}

TEST(DropBehindFileBuffer, TheFileHoldsWhatWasWritten) {
  testing::ScratchFolder folder;
  const std::string path = folder / "out.csv";
  std::string expected;
  {
    DropBehindFileBuffer buffer(kCached, kPiece);
    ASSERT_NE(buffer.OpenForWriting(path), nullptr);
    std::ostream out(&buffer);
    // Writes smaller and larger than a piece, single characters between them, and across the front.
    for (std::size_t k = 0; expected.size() < 12 * kPiece + kCached; ++k) {
      const std::string bytes = Bytes(k % 3 == 0 ? kPiece + 1000 * k : 777 * k % 5000, k);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out << 'x';
      expected += bytes + 'x';
    }
    // As the NumPy file's header is written last, over its placeholder.
    out.seekp(0);
    out << "head";
    expected.replace(0, 4, "head");
    ASSERT_TRUE(out.good());
    ASSERT_NE(buffer.CloseFile(), nullptr);
  }
  EXPECT_EQ(testing::ReadWhole(path), expected);
}

TEST(DropBehindFileBuffer, OpeningInAMissingFolderFails) {
  testing::ScratchFolder folder;
  DropBehindFileBuffer buffer;
  EXPECT_EQ(buffer.OpenForWriting(folder / "missing/out.csv"), nullptr);
}

#if defined(__linux__)
// Whether each page of the file is in the page cache.
std::string Residency(const std::string& path, std::size_t size) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  void* const map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::basic_string<unsigned char> flags((size + page - 1) / page, 0);
  const bool known = map != MAP_FAILED && ::mincore(map, size, flags.data()) == 0;
  if (map != MAP_FAILED) ::munmap(map, size);
  ::close(descriptor);
  std::string resident;
  for (unsigned char flag : flags) resident += known ? ((flag & 1) ? 'R' : '-') : '?';
  return resident;
}

TEST(DropBehindFileBuffer, PiecesBehindTheWriterLeaveTheCacheOnceOnDisk) {
  testing::ScratchFolder folder;
  const std::string path = folder / "out.csv";
  struct statfs system {};
  ASSERT_EQ(::statfs(folder.path().c_str(), &system), 0);
  if (system.f_type == 0x01021994) GTEST_SKIP() << "tmpfs keeps every page in memory";  // TMPFS_MAGIC

  constexpr std::size_t kPieces = 10;
  constexpr std::uint64_t kSize = kCached + kPieces * kPiece;
  {
    DropBehindFileBuffer buffer(kCached, kPiece);
    ASSERT_NE(buffer.OpenForWriting(path), nullptr);
    std::ostream out(&buffer);
    const int disk = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Each piece on disk before the next is written, so the advice finds every page behind clean.
    for (std::uint64_t written = 0; written < kSize; written += kPiece) {
      const std::string bytes = Bytes(kPiece, written);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.flush();
      ASSERT_EQ(::fdatasync(disk), 0);
    }
    ::close(disk);
    ASSERT_NE(buffer.CloseFile(), nullptr);
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::string resident = Residency(path, kSize);
  ASSERT_EQ(resident.size(), kSize / page);
  // The front stays; everything from it up to two pieces before the end is gone.
  EXPECT_EQ(resident.substr(0, kCached / page), std::string(kCached / page, 'R')) << resident;
  EXPECT_EQ(resident.substr(kCached / page, (kPieces - 2) * kPiece / page),
            std::string((kPieces - 2) * kPiece / page, '-'))
      << resident;
}
#endif

}  // namespace
}  // namespace korvath
