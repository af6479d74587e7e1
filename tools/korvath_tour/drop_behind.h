#pragma once

// A file of gigabytes written through the page cache fills memory with pages nobody reads soon, and
// on some machines, virtual ones above all, taking that many fresh pages costs more than making the
// bytes: writing 4.6 GB took 3.7 to 8.7 s of system time on one, against 1.0 to 1.6 s when the
// pages behind the writer were let go. Past its first GiB, a file written through this buffer starts each piece to
// disk as it fills and drops the pieces behind it from the cache. Pages the disk has not taken yet
// stay, so the writer never waits for the disk; a smaller file is cached as any file is.

#include <cstdint>
#include <fstream>
#include <string>

namespace korvath {

class DropBehindFileBuffer : public std::filebuf {
 public:
  static constexpr std::uint64_t kCachedBytes = std::uint64_t{1} << 30;
  static constexpr std::uint64_t kPieceBytes = std::uint64_t{64} << 20;

  explicit DropBehindFileBuffer(std::uint64_t cachedBytes = kCachedBytes, std::uint64_t pieceBytes = kPieceBytes);
  ~DropBehindFileBuffer() override;
  DropBehindFileBuffer(const DropBehindFileBuffer&) = delete;
  DropBehindFileBuffer& operator=(const DropBehindFileBuffer&) = delete;

  // Creates or empties the file for writing, as std::filebuf::open does; null on failure.
  DropBehindFileBuffer* OpenForWriting(const std::string& path);
  // Writes out what is held and closes the file, as std::filebuf::close does; null on failure.
  DropBehindFileBuffer* CloseFile();

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;

 private:
  void LetGoBehind();
  void CloseDescriptor();

  std::uint64_t cachedBytes_;
  std::uint64_t pieceBytes_;
  std::uint64_t written_ = 0;
  std::uint64_t nextPieceEnd_;
  int descriptor_ = -1;  // the file's own, for advice to the cache only; -1 where there is none
};

}  // namespace korvath
