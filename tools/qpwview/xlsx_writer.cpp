// XLSX writer.  Rows go to libxlsxwriter as they arrive; the workbook is
// assembled into STEM.xlsx.part at Commit and renamed into place, so a
// notebook that fails half way leaves nothing behind (libxlsxwriter creates
// the file only when the workbook is closed).
//
// Choices a reader should know:
// - A cell holds the value the notebook holds: integers and numbers as
//   numbers, labels and string results as strings, serial dates and times
//   as their serial numbers with a date or time format code.  The XLSX
//   1900 calendar counts a 29 February 1900 that did not exist, so it
//   agrees with the notebook's dates from serial 61 (1 March 1900) on and
//   shows serials 2 to 60 one day later than the notebook does.
// - Format codes are written from the host's description of a cell's
//   format (qpwhost/format.h), the one its displayed text is made from.
// - A date the notebook shows before 1 January 1900 (serials below 2: day
//   0 is 30 December 1899), or a time of day of a negative serial, has no
//   serial in the workbook's calendar (which shows serial 0 as 0 January
//   1900 and negative ones as #####).  Such a cell holds the text the
//   notebook shows, as a string, and its serial is kept in the cell's
//   comment ("serial -5"): the comment stays with the cell wherever it is
//   moved or sorted to, and a program reads it as any comment.  The
//   manifest counts these cells (datesBefore1900).
// - A date or time format on a value the notebook itself shows as a plain
//   number (a date before the year 1 or past 31 December 9999) becomes
//   General, so the number stays readable instead of showing as #####.
// - A number that is no number (NaN, infinity) becomes the text ERR, which
//   is what the notebook shows: an XLSX number cannot hold it.
// - Horizontal alignment is written only where it differs from the cell
//   type's own (labels left, numbers right), so a default stays a default.
// - A label longer than 32,767 characters, the most a cell holds, is cut.
// - Column widths are the sheet's, in characters, at most 255.
// - A chart's worksheet holds one picture at A1 at the PNG's own pixel
//   size, which keeps the drawing's proportions.
#include "xlsx_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "qpwhost/format.h"
#include "qpwhost/utf8.h"
#include "lazy_libs.h"
#include "memory.h"
#include "output_file.h"
#include "raster.h"

namespace qpwview {

namespace {

constexpr size_t kMaxNameChars = 31;      // a worksheet name
constexpr size_t kMaxCellChars = 32767;   // a cell's text
constexpr double kMaxColumnWidth = 255;   // characters
constexpr double kLastDateSerial = 2958465;  // 31 December 9999
constexpr double kFirstShownJdn = 1721426;   // 1 January 1, the first day the notebook's texts show as a date
constexpr double kJdn1900 = 2415021;         // 1 January 1900, the first day of the workbook's calendar

// ---- Names --------------------------------------------------------------------

// The first `chars` characters of `s`, never cutting one in two.
std::string Utf8Prefix(const std::string& s, size_t chars) { return s.substr(0, qpwhost::Utf8PrefixSize(s, chars)); }

// Worksheet names clash regardless of case; the letters a Windows-1252
// name can hold fold to their small forms.
std::string FoldCase(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const qpwhost::Utf8Char c = qpwhost::DecodeUtf8(s, i);
    i += c.size;
    char32_t cp = c.codePoint;
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) cp += 0x20;
    else if (cp == 0x160 || cp == 0x152 || cp == 0x17D) cp += 1;  // Š Œ Ž
    else if (cp == 0x178) cp = 0xFF;                                // Ÿ
    qpwhost::AppendUtf8(out, cp);
  }
  return out;
}

// ---- The workbook ---------------------------------------------------------------

// libxlsxwriter prints its own complaint on stderr before it returns an
// error; the command says why in its one line, so stderr is closed to it
// while it works.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) {
      std::fflush(stderr);
      dup2(null, STDERR_FILENO);
    }
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

