// CSV writer: one file per sheet, each row written as it arrives.  Fields
// are quoted as RFC 4180 asks (a field holding a comma, a double quote, CR
// or LF is put in double quotes, inner quotes doubled; records end in
// CRLF).
//
// With csvSafe, a label (a text cell) whose text begins with "=", "+",
// "-", "@", a tab or a carriage return gets an apostrophe before it, so
// that a spreadsheet program opening the file runs no formula; numbers
// keep their signs.  It changes the text, so it is asked for.
//
// A sheet's extent often claims far more than it holds, so the CSV ends
// with its last row and last column that hold any text: empty rows are
// held back until a row with text comes (and dropped at the sheet's end),
// and every row has one field per column up to the widest row's last
// field, so that columns line up.  The width is known only at the end; a
// row is written padded to the widest row so far, and when a later row is
// wider the file is read back once and its earlier records padded.
//
// A record of one empty field is written as "" (as Python's csv module
// writes it): an empty line is taken for no record at all by most CSV
// readers, which would move every later row of a one-column sheet up.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "output_file.h"
#include "writer.h"

namespace qpwview {

namespace {

// Whether a field holds a comma, a double quote, CR or LF.  Long labels
// make this scan the writer's main cost, so it looks at eight bytes at a
// time: a byte equal to one of the four is a zero byte of the word xor
// that byte repeated, and (x - 0x01..) & ~x & 0x80.. is non-zero exactly
// when x has a zero byte.
constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

inline uint64_t ZeroBytes(uint64_t x) { return (x - kOnes) & ~x; }  // its high bits mark zero bytes

inline bool Special(uint64_t w) {
  return ((ZeroBytes(w ^ (kOnes * ',')) | ZeroBytes(w ^ (kOnes * '"')) | ZeroBytes(w ^ (kOnes * '\r')) |
           ZeroBytes(w ^ (kOnes * '\n'))) &
          kHighs) != 0;
}

bool NeedsQuotes(const char* p, size_t n) {
  uint64_t w = 0;
  // Whole words, then the last eight bytes (overlapping the words before);
  // n >= 8.
  for (size_t i = 0; i + 8 <= n; i += 8) {
    std::memcpy(&w, p + i, 8);
    if (Special(w)) return true;
  }
  std::memcpy(&w, p + n - 8, 8);
  return Special(w);
}

// Copies a text of at most 16 bytes (most fields are numbers and short
// labels) as two words, overlapping when it is shorter, unless it needs
// quotes; false, with nothing written, when it does.
inline bool PutShort(char* out, const char* p, size_t n) {
  if (n >= 8) {
    uint64_t lo, hi;
    std::memcpy(&lo, p, 8);
    std::memcpy(&hi, p + n - 8, 8);
    if (Special(lo) || Special(hi)) return false;
    std::memcpy(out, &lo, 8);
    std::memcpy(out + n - 8, &hi, 8);
    return true;
  }
  if (n >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    if (Special(lo | static_cast<uint64_t>(hi) << 32)) return false;  // zero bytes are none of the four
    std::memcpy(out, &lo, 4);
    std::memcpy(out + n - 4, &hi, 4);
    return true;
  }
  for (size_t i = 0; i < n; ++i)
    if (p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n') return false;
  std::memcpy(out, p, n);
  return true;
}

// Writes a field at `out`, which has room for 2 * size + 3 bytes (every
// byte a doubled quote, the quotes around and the apostrophe); returns the
// field's end.  `apostrophe` puts one before the text, inside the quotes
// when there are any (the apostrophe itself never needs them).
inline char* PutField(char* out, const std::string& text, bool apostrophe) {
  const char* p = text.data();
  size_t n = text.size();
  *out = '\'';
  char* const at = out + apostrophe;
  if (n <= 16) {
    if (PutShort(at, p, n)) return at + n;
  } else if (!NeedsQuotes(p, n)) {
    std::memcpy(at, p, n);
    return at + n;
  }
  *out++ = '"';
  *out = '\'';
  out += apostrophe;
  // The text runs between its double quotes are copied whole; each quote
  // is doubled.
  while (const void* q = std::memchr(p, '"', n)) {
    const auto run = static_cast<size_t>(static_cast<const char*>(q) - p) + 1;  // through the quote
    std::memcpy(out, p, run);
    out += run;
    *out++ = '"';
    p += run;
    n -= run;
  }
  std::memcpy(out, p, n);
  out += n;
  *out++ = '"';
  return out;
}

// Pads every record of CSV text this writer wrote to `width` fields.
// Outside quotes a comma ends a field and CR starts the record's CRLF (a
// field holding a CR is quoted); a doubled quote inside a quoted field
// leaves the state as it was.  A record that is "" alone (one empty field,
// written so while the sheet was one column wide) becomes empty fields.
void PadRecords(const ReadBack& from, size_t width, OutputFile& to) {
  std::vector<char> in(64 * 1024);
  std::string out;
  bool quoted = false;
  bool atStart = true;  // nothing of the record copied yet
  size_t heldQuotes = 0;  // quotes opening the record, not copied yet
  size_t fields = 1;
  size_t n;
  while ((n = from(in.data(), in.size())) > 0) {
    out.clear();
    for (size_t i = 0; i < n; ++i) {
      const char c = in[i];
      if (atStart) {
        if (c == '"' && heldQuotes < 2) {
          quoted = !quoted;
          ++heldQuotes;
          continue;
        }
        const bool emptyField = heldQuotes == 2 && c == '\r';
        if (!emptyField) out.append(heldQuotes, '"');
        heldQuotes = 0;
        atStart = false;
      }
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && c == ',') {
        ++fields;
      } else if (!quoted && c == '\r') {
        if (fields < width) out.append(width - fields, ',');
        fields = 1;
      } else if (!quoted && c == '\n') {
        atStart = true;
      }
      out += c;
    }
    to.Write(out);
  }
}

class CsvWriter final : public Writer {
 public:
  CsvWriter(const DocumentInfo& doc, bool raw) : doc_(doc), raw_(raw), safe_(doc.csvSafe) {}

