// The writers of a run: the output stream and the writer of each kind (the
// HZ line writer, the plain writer, the UTF-8 writer, the uuencode writer
// with its sections),
// and the routing that sends characters to the one of the run's mode.
#pragma once
#include "common/losses.h"
#include "common/modes.h"
#include "common/settings.h"
#include "output/hz_writer.h"
#include "output/plain_writer.h"
#include "output/routing.h"
#include "output/utf8_writer.h"
#include "output/uue_writer.h"
#include "platform/file_system.h"
#include "platform/out_stream.h"

namespace yot {

class Writers {
 public:
  Writers(const OutputMode& mode, const Settings& settings, FileSystem& fs = FileSystem::real())
      : mode(mode),
        losses(settings.strict != 0),
        hz(out_file, settings),
        plain(out_file),
        utf8(plain),
        uue(out_file, settings, fs),
        route(mode, hz, plain, utf8, uue, losses) {}
  Writers(const Writers&) = delete;
  Writers& operator=(const Writers&) = delete;

  // The trailer of the mode, and what its writer still holds.
  void finish() {
    switch (mode.writer) {
      case WriterKind::kHzLine:
        hz.finish();
        return;
      case WriterKind::kPlain:
      case WriterKind::kUtf8:
      case WriterKind::kGb18030:
        plain.finish();
        return;
      case WriterKind::kUue:
        uue.finish();
        return;
      case WriterKind::kRaw:
        return;
    }
  }

  const OutputMode& mode;
  // What the run drops or marks, and the strict mode's stop.
  LossPolicy losses;
  OutStream out_file;
  HzWriter hz;
  PlainWriter plain;
  Utf8Writer utf8;
  UueWriter uue;
  Routing route;
};

}  // namespace yot
