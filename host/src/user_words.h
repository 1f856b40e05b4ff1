// Which document a call from the module is for.  Every output routine call
// carries the two user words the host gave the module: a slot number in a
// process-wide registry of open documents, and a check word made from it
// and a per-document salt.  Both are checked on every call, so that words
// that are not an open document's (a module that mixes up its documents,
// or calls after a close) reach no document.
//
// The module calls back several times per cell with the same words.  A
// thread keeps the last document it found with the registry's generation at
// the time; while the registry has not changed, the same words name the
// same document without taking the lock.  That fast path is inline here,
// since every output routine takes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

#include "document_impl.h"

namespace qpwhost::detail {

// Gives `d` its user words and makes it findable; Unregister undoes it.
void Register(Document::Impl* d);
void Unregister(Document::Impl* d);

// The document the words name, or null: words of no open document, a
// wrong check word (counted in the document's wrongWords), or a document
// whose visitor has thrown and which the module is only walked to a stop in.
Document::Impl* FindLocked(uint32_t u1, uint32_t u2);

// Calls whose words name no open document so far; a Document notices the
// count move while it runs a section.
uint32_t StrayCalls();

// Keeps `e` in the document the words name, unless it already holds one,
// for the Document to rethrow once the module has returned.
void KeepThrown(uint32_t u1, uint32_t u2, std::exception_ptr e);

// Moves on every change of the registry (under its lock).
inline std::atomic<uint64_t> gRegistryGeneration{0};

struct LastFound {
  uint64_t generation = UINT64_MAX;
  uint32_t user1 = 0, user2 = 0;
  Document::Impl* doc = nullptr;
};
inline constinit thread_local LastFound tLastFound{};

inline Document::Impl* Find(uint32_t u1, uint32_t u2) {
  const LastFound& last = tLastFound;
  if (last.doc != nullptr && last.user1 == u1 && last.user2 == u2 &&
      last.generation == gRegistryGeneration.load(std::memory_order_acquire))
    return last.doc->thrown ? nullptr : last.doc;
  return FindLocked(u1, u2);
}

}  // namespace qpwhost::detail
