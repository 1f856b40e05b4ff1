// The browser reader's side inside the WebAssembly module, over the host
// library's C API (qpwhost/qpwhost.h):
//
// - a sheet's rows packed for the page: only cells that show a text, each
//   as its column, a style byte and its displayed text (UTF-8) in one run
//   of bytes, with the index of each row's first cell; the script copies
//   the arrays out and keeps them as typed arrays, never one object a cell;
// - the notebook as the JSON document qpwview writes, handed to the script
//   in pieces of about a megabyte as it is written.
//
// Progress goes to the script every few thousand rows.  Everything here is
// called from one thread (the reader's worker).
#include <emscripten.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qpwfilter/filter.h"
#include "qpwhost/format.h"
#include "qpwhost/qpwhost.h"

// Calls into the script: how far a walk has come, and a piece of JSON text.
// clang-format off
EM_JS(void, qpwweb_progress, (int sheet, uint32_t row), {
  if (Module.qpwProgress) Module.qpwProgress(sheet, row);
});
EM_JS(void, qpwweb_emit, (const char* text, size_t size), {
  Module.qpwEmit(HEAPU8.subarray(text, text + size));
});
// clang-format on

namespace {

constexpr uint32_t kProgressRows = 4096;

// ---- Packed rows -------------------------------------------------------------

// Style byte: bits 0-1 alignment (0 left, 1 right, 2 centre), then bold,
// italic, underline, strike-out, and bit 6 for a label (which may run on
// over empty cells to its right).
uint8_t StyleOf(const qpw_cell& c) {
  uint8_t s = c.align == ALIGN_RIGHT ? 1 : c.align == ALIGN_CENTRE ? 2 : 0;
  if (c.font_bits & FONT_BOLD) s |= 1u << 2;
  if (c.font_bits & FONT_ITALIC) s |= 1u << 3;
  if (c.font_bits & FONT_UNDERLINE) s |= 1u << 4;
  if (c.font_bits & FONT_STRIKEOUT) s |= 1u << 5;
  if (c.type == QPW_CELL_LABEL) s |= 1u << 6;
  return s;
}

struct Pack {
  int sheet = 0;
  uint32_t nextReport = 0;
  std::vector<uint32_t> rowStart;  // index of each row's first cell; one more at the end
  std::vector<uint8_t> col, style;
  std::vector<uint32_t> textEnd;  // end of each cell's text in `text`
  std::vector<uint8_t> text;
  uint32_t result[9] = {};
};

Pack* gPack = nullptr;

int PackRow(void* user, uint32_t row, const qpw_cell* cells, uint32_t count) {
  Pack& p = *static_cast<Pack*>(user);
  // Rows come in order from 0; a row number skipped would be an empty row.
  while (p.rowStart.size() <= row) p.rowStart.push_back(static_cast<uint32_t>(p.col.size()));
  for (uint32_t i = 0; i < count && i < 256; ++i) {
    const qpw_cell& c = cells[i];
    if (c.display_size == 0) continue;
    p.col.push_back(static_cast<uint8_t>(i));
    p.style.push_back(StyleOf(c));
    p.text.insert(p.text.end(), c.display, c.display + c.display_size);
    p.textEnd.push_back(static_cast<uint32_t>(p.text.size()));
  }
  if (row >= p.nextReport) {
    qpwweb_progress(p.sheet, row);
    p.nextReport = row + kProgressRows;
  }
  return 0;
}

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// ---- JSON --------------------------------------------------------------------

class JsonOut {
 public:
  ~JsonOut() { Flush(); }
  void Raw(const char* s) { buf_ += s; Maybe(); }
  void Raw(const std::string& s) { buf_ += s; Maybe(); }
  void Int(int64_t v) { buf_ += std::to_string(v); }
  void Number(double v) {
    if (!std::isfinite(v)) {  // as qpwview writes them
      buf_ += "null";
      return;
    }
    char tmp[40];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    std::string t(tmp, r.ptr);
    if (t.find_first_of(".e") == std::string::npos) t += ".0";
    buf_ += t;
  }
  // A JSON string; bytes that are not UTF-8 become U+FFFD.
  void String(const char* s, size_t n) {
    buf_ += '"';
    for (size_t i = 0; i < n;) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        switch (c) {
          case '"': buf_ += "\\\""; break;
          case '\\': buf_ += "\\\\"; break;
          case '\b': buf_ += "\\b"; break;
          case '\f': buf_ += "\\f"; break;
          case '\n': buf_ += "\\n"; break;
          case '\r': buf_ += "\\r"; break;
          case '\t': buf_ += "\\t"; break;
          default:
            if (c < 0x20) {
              char esc[8];
              std::snprintf(esc, sizeof esc, "\\u%04x", c);
              buf_ += esc;
            } else {
              buf_ += static_cast<char>(c);
            }
        }
        ++i;
        continue;
      }
      const size_t len = Utf8Length(s + i, n - i);
      if (len == 0) {
        buf_ += "\xEF\xBF\xBD";
        ++i;
      } else {
        buf_.append(s + i, len);
        i += len;
      }
    }
    buf_ += '"';
  }
  void String(const std::string& s) { String(s.data(), s.size()); }
  void Flush() {
    if (!buf_.empty()) qpwweb_emit(buf_.data(), buf_.size());
    buf_.clear();
  }

 private:
  std::string buf_;
  void Maybe() {
    if (buf_.size() >= (1u << 20)) Flush();
  }
  // The length of the well-formed UTF-8 sequence at `s`, 0 when there is none.
  static size_t Utf8Length(const char* s, size_t n) {
    const auto b = [s](size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [&](size_t i) { return i < n && (b(i) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(1) || !cont(2)) return 0;
      if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) return 0;
      return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(1) || !cont(2) || !cont(3)) return 0;
      if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F)) return 0;
      return 4;
    }
    return 0;
  }
};

