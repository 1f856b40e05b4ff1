// Status values of the host library: their exit codes, names and the short
// reasons that error messages are made of, one row a status.
#include "qpwhost/host.h"

namespace qpwhost {

namespace {

// One status's answers, returned by value; both pointers refer to string literals, so they stay
// valid after the row itself is gone.
struct StatusRow {
  int exitCode;
  const char* name;
  const char* reason;
};

// The switch has no default, so a compiler that checks enum switches can warn when a status has no
// row here.
StatusRow RowOf(Status s) {
  switch (s) {
    case Status::Ok: return {0, "ok", "ok"};
    case Status::MissingFile: return {3, "missing-file", "no such file"};
    case Status::IsDirectory: return {4, "is-directory", "is a directory, not a notebook"};
    case Status::Unreadable: return {5, "unreadable", "cannot be read"};
    case Status::Empty: return {6, "empty", "is empty"};
    case Status::NotNotebook: return {7, "not-notebook", "is not a .wb1/.wb2 notebook"};
    case Status::VersionRefused: return {8, "version-refused", "notebook version refused"};
    case Status::NoSheet: return {9, "no-sheet", "the notebook has no sheet"};
    case Status::Protected: return {10, "protected", "the notebook is password-protected"};
    case Status::Truncated: return {11, "truncated", "the notebook is truncated"};
    case Status::ModuleLoad: return {12, "module-load", "the filter module cannot be loaded"};
    case Status::OutOfMemory: return {13, "out-of-memory", "out of memory"};
    case Status::Damaged: return {14, "damaged", "the notebook is damaged"};
  }
  // Reached only by a value that no case names; exit code 1 belongs to no row above, so it stays
  // distinguishable from them.
  return {1, "unknown", "unknown failure"};
}

}  // namespace

int ExitCodeOf(Status s) { return RowOf(s).exitCode; }
// The text has static storage: callers may keep the pointer and must not free it.
// Status::Truncated, for example, gives "truncated" here and 11 from ExitCodeOf.
const char* StatusName(Status s) { return RowOf(s).name; }
const char* StatusReason(Status s) { return RowOf(s).reason; }

}  // namespace qpwhost