class XlsxWriter final : public Writer {
 public:
  XlsxWriter(const DocumentInfo& doc, const std::string& notebookPath, ChartPngRenderer renderer)
      : path_(doc.outDir + "/" + doc.stem + ".xlsx"),
        part_(path_ + ".part"),
        renderer_(std::move(renderer)),
        losses_(doc.losses) {
    std::string why;
    if (!lazy::LoadXlsxLibrary(why)) {
      Fail(why);
      return;
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    AnnouncePartFile(part_);  // the library makes it when the workbook is closed
    QuietStderr quiet;
    workbook_ = workbook_new_opt(part_.c_str(), &options);
    if (!workbook_) {
      Fail("cannot start the workbook");
      return;
    }
    // The notebook's own time instead of now: the same notebook gives the
    // same bytes.
    struct stat st {};
    if (stat(notebookPath.c_str(), &st) == 0 && st.st_mtime > 0) {
      lxw_doc_properties props{};
      props.created = st.st_mtime;
      workbook_set_properties(workbook_, &props);
    }
  }

  ~XlsxWriter() override {
    if (workbook_) lxw_workbook_free(workbook_);
    unlink(part_.c_str());  // a file only, never a folder that took its name
  }

  // Only the values and their format fields are read, never the texts.
  qpwhost::CellTexts Texts() const override { return {false, false}; }

  void BeginSheet(const qpwhost::SheetInfo& sheet) override {
    sheet_ = AddWorksheet(sheet.name, "Sheet " + std::to_string(sheet.index + 1));
    dateBase_ = sheet.dateBase;
    if (!sheet_) return;
    for (size_t c = 0; c < sheet.columns.size(); ++c) {
      const auto stored = static_cast<int32_t>(sheet.columns[c].width);  // a negative default width wraps
      const double width = std::clamp<double>(stored, 0, kMaxColumnWidth);
      Check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr),
            "a column width");
    }
  }

  void Row(uint32_t row, const std::vector<qpwhost::Cell>& cells) override {
    if (!sheet_ || !error_.empty()) return;
    for (size_t c = 0; c < cells.size(); ++c) {
      const qpwhost::Cell& cell = cells[c];
      const auto col = static_cast<lxw_col_t>(c);
      switch (cell.type) {
        case qpwhost::CellType::Empty: break;
        case qpwhost::CellType::Label: WriteText(row, col, cell.text, cell.format); break;
        case qpwhost::CellType::Integer: WriteNumber(row, col, cell, cell.integer); break;
        case qpwhost::CellType::Number:
          if (std::isfinite(cell.number)) WriteNumber(row, col, cell, cell.number);
          else WriteText(row, col, "ERR", cell.format);
          break;
      }
    }
  }

  void EndSheet() override { sheet_ = nullptr; }

  // A chart's worksheet is made when its drawing is complete.
  void Chart(ChartPicture& picture) override {
    if (!workbook_ || !error_.empty()) return;
    const qpwhost::ChartDrawing& drawing = picture.drawing();
    std::string own, why;
    const std::string* png = &own;
    const bool drawn = renderer_ ? renderer_(drawing, own, why) : picture.Png(png, why);
    if (!drawn) {
      Fail("the picture of chart " + std::to_string(drawing.info.index + 1) + ": " + why);
      return;
    }
    if (losses_ != nullptr) ++losses_->chartPictures;
    AddChartPicture(drawing.info, *png);
  }

  // A salvaged notebook's workbook says so in a custom document property,
  // "Salvaged", holding the reason.
  void Salvaged(const std::string&, const std::string& reason) override {
    if (workbook_ && error_.empty())
      Check(workbook_set_custom_property_string(workbook_, "Salvaged", reason.substr(0, 255).c_str()), "the salvage property");
  }

  bool Commit(std::vector<std::string>& written, std::string& why) override {
    if (error_.empty()) {
      QuietStderr quiet;
      errno = 0;
      const lxw_error err = workbook_close(std::exchange(workbook_, nullptr));
      const int sysErr = errno;
      // The file could not be made: the system's reason says more than the library's.
      if (err == LXW_ERROR_MEMORY_MALLOC_FAILED || (err != LXW_NO_ERROR && sysErr == ENOMEM))
        throw OutOfMemory("closing the workbook: " + std::string(lxw_strerror(err)));
      if (err == LXW_ERROR_CREATING_XLSX_FILE && sysErr != 0) error_ = std::strerror(sysErr);
      else if (err != LXW_NO_ERROR) error_ = lxw_strerror(err);
    }
    if (error_.empty() && std::rename(part_.c_str(), path_.c_str()) != 0) error_ = std::strerror(errno);
    if (!error_.empty()) {
      unlink(part_.c_str());  // a file only, never a folder that took its name
      why = path_ + ": " + error_;
      return false;
    }
    written.push_back(path_);
    return true;
  }

 private:
  // A chart's worksheet: the picture at A1 at its own pixel size, so the
  // drawing keeps its proportions.
  void AddChartPicture(const qpwhost::ChartInfo& chart, const std::string& png) {
    lxw_worksheet* ws = AddWorksheet(chart.name, "Chart " + std::to_string(chart.index + 1));
    if (!ws) return;
    lxw_image_options options{};
    options.x_scale = 1;
    options.y_scale = 1;
    std::string alt = chart.name.empty() ? "Chart " + std::to_string(chart.index + 1) : chart.name;
    options.description = alt.data();
    QuietStderr quiet;
    Check(worksheet_insert_image_buffer_opt(ws, 0, 0, reinterpret_cast<const unsigned char*>(png.data()), png.size(),
                                            &options),
          "a chart picture");
  }

  lxw_worksheet* AddWorksheet(const std::string& name, const std::string& fallback) {
    if (!workbook_ || !error_.empty()) return nullptr;
    const std::string unique = UniqueWorksheetName(name, fallback, usedNames_);
    QuietStderr quiet;
    lxw_worksheet* ws = workbook_add_worksheet(workbook_, unique.c_str());
    if (!ws) Fail("cannot add the worksheet " + unique);
    return ws;
  }

  void WriteNumber(uint32_t row, lxw_col_t col, const qpwhost::Cell& cell, double v) {
    const qpwhost::CellFormat& f = cell.format;
    const qpwhost::SerialKind serial = qpwhost::DescribeFormat(f).serial;
    bool general = false;
    if (serial != qpwhost::SerialKind::None) {
      const double jdn = std::floor(v) + dateBase_;
      // The notebook shows a plain number for a day it has no date for.
      general = jdn < kFirstShownJdn || v >= kLastDateSerial + 1;
      const bool beforeCalendar = serial == qpwhost::SerialKind::Time ? v < 0 : jdn < kJdn1900;
      if (!general && beforeCalendar) return WriteDateText(row, col, cell, v);
    }
    lxw_format* format = FormatFor(f, false, general);
    Check(worksheet_write_number(sheet_, row, col, v, format), "a number");
  }

  // A date or time the workbook's calendar cannot hold: the notebook's
  // text, with the serial in the cell's comment.
  void WriteDateText(uint32_t row, lxw_col_t col, const qpwhost::Cell& cell, double v) {
    qpwhost::DisplayText(cell, dateBase_, text_);
    Check(worksheet_write_string(sheet_, row, col, text_.c_str(), FormatFor(cell.format, true, true)), "a date");
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;  // the shortest that reads back the same
    comment_.assign("serial ").append(digits, end);
    Check(worksheet_write_comment(sheet_, row, col, comment_.c_str()), "a comment");
    if (losses_ != nullptr) ++losses_->datesBefore1900;
  }

  void WriteText(uint32_t row, lxw_col_t col, const std::string& text, const qpwhost::CellFormat& f) {
    lxw_format* format = FormatFor(f, true, true);
    if (text.size() > kMaxCellChars && qpwhost::Utf8Chars(text) > kMaxCellChars) {
      if (losses_ != nullptr) ++losses_->labelsCut;
      Check(worksheet_write_string(sheet_, row, col, Utf8Prefix(text, kMaxCellChars).c_str(), format), "a label");
      return;
    }
    Check(worksheet_write_string(sheet_, row, col, text.c_str(), format), "a label");
  }

  // One workbook format per combination of number format, alignment and
  // font bits met, found again by a key of the fields: no allocation for a
  // cell whose combination was met before.
  lxw_format* FormatFor(const qpwhost::CellFormat& f, bool text, bool general) {
    const bool plain = text || general;
    const uint64_t key = (plain ? 0 : uint64_t{f.kind} | uint64_t{f.detail} << 8 | uint64_t{f.flags} << 24) |
                         uint64_t{f.align & 3u} << 56 | uint64_t{f.fontBits & 0xFu} << 58 |
                         uint64_t{text} << 62;
    if (haveLast_ && key == lastKey_) return lastFormat_;
    auto it = formats_.find(key);
    if (it == formats_.end()) it = formats_.emplace(key, MakeFormat(f, text, plain)).first;
    haveLast_ = true;
    lastKey_ = key;
    lastFormat_ = it->second;
    return it->second;
  }

  lxw_format* MakeFormat(const qpwhost::CellFormat& f, bool text, bool plain) {
    const std::string code = plain ? "General" : qpwhost::XlsxFormatCode(qpwhost::DescribeFormat(f));
    const uint16_t align = f.align <= ALIGN_CENTRE ? f.align : ALIGN_LEFT;
    const uint16_t natural = text ? ALIGN_LEFT : ALIGN_RIGHT;
    if (code == "General" && align == natural && (f.fontBits & 0xF) == 0) return nullptr;  // the default
    lxw_format* format = workbook_add_format(workbook_);
    if (!format) {
      Fail("cannot add a cell format");
      return nullptr;
    }
    if (code != "General") format_set_num_format(format, code.c_str());
    if (align != natural)
      format_set_align(format, align == ALIGN_CENTRE ? LXW_ALIGN_CENTER
                               : align == ALIGN_RIGHT ? LXW_ALIGN_RIGHT
                                                      : LXW_ALIGN_LEFT);
    if (f.fontBits & FONT_BOLD) format_set_bold(format);
    if (f.fontBits & FONT_ITALIC) format_set_italic(format);
    if (f.fontBits & FONT_UNDERLINE) format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (f.fontBits & FONT_STRIKEOUT) format_set_font_strikeout(format);
    return format;
  }

  void Check(lxw_error err, const char* what) {
    if (err == LXW_ERROR_MEMORY_MALLOC_FAILED) throw OutOfMemory(std::string("writing ") + what + " to the workbook");
    if (err != LXW_NO_ERROR && error_.empty()) error_ = std::string("cannot write ") + what + ": " + lxw_strerror(err);
  }
  void Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
  }

  std::string path_, part_;
  ChartPngRenderer renderer_;
  Losses* losses_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  uint32_t dateBase_ = 0;  // of the sheet being written
  std::string text_, comment_;  // of the last date written as text
  std::vector<std::string> usedNames_;
  std::unordered_map<uint64_t, lxw_format*> formats_;
  bool haveLast_ = false;
  uint64_t lastKey_ = 0;
  lxw_format* lastFormat_ = nullptr;
  std::string error_;  // the first failure; nothing more is written after it
};

}  // namespace

