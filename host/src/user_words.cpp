// The registry of open documents behind the user words (see user_words.h):
// a slot per open document, reused once its document closes.
#include "user_words.h"

#include <mutex>
#include <random>
#include <vector>

namespace qpwhost::detail {

namespace {

std::mutex gRegistryLock;
std::vector<Document::Impl*>& Registry() {
  static std::vector<Document::Impl*> slots;
  return slots;
}

// Atomic because StrayCalls reads it without the registry lock.
std::atomic<uint32_t> gStrayCalls{0};

// Wraps modulo 2^32, so for one slot number two different salts always give two different words;
// that tells successive holders of a reused slot apart.
uint32_t CheckWord(uint32_t user1, uint32_t salt) { return ((user1 * 2654435761u) ^ 0x5A17C0DEu) + salt; }

}  // namespace

void Register(Document::Impl* d) {
  static std::mt19937 rng(std::random_device{}());
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto& slots = Registry();
  // Takes the lowest free slot: with {A, null, C}, i stops at 1 and user1 becomes 2; with three
  // full slots the vector grows and user1 is 4. Zero never names a slot.
  size_t i = 0;
  while (i < slots.size() && slots[i] != nullptr) ++i;
  if (i == slots.size()) slots.push_back(nullptr);
  slots[i] = d;
  gRegistryGeneration.fetch_add(1, std::memory_order_release);
  d->user1 = static_cast<uint32_t>(i + 1);
  // The engine is shared by all threads, so it is drawn from under the lock.
  d->user2 = CheckWord(d->user1, static_cast<uint32_t>(rng()));
}

void Unregister(Document::Impl* d) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto& slots = Registry();
  // The pointer comparison keeps a repeated Unregister from clearing a slot that another document
  // has since taken.
  if (d->user1 >= 1 && d->user1 <= slots.size() && slots[d->user1 - 1] == d) slots[d->user1 - 1] = nullptr;
  gRegistryGeneration.fetch_add(1, std::memory_order_release);
}

Document::Impl* FindLocked(uint32_t u1, uint32_t u2) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto& slots = Registry();
  if (u1 == 0 || u1 > slots.size() || slots[u1 - 1] == nullptr) {
    ++gStrayCalls;
    return nullptr;
  }
  Document::Impl* d = slots[u1 - 1];
  if (d->user2 != u2) {
    ++d->wrongWords;
    return nullptr;
  }
  // Relaxed is enough, as the generation only changes under the lock held here.
  tLastFound = LastFound{gRegistryGeneration.load(std::memory_order_relaxed), u1, u2, d};
  return d->thrown ? nullptr : d;  // after a throw the module is only walked to a stop
}

uint32_t StrayCalls() { return gStrayCalls.load(); }

void KeepThrown(uint32_t u1, uint32_t u2, std::exception_ptr e) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto& slots = Registry();
  // The first exception wins; with words that don't match, `e` is dropped and no counter moves.
  if (u1 >= 1 && u1 <= slots.size() && slots[u1 - 1] != nullptr && slots[u1 - 1]->user2 == u2 &&
      !slots[u1 - 1]->thrown)
    slots[u1 - 1]->thrown = std::move(e);
}

}  // namespace qpwhost::detail
