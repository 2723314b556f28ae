#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/temp_files.h"

namespace {

// The stream of a closed descriptor: whatever is written to it is lost, and
// the stream says so.
class ClosedBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Descriptors 0, 1 and 2 that the process got closed take /dev/null, so that
// no file of the program's own ever takes their number; which were closed.
yot::ClosedStreams claim_standard_descriptors() {
  yot::ClosedStreams closed;
  bool* const flags[] = {&closed.in, &closed.out, &closed.err};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    *flags[fd] = true;
    const int taken = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (taken >= 0 && taken != fd) ::close(taken);
  }
  return closed;
}

}  // namespace

int main(int argc, char** argv) {
  const yot::ClosedStreams closed = claim_standard_descriptors();
  // A closed pipe or a file-size limit is a write error that the run
  // reports, not a signal that ends it; other signals remove the temporaries first.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  yot::remove_temporaries_on_signals();
  std::vector<std::string> args(argv + 1, argv + argc);
  ClosedBuffer lost;
  std::ostream closed_stream(&lost);
  yot::Program program(closed.out ? closed_stream : std::cout, closed.err ? closed_stream : std::cerr);
  program.closed = closed;
  return program.main(args, std::getenv("YOT_SETTINGS"));
}
