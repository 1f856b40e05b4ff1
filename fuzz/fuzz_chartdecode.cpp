// Chart record decoding on arbitrary bytes.  The first byte picks the
// path: a bare LZW expansion into an output of a size taken from the input
// (every write must stay inside it), or a stream of records read through
// the chart record input, each property record decoded and every other
// one applied as a property patch.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "chartdecode/chart_desc.h"
#include "chartdecode/lzw.h"
#include "filter/vwproc.h"
#include "recording_host.h"
#include "stream/memory.h"

namespace {

void FuzzExpand(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const uint32_t limit = static_cast<uint32_t>(data[0]) * 64u + data[1];
  static LzwWork work;  // left over from the previous input on purpose
  // An exactly sized heap area, so that a write past `limit` is caught.
  std::vector<uint8_t> out(limit);
  const uint32_t written = LzwExpand(data + 2, static_cast<uint32_t>(size - 2), out.data(), &work, limit);
  if (written > limit) __builtin_trap();
}

void FuzzRecords(const uint8_t* data, size_t size) {
  static const qpwtest::ModuleApi api = qpwtest::ModuleApi::Linked();
  qpwtest::RecordingHost host(api);
  host.Load(qpwtest::Bytes(data, data + size));
  host.Proc->Doc.Stream = host.Stream;
  ChartRecordSource source{host.Stream, host.Proc->Doc.ChartRecBuf};
  auto* desc = static_cast<ChartDesc*>(BlockAlloc(sizeof(ChartDesc)));
  for (int i = 0; i < 64 && desc != nullptr; ++i) {
    const uint32_t before = StreamTell(host.Stream);
    uint16_t code = 0, length = 0;
    const uint8_t* body = ReadChartRecord(&source, &code, &length);
    if (length > kChartRecBufSize) __builtin_trap();
    if (code == static_cast<uint16_t>(kRecEndOfData - kRecChartProperties) && length == 0) break;  // data ended
    if (code == 0) {
      StreamSeek(host.Stream, before, kSeekSet);
      DecodeChartDesc(desc, &ReadChartRecord, &source);
    } else {
      ApplyChartPatch(desc, code, length, body);
    }
  }
  BlockFree(desc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    FuzzExpand(data + 1, size - 1);
  } else {
    FuzzRecords(data + 1, size - 1);
  }
  return 0;
}
