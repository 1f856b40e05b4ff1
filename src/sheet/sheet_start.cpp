// The sheet section start.  A sheet's records begin with a header (start,
// name, widths, extent) closed by record 150; the cell records follow, one
// column after the other, until record 203.  The header is read once, the
// name and every column go to the host, and one pass over the cell area
// notes where each column's first cell lies, so that cell reading never
// searches from the start of the sheet.
#include "sheet/sheet_start.h"

#include <cstring>

#include "notebook/records.h"
#include "stream/le_read.h"
#include "stream/output.h"
#include "stream/record_body.h"
#include "stream/stream.h"

namespace {

constexpr uint16_t kExtentEntrySize = 6;
constexpr int kNameMax = 19;
constexpr uint16_t kHighestColumn = kMaxColumns - 1;

// Stored widths are in 1/144 of a character, rounded to the nearest.
inline uint32_t DefaultWidthChars(int16_t stored) {
  return static_cast<uint32_t>((static_cast<int32_t>(stored) + 72) / 144);
}
inline uint32_t ColumnWidthChars(uint16_t stored) { return ((stored & 0x3FFFu) + 72u) / 144u; }

struct SheetHeader {
  char Name[kNameMax + 1];
  uint32_t DefaultWidth;
  bool WidthSeen;        // a record 216 was met in the header
  uint32_t WidthRecPos;  // header offset of the first record 216
  int32_t PendingCol;    // column of the next width record, -1 for none
};

// Record 907 may be longer than its length word can say: past its stated
// body, the record 802 after it is probed for.
void SkipLongRecord(StreamBuffer* s, RecordBody& body) {
  BodySkipRest(body);
  StreamSource source{s};
  ProbeLongRecordEnd(source);
}

void ReadSheetName(RecordBody& body, char* name) {
  // An empty record names nothing: the name stays as it was.
  if (body.Len == 0) return;
  int n = 0;
  uint8_t c = 0;
  do {
    c = BodyByte(body);
    name[n++] = static_cast<char>(c);
  } while (BodyLeft(body) && c != 0 && n < kNameMax);
  name[n] = 0;
}

// The header loop: returns false when the data ends before record 150.
bool ReadSheetHeader(const SheetParts& p, SheetHeader& h) {
  StreamBuffer* s = p.Stream;
  VwSaveData& save = *p.Save;
  for (;;) {
    const uint32_t at = StreamTell(s);
    const uint16_t type = StreamGetWord(s);
    RecordBody body = BodyOf(s, StreamGetWord(s));
    bool last = false;
    switch (type) {
      case kRecExtent:
        last = true;
        for (uint16_t i = 0; i < body.Len / kExtentEntrySize; ++i) {
          uint16_t col = BodyWord(body);
          BodyWord(body);
          const uint16_t rows = static_cast<uint16_t>(BodyWord(body) + 1u);
          if (col > kHighestColumn) col = kHighestColumn;  // no column past the tables
          if (col > save.LastCol) save.LastCol = col;
          if (rows > save.RowCount) save.RowCount = rows;
        }
        break;
      case kRecSheetStart:
        if (body.Len == 0) break;
        save.SheetNum = BodyByte(body);
        std::memcpy(h.Name, "Sheet ", 7);
        ColumnLetters(save.SheetNum, h.Name + 6);
        break;
      case kRecSheetName:
        ReadSheetName(body, h.Name);
        break;
      case kRecDefaultWidth:
        if (body.Len >= 2) h.DefaultWidth = DefaultWidthChars(static_cast<int16_t>(BodyWord(body)));
        break;
      case kRecColumnWidth:
        // Only the first counts here; the column loop follows the chain.
        if (!h.WidthSeen && body.Len >= 2) {
          h.WidthSeen = true;
          h.WidthRecPos = at;
          h.PendingCol = BodyWord(body);
        }
        break;
      case kRecLongRecord:
        SkipLongRecord(s, body);
        break;
      case kRecEndOfData:
        return false;
      default:
        break;
    }
    BodySkipRest(body);
    if (last) return true;
  }
}

// The cell area begins at the first cell record after the header.  A sheet
// without cells keeps its area right after the header: the search ends at
// this sheet's own end (203) or the next sheet's start (202) as well, so an
// empty sheet never takes the next sheet's cells for its own.
uint32_t FindCellAreaStart(StreamBuffer* s, uint32_t afterHeader) {
  for (;;) {
    const uint32_t at = StreamTell(s);
    const uint16_t type = StreamGetWord(s);
    const uint16_t len = StreamGetWord(s);
    if (IsCellRecord(type)) return at;
    if (type == kRecEndOfFile || type == kRecEndOfData || type == kRecSheetStart || type == kRecCellAreaEnd)
      return afterHeader;
    StreamSeek(s, len, kSeekCur);
  }
}

// Width records are used while they follow one another directly and ascend
// by column; after reading one, the next record tells the next pending
// column.
uint32_t TakeColumnWidth(StreamBuffer* s, SheetHeader& h) {
  StreamGetWord(s);
  RecordBody body = BodyOf(s, StreamGetWord(s));
  BodyWord(body);
  const uint32_t width = body.Len >= 4 ? ColumnWidthChars(BodyWord(body)) : h.DefaultWidth;
  BodySkipRest(body);
  h.PendingCol = -1;
  const uint16_t type = StreamGetWord(s);
  RecordBody next = BodyOf(s, StreamGetWord(s));
  if (type == kRecColumnWidth && next.Len >= 2) {
    h.PendingCol = BodyWord(next);
    StreamSeek(s, static_cast<uint32_t>(-6), kSeekCur);
  }
  return width;
}

void AnnounceColumns(const SheetParts& p, SheetHeader& h) {
  StreamBuffer* s = p.Stream;
  if (h.WidthSeen) StreamSeek(s, h.WidthRecPos, kSeekSet);
  for (uint16_t col = 0; col <= p.Save->LastCol; ++col) {
    ColumnRec rec{};
    rec.Size = 48;
    rec.Width = h.WidthSeen && col == h.PendingCol ? TakeColumnWidth(s, h) : h.DefaultWidth;
    ColumnLetters(static_cast<int16_t>(col), rec.Name);
    SoColumn(*p.Out, &rec);
  }
}

}  // namespace

