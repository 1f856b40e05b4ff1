// qpw_mkbig: writes a large notebook for the benchmarks.
//   qpw_mkbig OUT [--cols N] [--rows N] [--sheets N] [--type 1420|1429] [--seed N]
// Defaults: 40 columns by 25,000 rows (1,000,000 cells), one sheet, type 1429.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "big_notebook.h"

namespace {

// Returns 2 so that main can hand it straight back as the exit status, distinct from the 1 of a
// failed write.
int Usage() {
  std::fprintf(stderr,
               "usage: qpw_mkbig OUT [--cols N] [--rows N] [--sheets N] [--type 1420|1429] [--seed N]\n"
               "  cols 1..256, rows 1..65535, sheets 1..256\n");
  return 2;
}

// Both bounds are inclusive, and *out is set only on success. Empty text fails because strtoul
// leaves end at text; "10x" fails because end stops at the x.
bool Number(const char* text, unsigned long lo, unsigned long hi, unsigned long* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (end == text || *end != 0 || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qpwbench::BigShape shape;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    unsigned long v = 0;
    // Advances i past the value, so the loop doesn't read it again as an option; an option that
    // comes last fails before argv is touched.
    auto value = [&](unsigned long lo, unsigned long hi) {
      return i + 1 < argc && Number(argv[++i], lo, hi, &v);
    };
    if (a == "--cols") {
      // The writer narrows column and sheet indexes to uint8_t, so 256 is the most that fits: the
      // last index is 255.
      if (!value(1, 256)) return Usage();
      shape.Cols = static_cast<uint16_t>(v);
    } else if (a == "--rows") {
      if (!value(1, 65535)) return Usage();
      shape.Rows = static_cast<uint32_t>(v);
    } else if (a == "--sheets") {
      if (!value(1, 256)) return Usage();
      shape.Sheets = static_cast<uint16_t>(v);
    } else if (a == "--type") {
      // The range alone would let 1425 through, hence the second test.
      if (!value(1420, 1429) || (v != 1420 && v != 1429)) return Usage();
      shape.FileType = static_cast<uint16_t>(v);
    } else if (a == "--seed") {
      // Seed 0 gives the same notebook as seed 1, since xorshift would never leave a zero state.
      if (!value(0, 0xFFFFFFFFul)) return Usage();
      shape.Seed = static_cast<uint32_t>(v);
    } else if (out == nullptr && !a.empty() && a[0] != '-') {
      // Points into argv because a dies with each pass. A second path falls through to the usage
      // text.
      out = argv[i];
    } else {
      return Usage();
    }
  }
  if (out == nullptr) return Usage();
  qpwbench::BigStats st;
  if (!qpwbench::WriteBigNotebookFile(shape, out, &st)) {
    std::fprintf(stderr, "qpw_mkbig: cannot write %s: %s\n", out, std::strerror(errno));
    return 1;
  }
  // The casts match %llu whatever type uint64_t is. A string formula counts as one cell but two
  // records.
  std::printf("%s: %llu bytes, %llu records, %llu cells (%llu numbers, %llu integers, %llu labels, "
              "%llu formulas, %llu string formulas; %llu styled)\n",
              out, static_cast<unsigned long long>(st.Bytes), static_cast<unsigned long long>(st.Records),
              static_cast<unsigned long long>(st.Cells), static_cast<unsigned long long>(st.Numbers),
              static_cast<unsigned long long>(st.Integers), static_cast<unsigned long long>(st.Labels),
              static_cast<unsigned long long>(st.Formulas), static_cast<unsigned long long>(st.StringFormulas),
              static_cast<unsigned long long>(st.Styled));
  return 0;
}
