// One open notebook: opening it in the engine's calling order, closing it,
// and the public Document calls, which the driving files beside this one
// carry out (document_impl.h lists them).
//
// Opening: VwAllocProc, VwLocalUp, VwSetSoRtn for the 17 output routines,
// VwSetUser, VwStreamOpen, and the first section start saved; closing:
// VwStreamClose, VwLocalDown, VwFreeProc.  The module's status from the
// open becomes the host's status and a message naming the file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "document_impl.h"
#include "user_words.h"

namespace qpwhost {

namespace {

// Whether the check's answer lets the open go on: a notebook that passed,
// or with salvage one it found cut or damaged.
bool Salvageable(const OpenOptions& options, const Error& check) {
  return check.ok() || (options.salvage && (check.status == Status::Truncated || check.status == Status::Damaged));
}

// The document's state for `name` after the check's answer (`type` the
// type it gave), or null with `err` that answer when the open cannot go
// on.  A salvage keeps the answer and opens as the forced type, if any.
// (A template so that it can make the document's private state.)
template <typename Impl>
std::unique_ptr<Impl> Admitted(const Error& check, uint16_t type, const std::string& name, const OpenOptions& options,
                               Error& err) {
  if (!Salvageable(options, check)) {
    err = check;
    return nullptr;
  }
  auto d = std::make_unique<Impl>();
  d->salvaged = check;
  d->path = name;
  d->fileType = check.ok() ? type : options.fileType;
  return d;
}

}  // namespace

// Start sets mod only once proc exists, so a document that failed earlier makes no module calls
// here. proc is freed after the stream calls because closing the stream still takes it, and
// Unregister comes last so the document stays registered while the module works.
Document::Impl::~Impl() {
  if (mod != nullptr && proc != nullptr) {
    mod->Get<VwStreamCloseFn>(VW_RTN_STREAMCLOSE)(stream, proc);
    if (stream != nullptr) {
      HostFile* f = nullptr;
      mod->Get<VwLocalDownFn>(VW_RTN_LOCALDOWN)(stream, &f);
    }
    mod->Get<VwFreeProcFn>(VW_RTN_FREEPROC)(proc);
  }
  detail::Unregister(this);
}

// These are defaulted here, where Impl is a complete type, because destroying or replacing the
// held Impl needs its destructor.
Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

bool Document::IsOpen() const { return impl_ != nullptr; }
uint16_t Document::FileType() const { return impl_ ? impl_->fileType : 0; }
const std::string& Document::Path() const {
  static const std::string none;
  return impl_ ? impl_->path : none;
}
const Error& Document::Salvaged() const {
  static const Error none;
  return impl_ ? impl_->salvaged : none;
}
const SalvagePoint& Document::Reached() const {
  static const SalvagePoint none;
  return impl_ ? impl_->reached : none;
}
const std::string& Document::ModulePath() const {
  static const std::string none;
  return impl_ ? impl_->mod->path : none;
}

// The module's side of opening, shared by files and memory: `d` has its
// path, type and host file set; the host file stands at offset 0.
Document Document::Impl::Start(std::unique_ptr<Impl> d, const OpenOptions& options, Error& err) {
  Document doc;
  const detail::Module* mod = detail::LoadModule(options.modulePath, err);
  if (mod == nullptr) return doc;
  d->salvage = options.salvage;
  uint8_t head[kVersionRecordSize] = {};
  uint32_t got = 0;
  d->file.Read(head, sizeof head, got);
  d->file.Seek(0);
  const VersionRecord first = ReadVersionRecord({head, got});
  const uint16_t version = first.version;
  if (d->fileType == 0) {
    // Salvaging a notebook the check refused: the type from its version
    // word, as the check would have given it.
    if (first.fileType != 0)
      d->fileType = first.fileType;
    else {
      err = d->salvaged;
      return doc;
    }
  }
  const uint16_t type = d->fileType;

  detail::Register(d.get());
  d->proc = mod->Get<VwAllocProcFn>(VW_RTN_ALLOCPROC)();
  if (d->proc == nullptr) {
    err = d->Fail(Status::OutOfMemory, "out of memory for the module's working record");
    return doc;
  }
  d->mod = mod;
  mod->Get<VwLocalUpFn>(VW_RTN_LOCALUP)(d->file.Host(), &d->stream, d->proc);
  if (d->stream == nullptr) {
    err = d->Fail(Status::OutOfMemory, "out of memory for the module's stream buffer");
    return doc;
  }
  detail::InstallOutputRoutines(*mod, d->proc);
  mod->Get<VwSetUserFn>(VW_RTN_SETUSER)(d->user1, d->user2, d->proc);

  // FileInfoBlock says it is 121 bytes; give the module that much room.
  alignas(FileInfoBlock) uint8_t info[128] = {};
  const uint16_t st =
      mod->Get<VwStreamOpenFn>(VW_RTN_STREAMOPEN)(d->stream, type, nullptr, info, d->proc);
  if (st != VW_OK) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", version);
    switch (st) {
      case VW_ERR_VERSION:
        err = d->Fail(Status::VersionRefused, "notebook version " + std::string(hex) + " refused for file type " +
                                                  std::to_string(type));
        break;
      case VW_ERR_NOSHEET: err = d->Fail(Status::NoSheet, StatusReason(Status::NoSheet)); break;
      case VW_ERR_PROTECTED: err = d->Fail(Status::Protected, StatusReason(Status::Protected)); break;
      case VW_ERR_NOMEM: err = d->Fail(Status::OutOfMemory, "out of memory for the notebook's graph table"); break;
      case VW_ERR_READ: err = d->Fail(Status::Truncated, "is truncated: the data ends before the first sheet"); break;
      default: err = d->Fail(Status::Damaged, "is damaged: the module refused it (status " + std::to_string(st) + ")");
    }
    // A salvage the module cannot begin fails as the check failed it.
    if (!d->salvaged.ok()) err = d->salvaged;
    return doc;
  }
  d->at = 0;
  d->SaveStart(0);
  doc.impl_ = std::move(d);
  return doc;
}

