// The native methods' way into the library object.
#pragma once

#include "bridge/jni_support.h"
#include "bridge/library.h"

namespace cv {

// Runs `body` with the process's Library through Enter: `neutral` when no
// library is loaded or the body throws.
template <typename Result, typename Body>
Result CallLibrary(const char* method, Result neutral, Body&& body) noexcept {
  return Enter(method, neutral, [&]() -> Result {
    Library* library = Library::Current();
    return library != nullptr ? body(*library) : neutral;
  });
}

template <typename Body>
void CallLibrary(const char* method, Body&& body) noexcept {
  Enter(method, [&] {
    if (Library* library = Library::Current()) body(*library);
  });
}

}  // namespace cv