  qpwhost::CellTexts Texts() const override { return {!raw_, raw_}; }

  void BeginSheet(const qpwhost::SheetInfo& sheet) override {
    current_ = OpenOutput(doc_, CsvFileName(doc_.stem, sheet.index, sheet.name));
    width_ = firstWidth_ = 0;
    heldEmpty_ = 0;
  }

  void Row(uint32_t, const std::vector<qpwhost::Cell>& cells) override {
    size_t used = cells.size();
    while (used > 0 && Text(cells[used - 1]).empty()) --used;
    if (used == 0) {
      ++heldEmpty_;
      return;
    }
    if (firstWidth_ == 0) firstWidth_ = used;
    width_ = std::max(width_, used);
    if (heldEmpty_ > 0) {
      if (width_ == 1) line_ = "\"\"";
      else line_.assign(width_ - 1, ',');
      line_ += "\r\n";
      for (; heldEmpty_ > 0; --heldEmpty_) current_.Write(line_);
    }
    // The record is put together in the file's buffer, with room for the
    // worst case, so a field is one copy and no string bookkeeping.
    size_t room = width_ + 2;  // the commas and CRLF
    for (size_t i = 0; i < used; ++i) room += 2 * Text(cells[i]).size() + 3;  // an apostrophe, doubled at worst
    char* const start = current_.Room(room);
    char* p = start;
    for (size_t i = 0; i < used; ++i) {
      const std::string& text = Text(cells[i]);
      const bool guard = safe_ && cells[i].type == qpwhost::CellType::Label && RunsAsFormula(text);
      p = PutField(p, text, guard);
      *p++ = ',';
    }
    // The commas of the empty fields up to the widest row's width; the
    // last field's comma becomes the CR.
    for (size_t i = used; i < width_; ++i) *p++ = ',';
    p[-1] = '\r';
    *p++ = '\n';
    current_.Wrote(static_cast<size_t>(p - start));
  }

  void EndSheet() override {
    // Rows written before the widest one get their missing fields.
    if (firstWidth_ < width_) current_.Rewrite([this](const ReadBack& from) { PadRecords(from, width_, current_); });
    current_.Settle();
    done_.push_back(std::move(current_));
  }

  bool Commit(std::vector<std::string>& written, std::string& why) override {
    for (OutputFile& f : done_) {
      if (!f.Commit(why)) return false;
      written.push_back(f.path());
    }
    return true;
  }

 private:
  // A text a spreadsheet program would take for a formula.
  static bool RunsAsFormula(const std::string& text) {
    return !text.empty() && text[0] != '\0' && std::strchr("=+-@\t\r", text[0]) != nullptr;
  }

  DocumentInfo doc_;
  bool raw_;
  bool safe_;
  OutputFile current_;
  std::vector<OutputFile> done_;
  std::string line_;          // a held-back empty record
  size_t width_ = 0;       // fields of the widest row so far
  size_t firstWidth_ = 0;  // fields of the first row written
  size_t heldEmpty_ = 0;   // empty rows not written yet

  const std::string& Text(const qpwhost::Cell& c) const { return raw_ ? c.raw : c.display; }
};

}  // namespace

std::unique_ptr<Writer> MakeCsvWriter(const DocumentInfo& doc, bool raw) {
  return std::make_unique<CsvWriter>(doc, raw);
}

}  // namespace qpwview
