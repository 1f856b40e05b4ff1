// Custom number formats (record 230): the format text is read once,
// character by character, and boiled down to the display type, precision
// and flags that cells using the format receive.  Number formats give a
// type and a count of decimals; date and time formats give field flags and
// the order of their fields, packed three bits per field group.
#include "notebook/format_parser.h"

#include "stream/stream.h"

namespace {

// Field groups of the packed order
constexpr int kWeekday = 0, kMonth = 1, kDayGroup = 2, kYear = 3, kHour = 4;

enum class Mode : uint8_t { None, Number, DateTime };

struct Parser {
  StreamBuffer* s;
  const uint16_t* order;
  NumFormat* f;
  Mode mode = Mode::None;
  int position = 0;
  bool hourSeen = false;
  bool ended = false;  // the text's NUL (or the end of the data) was fetched

  // Next text character; 0 at the NUL and ever after, so that no construct
  // reads past the end of its text.
  int Fetch() {
    if (ended) return 0;
    const int16_t b = StreamGetByte(s);
    if (b <= 0) {
      ended = true;
      return 0;
    }
    return b;
  }

  void TakePosition(int group) {
    const int p = position > 4 ? 4 : position;
    f->Precision = static_cast<uint16_t>(f->Precision | order[5 * group + p]);
    ++position;
  }

