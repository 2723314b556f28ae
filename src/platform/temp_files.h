// The named temporary files of this process, removed when a signal ends it
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT); the process then ends as the signal
// would have ended it. A signal handler can reach nothing but process-wide
// state, so this registry is the one piece of it the program keeps.
#pragma once
#include <string>

namespace yot {

// The folder of temporary files: $TMPDIR, or /tmp.
std::string temporary_directory();
// An unnamed file in `dir`, open for reading and writing, gone with its last
// descriptor (a short named file removed at once where the file system has
// no unnamed ones); -1 with errno set when none can be made.
int unnamed_temporary_file(const std::string& dir);
// Copies everything that `from` gives into `to`: 0, or the errno of the read
// (`in_reading` set) or of the write that failed.
int copy_descriptor(int from, int to, bool& in_reading);

// Removes the registered files and ends the process, on the signals above.
void remove_temporaries_on_signals();

// While a set of files is put in place the signals above wait; the one that
// came ends the process when this object goes, the set then whole.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  unsigned long long saved_[16];  // the signal mask before, as sigset_t holds it
};
// A named temporary file that exists from now on; false when the registry is full.
bool register_temporary(const char* path);
// It is gone (renamed into place or removed).
void unregister_temporary(const char* path);

}  // namespace yot
