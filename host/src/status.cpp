// Status values of the host library: their exit codes, names and the short
// reasons that error messages are made of.
#include "qpwhost/host.h"

namespace qpwhost {

// Maps each named status to its own number: Ok gives 0 and the failures run from 3 (MissingFile)
// to 14 (Damaged). Code 2 is never returned, and 1 comes only from the fallback below. The switch
// has no default, so a compiler that checks enum switches can point out a status added without a
// case.
int ExitCodeOf(Status s) {
  switch (s) {
    case Status::Ok: return 0;
    case Status::MissingFile: return 3;
    case Status::IsDirectory: return 4;
    case Status::Unreadable: return 5;
    case Status::Empty: return 6;
    case Status::NotNotebook: return 7;
    case Status::VersionRefused: return 8;
    case Status::NoSheet: return 9;
    case Status::Protected: return 10;
    case Status::Truncated: return 11;
    case Status::ModuleLoad: return 12;
    case Status::OutOfMemory: return 13;
    case Status::Damaged: return 14;
  }
  // Reached only by a value that matches no case, such as an integer cast to Status; it still
  // yields a nonzero code.
  return 1;
}

// Returns a string literal, which lives as long as the program, so callers must not free it. Names
// are lower case with hyphens and no spaces, so each stays a single word.
const char* StatusName(Status s) {
  switch (s) {
    case Status::Ok: return "ok";
    case Status::MissingFile: return "missing-file";
    case Status::IsDirectory: return "is-directory";
    case Status::Unreadable: return "unreadable";
    case Status::Empty: return "empty";
    case Status::NotNotebook: return "not-notebook";
    case Status::VersionRefused: return "version-refused";
    case Status::NoSheet: return "no-sheet";
    case Status::Protected: return "protected";
    case Status::Truncated: return "truncated";
    case Status::ModuleLoad: return "module-load";
    case Status::OutOfMemory: return "out-of-memory";
    case Status::Damaged: return "damaged";
  }
  return "unknown";
}

// The wording is mixed: some reasons are predicates that need a subject before them ("is empty"),
// others are clauses with their own ("the notebook is truncated").
const char* StatusReason(Status s) {
  switch (s) {
    case Status::Ok: return "ok";
    case Status::MissingFile: return "no such file";
    case Status::IsDirectory: return "is a directory, not a notebook";
    case Status::Unreadable: return "cannot be read";
    case Status::Empty: return "is empty";
    case Status::NotNotebook: return "is not a .wb1/.wb2 notebook";
    case Status::VersionRefused: return "notebook version refused";
    case Status::NoSheet: return "the notebook has no sheet";
    case Status::Protected: return "the notebook is password-protected";
    case Status::Truncated: return "the notebook is truncated";
    case Status::ModuleLoad: return "the filter module cannot be loaded";
    case Status::OutOfMemory: return "out of memory";
    case Status::Damaged: return "the notebook is damaged";
  }
  return "unknown failure";
}

}  // namespace qpwhost