// The name qpwview's JSON gives a cell's type.
const char* TypeName(int32_t type) {
  switch (type) {
    case QPW_CELL_INTEGER: return "integer";
    case QPW_CELL_NUMBER: return "number";
    case QPW_CELL_LABEL: return "label";
    default: return "empty";
  }
}

struct JsonSheet {
  JsonOut* out;
  const qpw_sheet* info;
  int sheet;
  bool firstRow = true;
  uint32_t nextReport = 0;
};

int JsonRow(void* user, uint32_t row, const qpw_cell* cells, uint32_t count) {
  JsonSheet& s = *static_cast<JsonSheet*>(user);
  JsonOut& o = *s.out;
  bool firstCell = true;
  for (uint32_t i = 0; i < count; ++i) {
    const qpw_cell& c = cells[i];
    if (c.type == QPW_CELL_EMPTY) continue;
    if (firstCell) o.Raw(std::string(s.firstRow ? "\n" : ",\n") + "        {\"row\": " + std::to_string(row + 1) + ", \"cells\": [");
    o.Raw(firstCell ? "\n          " : ",\n          ");
    firstCell = false;
    s.firstRow = false;
    const std::string letters = i < s.info->column_count ? s.info->column_letters[i] : "?";
    o.Raw("{\"ref\":");
    o.String(letters + std::to_string(row + 1));
    o.Raw(",\"type\":\"");
    o.Raw(TypeName(c.type));
    o.Raw("\",\"value\":");
    if (c.type == QPW_CELL_INTEGER) o.Int(c.integer);
    else if (c.type == QPW_CELL_NUMBER) o.Number(c.number);
    else o.String(c.text, c.text_size);
    o.Raw(",\"raw\":");
    o.String(c.raw, c.raw_size);
    o.Raw(",\"display\":");
    o.String(c.display, c.display_size);
    o.Raw(",\"format\":{\"kind\":\"");
    o.Raw(qpwhost::FormatKindName(c.format_kind));
    o.Raw("\",\"kindCode\":");
    o.Int(c.format_kind);
    o.Raw(",\"detail\":");
    o.Int(c.format_detail);
    o.Raw(",\"flags\":");
    o.Int(c.format_flags);
    o.Raw("},\"align\":\"");
    o.Raw(qpwhost::AlignName(c.align));
    o.Raw("\",\"font\":[");
    bool firstFont = true;
    for (const auto& [bit, name] : {std::pair{FONT_BOLD, "bold"}, std::pair{FONT_ITALIC, "italic"},
                                    std::pair{FONT_UNDERLINE, "underline"}, std::pair{FONT_STRIKEOUT, "strikeout"}}) {
      if (!(c.font_bits & bit)) continue;
      o.Raw(firstFont ? "\"" : ",\"");
      o.Raw(name);
      o.Raw("\"");
      firstFont = false;
    }
    o.Raw("],\"fontBits\":");
    o.Int(c.font_bits);
    o.Raw("}");
  }
  if (!firstCell) o.Raw("\n        ]}");
  if (row >= s.nextReport) {
    qpwweb_progress(s.sheet, row);
    s.nextReport = row + kProgressRows;
  }
  return 0;
}

// "left top width height" of the SVG's viewBox: the drawing's bounds.
bool ViewBox(const char* svg, long v[4]) {
  const char* p = std::strstr(svg, "viewBox=\"");
  return p != nullptr && std::sscanf(p + 9, "%ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3]) == 4;
}

}  // namespace

