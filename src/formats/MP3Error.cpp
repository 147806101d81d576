/*
 * Keeps the failure text in a function-local thread_local string, which callers set and read
 * through the returned reference.
 */
#include "formats/MP3Error.h"

namespace tagwright {

QString& Mp3LastError() {
  // Empty on a thread's first call, and destroyed when that thread ends.
  thread_local QString text;
  return text;
}

}  // namespace tagwright
