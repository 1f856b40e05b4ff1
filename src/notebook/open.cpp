// Opening a notebook: tell the host the file type, prepare the working
// record, accept or refuse the notebook by its version, then scan the
// records ahead of the first sheet for what later sections need: custom
// number formats, font attributes, the first style record and the graphs.
// The scan stops on the first sheet's record 202, where the sheet section
// start begins.
#include "notebook/open.h"

#include <cstring>

#include "notebook/format_parser.h"
#include "notebook/records.h"
#include "stream/memory.h"
#include "stream/stream.h"

namespace {

constexpr uint16_t kGraphTableStep = 128;
// GraphCount is a signed 16-bit word: recording stops at its largest value.
constexpr int16_t kMaxGraphs = 32767;

constexpr char kActiveGraph[] = "<Active Graph>";  // 14 characters and the NUL
static_assert(sizeof kActiveGraph == 15);

const char* TypeName(uint16_t fileTypeId) {
  return fileTypeId == VW_FILETYPE_QPW6 ? "Quattro Pro 6.0 for Windows" : "Quattro Pro for Windows";
}

void FillFileInfo(void* fileInfo, uint16_t fileTypeId) {
  if (fileInfo == nullptr) return;
  auto* info = static_cast<FileInfoBlock*>(fileInfo);
  info->Size = 121;
  info->Version = 3;
  const char* name = TypeName(fileTypeId);
  std::memcpy(info->TypeName, name, std::strlen(name) + 1);
}

void ResetForOpen(NotebookState& d, StyleCache& styles, VwSaveData& save, uint16_t fileTypeId) {
  ReleaseGraphTable(d);  // a second open of the same record must not leak
  d.FileTypeId = fileTypeId;
  save.GraphCount = 0;
  save.GraphsStarted = 0;
  d.StyleRecStart = 0;
  ClearStyleCache(styles);
  d.NumFormatCount = 0;
  d.FontCount = 0;
  InitFieldOrderTable(d);
}

// Record 207: the attribute byte's bold, italic, underline and strike-out
// bits (0, 1, 2 and 5) become the font attribute word.
void ReadFontRecord(StreamBuffer* s, NotebookState& d, uint16_t length) {
  const uint32_t bodyStart = StreamTell(s);
  StreamGetWord(s);
  const auto attr = static_cast<uint8_t>(StreamGetByte(s));
  if (d.FontCount < kMaxFonts) {
    const uint16_t bits = static_cast<uint16_t>((attr & 0x07u) | ((attr & 0x20u) ? 0x08u : 0u));
    d.FontTable[d.FontCount++] = bits;
  }
  StreamSeek(s, bodyStart + length, kSeekSet);
}

// Record 601: every graph except the active-graph placeholder is recorded
// by the offset of its header.
uint16_t ReadGraphName(StreamBuffer* s, NotebookState& d, VwSaveData& save, uint16_t length) {
  const uint32_t header = StreamTell(s) - 4;
  bool placeholder = length == sizeof kActiveGraph;
  for (uint32_t i = 0; i < length; ++i) {
    const int16_t b = StreamGetByte(s);
    if (i < sizeof kActiveGraph && b != static_cast<uint8_t>(kActiveGraph[i])) placeholder = false;
  }
  if (placeholder || save.GraphCount >= kMaxGraphs) return 0;
  if (d.GraphTable == nullptr) {
    d.GraphTable = static_cast<uint32_t*>(MemAlloc(kGraphTableStep * sizeof(uint32_t)));
    if (d.GraphTable == nullptr) {
      ReleaseGraphTable(d);
      return VW_ERR_NOMEM;
    }
    d.GraphTableHandle = d.GraphTable;
    d.GraphTableCapacity = kGraphTableStep;
  }
  d.GraphTable[save.GraphCount] = header;
  ++save.GraphCount;
  if (static_cast<uint16_t>(save.GraphCount) == d.GraphTableCapacity) {
    const uint32_t oldSize = d.GraphTableCapacity * uint32_t{sizeof(uint32_t)};
    const auto capacity = static_cast<uint16_t>(d.GraphTableCapacity + kGraphTableStep);
    void* grown = MemGrow(d.GraphTable, oldSize, capacity * uint32_t{sizeof(uint32_t)});
    if (grown == nullptr) {
      ReleaseGraphTable(d);
      return VW_ERR_NOMEM;
    }
    d.GraphTable = static_cast<uint32_t*>(grown);
    d.GraphTableHandle = grown;
    d.GraphTableCapacity = capacity;
  }
  return 0;
}

uint16_t ScanFrontRecords(StreamBuffer* s, NotebookState& d, VwSaveData& save) {
  for (;;) {
    const uint16_t type = StreamGetWord(s);
    const uint16_t length = StreamGetWord(s);
    switch (type) {
      case kRecProtected:
        return VW_ERR_PROTECTED;
      case kRecSheetStart:
        StreamSeek(s, static_cast<uint32_t>(-4), kSeekCur);
        return VW_OK;
      case kRecStyle:
        if (d.StyleRecStart == 0) d.StyleRecStart = StreamTell(s) - 4;
        StreamSeek(s, length, kSeekCur);
        break;
      case kRecFont:
        ReadFontRecord(s, d, length);
        break;
      case kRecCustomFormat:
        if (ParseCustomFormat(s, d) != 0) StreamSeek(s, length, kSeekCur);
        break;
      case kRecGraphName:
        if (ReadGraphName(s, d, save, length) != 0) return VW_ERR_NOMEM;
        break;
      case kRecEndOfData:
        return VW_ERR_NOSHEET;
      default: {
        if (IsEndOfSheets(type)) return VW_ERR_NOSHEET;
        // Records 799 and 833 among them: each as the front of the file
        // frames it.
        StreamSource source{s};
        PassOverBody(source, type, length, FrameRegion::Front);
        break;
      }
    }
  }
}

}  // namespace

uint16_t OpenNotebook(StreamBuffer* s, NotebookState& d, StyleCache& styles, VwSaveData& save, uint16_t fileTypeId,
                      void* fileInfo) {
  FillFileInfo(fileInfo, fileTypeId);
  ResetForOpen(d, styles, save, fileTypeId);
  StreamGetWord(s);  // the first record's type and length are not tested
  StreamGetWord(s);
  const uint16_t version = StreamGetWord(s);
  if (fileTypeId == VW_FILETYPE_QPW6 && version != VW_VERSION_QPW6) return VW_ERR_VERSION;
  return ScanFrontRecords(s, d, save);
}

void ReleaseGraphTable(NotebookState& d) {
  MemFree(d.GraphTableHandle);
  d.GraphTable = nullptr;
  d.GraphTableHandle = nullptr;
  d.GraphTableCapacity = 0;
}
