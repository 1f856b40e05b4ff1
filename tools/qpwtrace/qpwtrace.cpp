// Prints every event a host sees while it reads a notebook through the
// module, one per line and numbered from 1, for finding where two readings
// of a notebook part:
//   qpwtrace NOTEBOOK [--chunk K] [--replay N] [--fail-at OFFSET] [--type 1420|1429] [--kept]
// --replay N saves before every N-th read, reads, restores and reads again;
// --kept prints only what a host keeping the repeated reads sees.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "trace_drive.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qpwtrace NOTEBOOK [--chunk K] [--replay N] [--fail-at OFFSET] [--type T] [--kept]\n");
    return 2;
  }
  qpwtest::DrivePlan plan;
  bool kept = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "0";
    if (a == "--chunk") plan.Chunk = static_cast<uint32_t>(std::strtoul(v, nullptr, 10)), ++i;
    else if (a == "--replay") plan.ReplayEvery = static_cast<uint32_t>(std::strtoul(v, nullptr, 10)), ++i;
    else if (a == "--fail-at") plan.FailReadsAt = std::strtoll(v, nullptr, 10), ++i;
    else if (a == "--type") plan.FileType = static_cast<uint16_t>(std::strtoul(v, nullptr, 10)), ++i;
    else if (a == "--kept") kept = true;
    else {
      std::fprintf(stderr, "qpwtrace: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qpwtrace: cannot read %s\n", argv[1]);
    return 1;
  }
  const qpwtest::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const qpwtest::DriveResult r = qpwtest::DriveDocument(bytes, plan);
  const auto& events = kept ? r.Kept : r.Events;
  for (size_t i = 0; i < events.size(); ++i) std::printf("%zu %s\n", i + 1, qpwtest::EventText(events[i]).c_str());
  if (r.ReplayMismatchAt >= 0) std::printf("# a repeated read differs from its first run, from event %lld\n",
                                           static_cast<long long>(r.ReplayMismatchAt + 1));
  if (!r.Finished) std::printf("# the document did not finish\n");
  return 0;
}