Document Document::Open(const std::string& path, const OpenOptions& options, Error& err) {
  err = Error{};
  uint16_t type = 0;
  const Error check = CheckFile(path, options.fileType, type);
  auto d = Admitted<Impl>(check, type, path, options, err);
  if (d == nullptr) return Document{};
  if (!d->file.Open(path)) {
    err = d->Fail(Status::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
    return Document{};
  }
  return Impl::Start(std::move(d), options, err);
}

Document Document::OpenMemory(std::span<const uint8_t> bytes, const std::string& name, const OpenOptions& options,
                              Error& err) {
  err = Error{};
  uint16_t type = 0;
  const Error check = CheckMemory(bytes, name, options.fileType, type);
  auto d = Admitted<Impl>(check, type, name, options, err);
  if (d == nullptr) return Document{};
  d->file.OpenMemory(bytes.data(), bytes.size());
  return Impl::Start(std::move(d), options, err);
}

Error Document::Visit(Visitor& v) {
  if (!impl_) return Error{Status::NoSheet, "no open document"};
  impl_->reached = SalvagePoint{};
  impl_->reachedFixed = false;
  if (!impl_->starts.empty()) {
    if (Error e = impl_->RestoreTo(0); !e.ok()) return e;
  }
  return impl_->Walk(&v, -1);
}

Error Document::VisitSheet(int index, Visitor& v) {
  if (!impl_) return Error{Status::NoSheet, "no open document"};
  Impl& d = *impl_;
  d.reached = SalvagePoint{};
  d.reachedFixed = false;
  if (index >= 0 && index < static_cast<int>(d.sheetSections.size())) {
    if (Error e = d.RestoreTo(d.sheetSections[static_cast<size_t>(index)]); !e.ok()) return e;
    return d.RunSection(&v);
  }
  if (index >= 0 && !d.sheetsComplete) {
    if (Error e = d.ToFrontier(); !e.ok()) return e;
    if (Error e = d.Walk(&v, index); !e.ok()) return e;
    if (index < static_cast<int>(d.sheetSections.size())) return {};
  }
  return d.Fail(Status::NoSheet, "has no sheet " + std::to_string(index + 1) + " (it has " +
                                     std::to_string(d.sheetSections.size()) + ")");
}

int Document::SheetCount(Error& err) {
  err = Error{};
  if (!impl_) return 0;
  Impl& d = *impl_;
  if (!d.sheetsComplete) {
    if (err = d.ToFrontier(); !err.ok()) return 0;
    // No visitor is passed, and the target is an index no sheet reaches, so the walk records
    // sections without delivering cells. Later counts then return at once if the sheets are
    // complete. A result of 0 is a real count only when err is ok.
    if (err = d.Walk(nullptr, INT32_MAX); !err.ok()) return 0;
  }
  return static_cast<int>(d.sheetSections.size());
}

}  // namespace qpwhost
