// Feeds arbitrary bytes through the whole module as a notebook, with a host
// whose answers come from the input too: file type, column range, chunking
// and short or failing reads.  Every input must end with a status, never a
// crash, hang or out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "recording_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t knobs = data[0];
  const uint8_t first = data[1];
  const uint8_t last = data[2];
  const uint8_t chunk = data[3];
  data += 4;
  size -= 4;

  static const qpwtest::ModuleApi api = qpwtest::ModuleApi::Linked();
  qpwtest::RecordingHost host(api);
  host.Load(qpwtest::Bytes(data, data + size));
  host.QueryAnswer = (static_cast<uint32_t>(last) << 16) | first;
  if (knobs & 0x04) host.File.MaxChunk = 1u + (chunk & 0x3Fu);
  if (knobs & 0x08) host.File.FailReadsFrom = chunk;
  // Break answers: stop after every cell (as a chunking host) or never.
  const bool stopEachCell = (knobs & 0x10) != 0;
  // A read only returns when the host answers non-zero, so the call bound
  // below is also enforced inside a read.
  host.BreakAnswer = [stopEachCell, &host](uint16_t code) -> uint16_t {
    if (host.Calls.size() > 200000) return 1;
    return code == BREAK_CELL ? (stopEachCell ? 1 : 0) : 1;
  };
  const uint16_t type = (knobs & 0x01) ? VW_FILETYPE_QPW6 : VW_FILETYPE_QPW;
  if (host.Open(type) == 0) {
    // Declared extents can ask for millions of empty cells; a bounded
    // number of reads and calls is enough to exercise every path.
    uint32_t reads = 0;
    bool done = false;
    for (int section = 0; section < 64 && !done; ++section) {
      host.Section();
      for (;;) {
        const size_t before = host.Calls.size();
        if ((knobs & 0x20) && reads % 7 == 3) {
          const qpwtest::SavedPosition pos = host.SavePosition();
          host.RestorePosition(pos);
        }
        host.Read();
        if (++reads > 2000 || host.Calls.size() > 200000) {
          done = true;
          break;
        }
        bool ended = false;
        for (size_t i = before; i < host.Calls.size(); ++i) {
          const qpwtest::Call& c = host.Calls[i];
          if (c.Index == SO_BREAK && c.Args[0] == BREAK_LAST_SECTION) done = ended = true;
          if (c.Index == SO_BREAK && c.Args[0] == BREAK_SECTION) ended = true;
        }
        if (ended) break;
        if (host.Calls.size() > 100000) host.ClearCalls();
      }
    }
  }
  return 0;
}
