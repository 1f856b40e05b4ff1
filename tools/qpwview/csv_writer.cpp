// CSV writer: one file per sheet, each row written as it arrives.  Fields
// are quoted as RFC 4180 asks (a field holding a comma, a double quote, CR
// or LF is put in double quotes, inner quotes doubled; records end in
// CRLF).  Every row has one field per column so that columns line up.
#include <cstdint>
#include <cstring>
#include <string>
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
bool NeedsQuotes(const std::string& text) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto hasZeroByte = [](uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (hasZeroByte(w ^ (kOnes * ',')) || hasZeroByte(w ^ (kOnes * '"')) || hasZeroByte(w ^ (kOnes * '\r')) ||
        hasZeroByte(w ^ (kOnes * '\n')))
      return true;
  }
  for (; i < n; ++i)
    if (p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n') return true;
  return false;
}

void AppendField(std::string& line, const std::string& text) {
  if (!NeedsQuotes(text)) {
    line += text;
    return;
  }
  line += '"';
  for (char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

class CsvWriter final : public Writer {
 public:
  CsvWriter(const DocumentInfo& doc, bool raw) : doc_(doc), raw_(raw) {}

  qpwhost::CellTexts Texts() const override { return {!raw_, raw_}; }

  void BeginSheet(const qpwhost::SheetInfo& sheet) override {
    current_ = OutputFile(doc_.outDir + "/" + CsvFileName(doc_.stem, sheet.index, sheet.name));
  }

  void Row(uint32_t, const std::vector<qpwhost::Cell>& cells) override {
    line_.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) line_ += ',';
      AppendField(line_, raw_ ? cells[i].raw : cells[i].display);
    }
    line_ += "\r\n";
    current_.Write(line_);
  }

  void EndSheet() override { done_.push_back(std::move(current_)); }

  bool Commit(std::vector<std::string>& written, std::string& why) override {
    for (OutputFile& f : done_) {
      if (!f.Commit(why)) return false;
      written.push_back(f.path());
    }
    return true;
  }

 private:
  DocumentInfo doc_;
  bool raw_;
  OutputFile current_;
  std::vector<OutputFile> done_;
  std::string line_;
};

}  // namespace

std::unique_ptr<Writer> MakeCsvWriter(const DocumentInfo& doc, bool raw) {
  return std::make_unique<CsvWriter>(doc, raw);
}

std::string SafeFileName(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || (c == '.' && !out.empty());
    if (keep) out += static_cast<char>(c);
    else if (!out.empty() && out.back() != '_') out += '_';
    if (out.size() >= 40) break;
  }
  while (!out.empty() && (out.back() == '_' || out.back() == '.')) out.pop_back();
  return out.empty() ? "sheet" : out;
}

std::string CsvFileName(const std::string& stem, int index, const std::string& sheetName) {
  return stem + "-" + std::to_string(index + 1) + "-" + SafeFileName(sheetName) + ".csv";
}

}  // namespace qpwview
