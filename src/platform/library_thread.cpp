/*
 * Keeps two thread-local marks per thread, whether the library made it and which owner it works
 * for; OwnerScope saves and restores the owner mark.
 */
#include "platform/library_thread.h"

namespace kw {
namespace {
thread_local bool t_library = false;
thread_local const void* t_owner = nullptr;
}  // namespace

void MarkLibraryThread() {
  t_library = true;
}

bool OnLibraryThread() {
  return t_library;
}

void MarkOwnerThread(const void* owner) {
  t_owner = owner;
}

// A null owner never matches, so an unmarked thread is never taken as an owner's.
bool OnOwnerThread(const void* owner) {
  return owner != nullptr && t_owner == owner;
}

OwnerScope::OwnerScope(const void* owner) : previous_(t_owner) {
  t_owner = owner;
}

OwnerScope::~OwnerScope() {
  t_owner = previous_;
}

}  // namespace kw
