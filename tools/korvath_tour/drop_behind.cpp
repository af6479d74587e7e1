#include "tools/korvath_tour/drop_behind.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace korvath {

DropBehindFileBuffer::DropBehindFileBuffer(std::uint64_t cachedBytes, std::uint64_t pieceBytes)
    : cachedBytes_(cachedBytes), pieceBytes_(pieceBytes), nextPieceEnd_(cachedBytes + pieceBytes) {}

DropBehindFileBuffer::~DropBehindFileBuffer() { CloseDescriptor(); }

DropBehindFileBuffer* DropBehindFileBuffer::OpenForWriting(const std::string& path) {
  CloseDescriptor();
  written_ = 0;
  nextPieceEnd_ = cachedBytes_ + pieceBytes_;
  if (open(path, std::ios::out | std::ios::binary | std::ios::trunc) == nullptr) return nullptr;
#if defined(__linux__)
  // Without it the file is written all the same, only cached whole.
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  return this;
}

DropBehindFileBuffer* DropBehindFileBuffer::CloseFile() {
  CloseDescriptor();
  return close() == nullptr ? nullptr : this;
}

std::streamsize DropBehindFileBuffer::xsputn(const char* bytes, std::streamsize count) {
  const std::streamsize put = std::filebuf::xsputn(bytes, count);
  written_ += static_cast<std::uint64_t>(put);
  if (written_ >= nextPieceEnd_) LetGoBehind();
  return put;
}

// The piece that just filled goes to the disk, and whatever the disk has taken of the file from its
// first GiB up to one piece back leaves the cache. Both are advice: when the system declines, the
// pages stay cached, as they would anyway.
void DropBehindFileBuffer::LetGoBehind() {
  for (; written_ >= nextPieceEnd_; nextPieceEnd_ += pieceBytes_) {
#if defined(__linux__)
    if (descriptor_ < 0) continue;
    const auto end = static_cast<off_t>(nextPieceEnd_);
    const auto piece = static_cast<off_t>(pieceBytes_);
    const auto cached = static_cast<off_t>(cachedBytes_);
    sync_file_range(descriptor_, end - piece, piece, SYNC_FILE_RANGE_WRITE);
    if (end - 2 * piece > cached) posix_fadvise(descriptor_, cached, end - 2 * piece - cached, POSIX_FADV_DONTNEED);
#endif
  }
}

void DropBehindFileBuffer::CloseDescriptor() {
#if defined(__linux__)
  if (descriptor_ >= 0) ::close(descriptor_);
#endif
  descriptor_ = -1;
}

}  // namespace korvath
