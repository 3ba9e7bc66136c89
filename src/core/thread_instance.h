// Working storage held once for each thread that uses it: the large
// workspaces of a fit, of which networks fitted at once each need their own.
#pragma once

#include <memory>

namespace tarno {

// The calling thread's instance of T, made on the heap at the thread's first
// call and kept until the thread ends; the same object on every later call.
template <class T>
T& threadInstance() {
  thread_local std::unique_ptr<T> held;
  if (!held) held.reset(new T);
  return *held;
}

}  // namespace tarno