  void Set(uint32_t bits) { f->DisplayFlags |= bits; }
};

bool Is(int c, char upper) { return c == upper || c == upper + ('a' - 'A'); }
bool IsQuote(int c) { return c == '"' || c == '\''; }

// One action of the table; returns the next character to act on.
int Act(Parser& p, int c) {
  const bool number = p.mode == Mode::Number;
  const bool dateTime = p.mode == Mode::DateTime;
  if (IsQuote(c)) {
    c = p.Fetch();
    while (!IsQuote(c) && c != 0) c = p.Fetch();
    return c != 0 ? p.Fetch() : c;
  }
  switch (c) {
    case '$':
      if (number) p.f->DisplayType = FMT_CURRENCY;
      return p.Fetch();
    case '%':
      if (number) p.f->DisplayType = FMT_PERCENT;
      return p.Fetch();
    case ',':
      if (number) p.Set(FMT_FLAG_THOUSANDS);
      return p.Fetch();
    case '.':
      if (number) {
        c = p.Fetch();
        while (c == '0' || c == '9') {
          c = p.Fetch();
          ++p.f->Precision;
        }
        return c;
      }
      if (dateTime) p.Set(FMT_FLAG_DOTS);
      return p.Fetch();
    case ';':
      while (c != 0) c = p.Fetch();
      return c;
    case 'A': {
      const int x = p.Fetch();
      p.Fetch();
      c = p.Fetch();
      if (x == 'M' && c == 'M') {
        if (p.f->DisplayFlags & (FMT_FLAG_SECONDS | FMT_FLAG_MINUTES)) p.Set(FMT_FLAG_AMPM);
        c = p.Fetch();
      }
      return c;
    }
    default: break;
  }
  if (Is(c, 'D')) {
    if (dateTime) {
      p.Set(FMT_FLAG_DAY);
      p.TakePosition(kDayGroup);
    }
    c = p.Fetch();
    return Is(c, 'D') ? p.Fetch() : c;
  }
  if (Is(c, 'E')) {
    if (number) p.f->DisplayType = FMT_EXPONENTIAL;
    return p.Fetch();
  }
  if (Is(c, 'H')) {
    p.TakePosition(kHour);
    p.hourSeen = true;
    c = p.Fetch();
    return Is(c, 'H') ? p.Fetch() : c;
  }
  if (Is(c, 'M')) {
    if (!dateTime) return p.Fetch();
    c = p.Fetch();
    if (Is(c, 'M')) {
      c = p.Fetch();
      if (c != 'o' && p.hourSeen) {
        p.Set(FMT_FLAG_MINUTES);
      } else {
        p.Set(FMT_FLAG_MONTH_DIGITS | FMT_FLAG_MONTH_NUMBER);
        p.TakePosition(kMonth);
      }
      return (c == 'o' || c == 'i') ? p.Fetch() : c;
    }
    if (c == 'i') {
      p.Set(FMT_FLAG_MINUTES);
      return p.Fetch();
    }
    if (c == 'o') {
      c = p.Fetch();
      if (Is(c, 'N')) {
        c = p.Fetch();
        if (Is(c, 'T')) {
          p.Set(FMT_FLAG_MONTH_FULL);
          p.Fetch();
          c = p.Fetch();
        } else {
          p.Set(FMT_FLAG_MONTH_SHORT);
        }
        p.Set(FMT_FLAG_NAMES);
      } else {
        p.Set(FMT_FLAG_MONTH_DIGITS | FMT_FLAG_MONTH_NUMBER);
      }
      p.TakePosition(kMonth);
      return c;
    }
    if (p.hourSeen) {
      p.Set(FMT_FLAG_MINUTES);
    } else {
      p.Set(FMT_FLAG_MONTH_NUMBER | FMT_FLAG_MONTH_DIGITS);
      p.TakePosition(kMonth);
    }
    return c;
  }
  if (Is(c, 'N')) {
    p.mode = Mode::Number;
    return p.Fetch();
  }
  if (Is(c, 'S')) {
    while (Is(c, 'S')) c = p.Fetch();
    if (p.hourSeen) {
      p.f->DisplayFlags &= ~FMT_FLAG_MINUTES;
      p.Set(FMT_FLAG_SECONDS);
    }
    return c;
  }
  if (Is(c, 'T')) {
    p.f->DisplayType = FMT_CUSTOM;
    p.mode = Mode::DateTime;
    return p.Fetch();
  }
  if (Is(c, 'W')) {
    if (!dateTime) return p.Fetch();
    c = p.Fetch();
    const bool d = Is(c, 'D');
    if (d || Is(c, 'E')) {
      p.Set((d ? FMT_FLAG_WEEKDAY_SHORT : FMT_FLAG_WEEKDAY_LONG) | FMT_FLAG_NAMES);
      p.TakePosition(kWeekday);
      c = p.Fetch();
      if (c != 0) {
        while (!Is(c, 'Y') && c != 0) c = p.Fetch();
        if (Is(c, 'Y')) c = p.Fetch();
      }
    }
    return c;
  }
  if (Is(c, 'Y')) {
    int count = 0;
    while (Is(c, 'Y')) {
      ++count;
      c = p.Fetch();
    }
    p.Set(count >= 3 ? FMT_FLAG_YEAR_LONG : FMT_FLAG_YEAR_SHORT);
    p.TakePosition(kYear);
    return c;
  }
  return p.Fetch();
}

}  // namespace

void InitFieldOrderTable(NotebookState& d) {
  // Entry 5g + k holds (k + 1) * 8^g: position k + 1 in bits 3g..3g+2.
  for (int g = 0; g < 5; ++g)
    for (int k = 0; k < 5; ++k)
      d.FieldOrderTable[5 * g + k] = static_cast<uint16_t>((k + 1) << (3 * g));
}

uint16_t ParseCustomFormat(StreamBuffer* s, NotebookState& d) {
  if (d.NumFormatCount >= kNumFormatMax) return 1;
  NumFormat& f = d.NumFormats[d.NumFormatCount];
  f.FormatId = StreamGetWord(s);
  f.DisplayType = FMT_GENERAL;
  f.Precision = 0;
  f.DisplayFlags = 0;
  Parser parser{s, d.FieldOrderTable, &f};
  int c = parser.Fetch();
  while (c != 0) {
    c = Act(parser, c);
    if (parser.position > 4) parser.position = 4;
  }
  ++d.NumFormatCount;
  return 0;
}
