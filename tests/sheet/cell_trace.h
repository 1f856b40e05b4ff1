// Turns recorded host calls into short comparable lines, so a test can
// state what a sheet delivers as a list: "S1", "name", "C:A=9", "N3.25 k7",
// "T'abc' a2 f1", "+'xyz'", "E", "B4" and so on.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "recording_host.h"

namespace sheettest {

using qpwtest::Call;

inline std::string Num(double v) {
  char b[48];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Format and font fields are shown only where they differ from a bare
// cell's (kind 0, flags 0, detail 0, right-aligned, no font bits).
inline std::string CellLine(const CellRec& c) {
  if (c.CellType == CELL_EMPTY) return "E";
  // Appended rather than "I" + std::string&&, which g++ 12 at -O3 reports
  // as a false -Wrestrict.
  std::string s = c.CellType == CELL_INTEGER ? "I" : "N";
  s += c.CellType == CELL_INTEGER ? std::to_string(qpwtest::IntegerOf(c)) : Num(qpwtest::NumberOf(c));
  if (c.FmtKind != 0) s += " k" + std::to_string(c.FmtKind);
  if (c.FmtDetail != 0) s += " d" + std::to_string(c.FmtDetail);
  if (c.FmtFlags != 0) {
    char b[16];
    std::snprintf(b, sizeof b, " x%X", c.FmtFlags);
    s += b;
  }
  if (c.Align != ALIGN_RIGHT) s += " a" + std::to_string(c.Align);
  if (c.FontBits != 0) s += " f" + std::to_string(c.FontBits);
  return s;
}

inline std::string Line(const Call& c) {
  switch (c.Index) {
    case SO_CELLDATA: return CellLine(qpwtest::CellOf(c));
    case SO_CELLTEXT: {
      TextCellRec t{};
      std::memcpy(&t, c.Data.data(), sizeof t);
      std::string s = "T'" + c.Text + "'" + (c.Args[1] ? "+" : "");
      if (t.Align != ALIGN_LEFT) s += " a" + std::to_string(t.Align);
      if (t.FontBits != 0) s += " f" + std::to_string(t.FontBits);
      return s;
    }
    case SO_CELLTEXTMORE: return "+'" + c.Text + "'" + (c.Args[1] ? "+" : "");
    case SO_BREAK: return "B" + std::to_string(c.Args[0]);
    case SO_SECTIONTYPE: return "S" + std::to_string(c.Args[0]);
    case SO_SECTIONNAME: return "name " + c.Text;
    case SO_COLUMN: return "C:" + c.Text + "=" + std::to_string(c.Args[1]);
    case SO_COLUMNSBEGIN: return "cols";
    case SO_COLUMNSEND: return "/cols";
    case SO_DATEBASE: return "date " + std::to_string(c.Args[0]);
    case SO_QUERY: return "Q";
    default: return "#" + std::to_string(c.Index);
  }
}

// The cell calls only (data, text, text pieces), without breaks.
inline std::vector<std::string> Cells(const std::vector<Call>& calls, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < calls.size(); ++i) {
    const int k = calls[i].Index;
    if (k == SO_CELLDATA || k == SO_CELLTEXT || k == SO_CELLTEXTMORE) out.push_back(Line(calls[i]));
  }
  return out;
}

// Every call except the column queries, which a chunking host makes more of.
inline std::vector<std::string> Trace(const std::vector<Call>& calls, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < calls.size(); ++i)
    if (calls[i].Index != SO_QUERY) out.push_back(Line(calls[i]));
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace sheettest