std::string UniqueWorksheetName(const std::string& name, const std::string& fallback,
                                std::vector<std::string>& used) {
  std::string clean;
  for (size_t i = 0; i < name.size();) {
    const qpwhost::Utf8Char c = qpwhost::DecodeUtf8(name, i);
    const char32_t cp = c.codePoint;
    const bool forbidden =
        !c.valid || cp < 0x20 || cp == 0x7F || (cp < 0x80 && std::strchr("[]:*?/\\", static_cast<int>(cp)));
    if (forbidden) clean += '_';
    else clean.append(name, i, c.size);
    i += c.size;
  }
  if (clean.find_first_not_of(' ') == std::string::npos) clean = fallback;
  clean = Utf8Prefix(clean, kMaxNameChars);
  if (clean.front() == '\'') clean.front() = '_';
  if (clean.back() == '\'') clean.back() = '_';

  // "History" is kept by the spreadsheet programs for themselves.
  auto taken = [&](const std::string& candidate) {
    const std::string folded = FoldCase(candidate);
    return folded == "history" || std::find(used.begin(), used.end(), folded) != used.end();
  };
  std::string unique = clean;
  for (int n = 2; taken(unique); ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    std::string base = Utf8Prefix(clean, kMaxNameChars - suffix.size());
    if (base.back() == '\'') base.back() = '_';
    unique = base + suffix;
  }
  used.push_back(FoldCase(unique));
  return unique;
}

std::unique_ptr<Writer> MakeXlsxWriter(const DocumentInfo& doc, const std::string& notebookPath,
                                       ChartPngRenderer renderer) {
  return std::make_unique<XlsxWriter>(doc, notebookPath, std::move(renderer));
}

}  // namespace qpwview
