// qpw_bench_walk NOTEBOOK: the least a program that reads a notebook does,
// for the end-to-end comparison with qpwview (whole process against whole
// process, both timed by qpw_bench_run): opens the file, steps over every
// record (type, length, skip) through the module's own 2048-byte stream
// window over the file, and prints the number of records.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "stream/stream.h"

namespace {

struct FdFile {
  HostFile Base;  // first, so that a HostFile* is an FdFile*
  int Fd;
};

int32_t FdRead(HostFile* f, void* buffer, uint32_t size, uint32_t* count) {
  const ssize_t n = read(reinterpret_cast<FdFile*>(f)->Fd, buffer, size);
  *count = n > 0 ? static_cast<uint32_t>(n) : 0u;
  return n < 0 ? -1 : 0;
}

int32_t FdSeek(HostFile* f, int32_t mode, uint32_t offset) {
  if (mode != 0) return -1;
  return lseek(reinterpret_cast<FdFile*>(f)->Fd, offset, SEEK_SET) < 0 ? -1 : 0;
}

int32_t FdTell(HostFile* f, uint32_t* offset) {
  const off_t at = lseek(reinterpret_cast<FdFile*>(f)->Fd, 0, SEEK_CUR);
  if (at < 0) return -1;
  *offset = static_cast<uint32_t>(at);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qpw_bench_walk NOTEBOOK\n");
    return 2;
  }
  FdFile file{};
  file.Base.Read = &FdRead;
  file.Base.Seek = &FdSeek;
  file.Base.Tell = &FdTell;
  file.Fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (file.Fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  StreamBuffer* s = StreamCreate(&file.Base);
  if (s == nullptr) return 1;
  uint64_t records = 0;
  for (;;) {
    const uint16_t type = StreamGetWord(s);
    const uint16_t length = StreamGetWord(s);
    if (type == 0xFFFF && length == 0xFFFF) break;
    ++records;
    StreamSeek(s, length, kSeekCur);
  }
  StreamDestroy(s);
  close(file.Fd);
  std::printf("%llu records\n", static_cast<unsigned long long>(records));
  return 0;
}
