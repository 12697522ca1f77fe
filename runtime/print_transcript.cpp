// The print transcript (see print_transcript.h).
#include "runtime/print_transcript.h"

#include <cstdio>

#include "platform/constant_init.h"

namespace qm {
namespace {

// Finished lines go to `lines`; text not yet ended by a line break builds up in `openLine`.
struct Transcript {
  std::vector<std::string> lines;
  std::string openLine;
  bool echo = false;
};

// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT Transcript gTranscript;

}  // namespace

void AppendToTranscript(std::string_view text, bool endsLine) {
  Transcript& t = gTranscript;
  t.openLine.append(text);
  if (t.echo && !text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
  if (!endsLine) return;
  // A moved-from string is valid but unspecified, so the clear below is what guarantees the next
  // line starts empty.
  t.lines.push_back(std::move(t.openLine));
  t.openLine.clear();
  if (t.echo) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

// Returns a copy, so callers also see an unfinished open line as the last entry without closing
// it.
std::vector<std::string> TranscriptLines() {
  std::vector<std::string> lines = gTranscript.lines;
  if (!gTranscript.openLine.empty()) lines.push_back(gTranscript.openLine);
  return lines;
}

void ResetTranscript() {
  gTranscript.lines.clear();
  gTranscript.openLine.clear();
}

void EchoTranscriptToStandardOutput(bool echo) {
  // Flushes when echo turns off, so text already echoed reaches the output.
  if (gTranscript.echo && !echo) std::fflush(stdout);
  gTranscript.echo = echo;
}

}  // namespace qm