int ColumnLetters(int16_t n, char* out) {
  char rev[8];
  int count = 0;
  for (int32_t v = n; v >= 0; v = v / 26 - 1) rev[count++] = static_cast<char>('A' + v % 26);
  for (int i = 0; i < count; ++i) out[i] = rev[count - 1 - i];
  out[count] = 0;
  return count;
}

void ClearColumnTables(SheetState& d) {
  std::memset(d.ColFirstCell, 0, sizeof d.ColFirstCell);
  std::memset(d.ColHintPos, 0, sizeof d.ColHintPos);
  // No row a sheet delivers: a column without a hint has no hint row.
  std::memset(d.ColHintRow, 0xFF, sizeof d.ColHintRow);
}

uint32_t ScanColumnStarts(StreamBuffer* s, const VwSaveData& save, SheetState& d) {
  // The columns' windows serve the tables built here only: a new sheet, or
  // a new open of the same stream, starts them empty.
  StreamDropKeptWindows(s);
  // The column of the last cell read, or none: a column's cells lie
  // together, so only a cell whose column differs from the one before can
  // be its column's first, or lie past the last column, which ends the
  // cell area after it.
  uint32_t before = UINT32_MAX;
  bool pastLast = false;
  for (;;) {
    // The records that lie wholly in the window, with the next record's
    // first byte, are read from it in a tight loop; the window's last
    // record goes through the fetches below, which refill.
    {
      // The step from record to record is the loop's one chain of
      // dependent loads: it is a load and an add, with the window's end
      // as an address to test against.  The next record's address is
      // formed as a number, since a record's end may lie far past the
      // window.
      const uint8_t* const from = s->Cursor;
      const uint8_t* const stop = from + (s->BytesLeft > 0 ? s->BytesLeft : 0);
      const uint32_t fromAt = s->BufferStart + s->BufferCount - static_cast<uint32_t>(stop - from);
      const uint8_t* c = from;
      // A record is read here when the next one's header lies in the window
      // too, so that the next round needs no test of its own.
      const uintptr_t lastHead = reinterpret_cast<uintptr_t>(stop) - kRecHeaderSize;
      if (!pastLast && stop - from >= kRecHeaderSize) for (;;) {
        const uint16_t type = Le16(c, 0);
        const uint16_t len = Le16(c, 2);
        const uintptr_t next = reinterpret_cast<uintptr_t>(c) + kRecHeaderSize + len;
        if (next > lastHead) break;
        // Cell records first: nearly every record is one.
        if (IsCellRecord(type)) [[likely]] {
          if (len > 0) {
            const uint8_t col = c[kRecHeaderSize + kCellColAt];
            if (col != before) [[unlikely]] {
              before = col;
              if (d.ColFirstCell[col] == 0) d.ColFirstCell[col] = fromAt + static_cast<uint32_t>(c - from);
              if (col > save.LastCol) {
                pastLast = true;
                c = reinterpret_cast<const uint8_t*>(next);
                break;
              }
            }
          }
        } else if (type == kRecCellAreaEnd || type == kRecEndOfData || type == kRecSheetStart) {
          StreamTake(s, static_cast<uint32_t>(c - from) + kRecHeaderSize);
          return fromAt + static_cast<uint32_t>(c - from);
        }
        c = reinterpret_cast<const uint8_t*>(next);
      }
      StreamTake(s, static_cast<uint32_t>(c - from));
    }
    const uint32_t at = StreamTell(s);
    if (pastLast) return at;
    const uint16_t type = StreamGetWord(s);
    RecordBody body = BodyOf(s, StreamGetWord(s));
    // A cell area without its 203 still ends where the next sheet starts.
    if (type == kRecCellAreaEnd || type == kRecEndOfData || type == kRecSheetStart) return at;
    // Only a cell's column byte, its first, is read here.
    static_assert(kCellColAt == 0);
    if (IsCellRecord(type) && body.Len >= 1) {
      const uint8_t col = BodyByte(body);
      before = col;
      pastLast = col > save.LastCol;
      if (d.ColFirstCell[col] == 0) d.ColFirstCell[col] = at;
    }
    BodySkipRest(body);
  }
}