extern "C" {

// Opens a notebook from `size` bytes (copied); *status gets the result.
// The handle comes back also when the open failed, holding its message.
EMSCRIPTEN_KEEPALIVE qpw_notebook* qpwweb_open(const uint8_t* bytes, size_t size, const char* name, int* status) {
  qpw_notebook* nb = nullptr;
  *status = qpw_open_memory(bytes, size, name, 0, nullptr, &nb);
  return nb;
}

// Walks sheet `sheet` and packs its rows.  Returns nine words: status, rows,
// cells, text bytes, and the addresses of the row starts, columns, styles,
// text ends and texts; valid until qpwweb_pack_free.
EMSCRIPTEN_KEEPALIVE const uint32_t* qpwweb_pack(qpw_notebook* nb, int sheet) {
  delete gPack;
  gPack = new Pack;
  Pack& p = *gPack;
  p.sheet = sheet;
  qpw_status st = qpw_sheet_rows(nb, sheet, QPW_TEXT_DISPLAY, PackRow, &p);
  p.rowStart.push_back(static_cast<uint32_t>(p.col.size()));
  p.result[0] = static_cast<uint32_t>(st);
  p.result[1] = static_cast<uint32_t>(p.rowStart.size() - 1);
  p.result[2] = static_cast<uint32_t>(p.col.size());
  p.result[3] = static_cast<uint32_t>(p.text.size());
  p.result[4] = Address(p.rowStart.data());
  p.result[5] = Address(p.col.data());
  p.result[6] = Address(p.style.data());
  p.result[7] = Address(p.textEnd.data());
  p.result[8] = Address(p.text.data());
  return p.result;
}

EMSCRIPTEN_KEEPALIVE void qpwweb_pack_free() {
  delete gPack;
  gPack = nullptr;
}

// Writes the notebook as qpwview's JSON document through qpwweb_emit;
// `file` is the notebook's file name.  Returns the status of the first
// call that failed.
EMSCRIPTEN_KEEPALIVE int qpwweb_json(qpw_notebook* nb, const char* file) {
  JsonOut o;
  int sheets = 0;
  qpw_status st = qpw_sheet_count(nb, &sheets);
  if (st != QPW_OK) return st;
  o.Raw("{\n  \"file\": ");
  o.String(file, std::strlen(file));
  o.Raw(",\n  \"fileType\": ");
  o.Int(qpw_file_type(nb));
  o.Raw(",\n  \"sheets\": [");
  for (int i = 0; i < sheets; ++i) {
    qpw_sheet info{};
    if ((st = qpw_sheet_info(nb, i, &info)) != QPW_OK) return st;
    o.Raw(i == 0 ? "\n" : ",\n");
    o.Raw("    {\n      \"index\": ");
    o.Int(info.index);
    o.Raw(",\n      \"name\": ");
    o.String(info.name, std::strlen(info.name));
    o.Raw(",\n      \"dateBase\": ");
    o.Int(info.date_base);
    o.Raw(",\n      \"columns\": [");
    for (uint32_t c = 0; c < info.column_count; ++c) {
      o.Raw(c == 0 ? "{\"letters\":" : ",{\"letters\":");
      o.String(info.column_letters[c], std::strlen(info.column_letters[c]));
      o.Raw(",\"width\":");
      o.Int(info.column_widths[c]);
      o.Raw("}");
    }
    o.Raw("],\n      \"rows\": [");
    JsonSheet s{&o, &info, i};
    if ((st = qpw_sheet_rows(nb, i, QPW_TEXT_DISPLAY | QPW_TEXT_RAW, JsonRow, &s)) != QPW_OK) return st;
    o.Raw(s.firstRow ? "]\n    }" : "\n      ]\n    }");
  }
  o.Raw(sheets == 0 ? "]" : "\n  ]");
  int charts = 0;
  if ((st = qpw_chart_count(nb, &charts)) != QPW_OK) return st;
  o.Raw(",\n  \"charts\": [");
  for (int i = 0; i < charts; ++i) {
    const char* name = nullptr;
    char* svg = nullptr;
    if ((st = qpw_chart_name(nb, i, &name)) != QPW_OK) return st;
    if ((st = qpw_chart_svg(nb, i, 0, nullptr, &svg, nullptr)) != QPW_OK) return st;
    long b[4] = {-500, -500, 3500, 2500};
    ViewBox(svg, b);
    qpw_free(svg);
    o.Raw(i == 0 ? "{\"index\":" : ",{\"index\":");
    o.Int(i);
    o.Raw(",\"name\":");
    o.String(name, std::strlen(name));
    o.Raw(",\"bounds\":{\"left\":" + std::to_string(b[0]) + ",\"top\":" + std::to_string(b[1]) +
          ",\"right\":" + std::to_string(b[0] + b[2]) + ",\"bottom\":" + std::to_string(b[1] + b[3]) +
          "},\"files\":[]}");
  }
  o.Raw("]\n}\n");
  return QPW_OK;
}

}  // extern "C"
