// The progress bar on a terminal: one line on stderr, redrawn in place, and
// cleared before any other line is printed so that messages stay readable.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace qpwview {

class Progress {
 public:
  // Draws only when `enabled` (not quiet and stderr is a terminal).
  Progress(size_t total, bool enabled);
  ~Progress();
  // Redraws at most ten times a second unless `force`.
  void Update(size_t done, size_t failed, const std::string& current, bool force = false);
  // Prints a full line to `to` with the bar out of the way, then redraws it.
  void Line(std::FILE* to, const std::string& text);
  void Finish();
  // After Finish: the run's closing line on stderr, where the bar was,
  // when the bar was to be drawn (so not with -q, nor off a terminal).
  void Summary(const std::string& text);

 private:
  void Draw();
  void Erase();
  size_t total_;
  bool enabled_;
  bool onScreen_;  // enabled_ as constructed
  bool drawn_ = false;
  size_t done_ = 0, failed_ = 0;
  std::string current_;
  std::chrono::steady_clock::time_point last_{};
};

// Whether stderr is a terminal that can show the bar.
bool StderrIsTerminal();

}  // namespace qpwview