uint16_t SheetSectionStart(const SheetParts& p) {
  StreamBuffer* s = p.Stream;
  VwSaveData& save = *p.Save;
  SheetState& d = *p.Sheet;
  save.CurRow = save.CurCol = save.LastCol = save.RowCount = 0;
  d.SheetEnded = 0;
  SheetHeader h{};
  h.DefaultWidth = 9;
  h.PendingCol = -1;

  if (!ReadSheetHeader(p, h)) {
    // Nothing to read in this sheet; the sheet end then ends the document
    // instead of going back to an area of an earlier sheet.
    save.SheetFailed = 1;
    save.CellAreaStart = save.CellAreaEnd = StreamTell(s);
    return VW_ERR_READ;
  }
  save.SheetFailed = 0;

  SoSectionName(*p.Out, h.Name);
  SoColumnsBegin(*p.Out);
  const uint32_t area = FindCellAreaStart(s, StreamTell(s));
  d.SheetCellStart[save.SheetNum] = area;
  save.CellAreaStart = area;

  ClearColumnTables(d);
  AnnounceColumns(p, h);
  SoColumnsEnd(*p.Out);

  StreamSeek(s, area, kSeekSet);
  save.CellAreaEnd = ScanColumnStarts(s, save, d);
  d.LoadedSheet = save.SheetNum;
  StreamSeek(s, area, kSeekSet);
  return 0;
}
