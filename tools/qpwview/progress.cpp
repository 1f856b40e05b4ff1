// Progress bar drawn with a carriage return and an erase-to-end-of-line.
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace qpwview {

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

Progress::Progress(size_t total, bool enabled) : total_(total), enabled_(enabled), onScreen_(enabled) {}

Progress::~Progress() { Finish(); }

void Progress::Update(size_t done, size_t failed, const std::string& current, bool force) {
  // Kept even when nothing is drawn, so that a redraw from Line shows the latest counts.
  done_ = done;
  failed_ = failed;
  current_ = current;
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  // Erase clears drawn_, so the first update after it draws without waiting out the 100 ms.
  if (!force && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  Draw();
}

void Progress::Line(std::FILE* to, const std::string& text) {
  Erase();
  std::fflush(stderr);
  std::fprintf(to, "%s\n", text.c_str());
  std::fflush(to);
  if (enabled_ && done_ < total_) Draw();
}

void Progress::Finish() {
  Erase();
  // From here Update only stores and Erase returns early, so the destructor's second Finish does
  // nothing.
  enabled_ = false;
}

void Progress::Summary(const std::string& text) {
  Finish();
  // Finish has just cleared enabled_, so the value from construction decides.
  if (!onScreen_) return;
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void Progress::Draw() {
  int columns = 80;
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20) columns = ws.ws_col;
  const int barWidth = 24;
  // Multiplied before dividing: 5 of 20 gives 5 * 24 / 20 = 6 marks. done_ must not exceed total_,
  // or the number of dots goes negative.
  int filled = total_ ? static_cast<int>(done_ * barWidth / total_) : barWidth;
  // Built by appending: g++ 12 at -O3 reports a false -Wrestrict inside
  // "literal" + std::string&& (the insert at the front).
  std::string line = "[";
  line.append(static_cast<size_t>(filled), '#').append(static_cast<size_t>(barWidth - filled), '.');
  line.append("] ").append(std::to_string(done_)).append("/").append(std::to_string(total_));
  if (failed_) line += " (" + std::to_string(failed_) + " failed)";
  if (!current_.empty()) line += "  " + current_;
  // Cut, in bytes, to one less than the width: a carriage return could not bring back a line that
  // had wrapped.
  if (line.size() >= static_cast<size_t>(columns)) line.resize(static_cast<size_t>(columns - 1));
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Erase() {
  if (!enabled_ || !drawn_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace qpwview
