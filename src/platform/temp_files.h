// The named temporary files of this process, removed when a signal ends it
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT); the process then ends as the signal
// would have ended it. A signal handler can reach nothing but process-wide
// state, so this registry is the one piece of it the program keeps.
#pragma once

namespace yot {

// Removes the registered files and ends the process, on the signals above.
void remove_temporaries_on_signals();
// A named temporary file that exists from now on; false when the registry is full.
bool register_temporary(const char* path);
// It is gone (renamed into place or removed).
void unregister_temporary(const char* path);

}  // namespace yot
