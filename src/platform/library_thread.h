#pragma once
// Marks the threads the library itself runs (event loop, session workers, receive and
// decode threads, the teardown thread), so that an exported function called from an
// application callback on one of them can take the path that never waits for the
// library's own threads.
//
// Threads: each thread marks itself; the mark is thread-local.
namespace kw {

// Called once at the start of every thread the library creates.
void MarkLibraryThread();
// True on a thread that called MarkLibraryThread.
bool OnLibraryThread();

// Marks the calling thread, for its lifetime, as working for owner (a session's decode
// threads), so that the owner can tell its own threads from others'.
void MarkOwnerThread(const void* owner);
bool OnOwnerThread(const void* owner);

// Marks the calling thread as working for owner while the scope lasts (a receive
// thread handing over one unit); the previous mark comes back afterwards.
class OwnerScope {
 public:
  explicit OwnerScope(const void* owner);
  ~OwnerScope();
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  const void* previous_;
};

}  // namespace kw
