// The console's ways of running; each returns the process's exit status.
#pragma once

#include "cli/cli_options.h"
#include "cli/link_session.h"
#include "cli/screen.h"

namespace norvane::cli {

constexpr int kAnswered = 0;
constexpr int kNotAnswered = 1;
constexpr int kBadUsage = 2;
constexpr int kNoLink = 3;

int RunOneShot(LinkSession& link, Screen& screen, const Options& options);
int RunPipe(LinkSession& link, Screen& screen, const Options& options);
int RunWatch(LinkSession& link, Screen& screen, const Options& options);
int RunLatency(LinkSession& link, Screen& screen, const Options& options);
// A prompt with line editing, completion and history (the platform's own).
int RunInteractive(LinkSession& link, Screen& screen, const Options& options);

}  // namespace norvane::cli
