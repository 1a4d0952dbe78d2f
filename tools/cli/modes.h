// The console's ways of running; each returns the process's exit status.
#pragma once

#include <memory>

#include "cli/cli_options.h"
#include "cli/link_session.h"
#include "cli/screen.h"

namespace norvane::cli {

constexpr int kAnswered = 0;
constexpr int kNotAnswered = 1;
constexpr int kBadUsage = 2;
constexpr int kNoLink = 3;
constexpr int kConnectTimeoutMs = 3000;

int RunOneShot(LinkSession& link, Screen& screen, const Options& options);
int RunPipe(LinkSession& link, Screen& screen, const Options& options);
// Connects again when the link ends, for as long as it runs.
int RunWatch(std::unique_ptr<LinkSession>& link, Screen& screen, const Options& options, const Trace& trace);
int RunLatency(LinkSession& link, Screen& screen, const Options& options);
// A prompt with line editing, completion and history (the platform's own).
int RunInteractive(LinkSession& link, Screen& screen, const Options& options);

}  // namespace norvane::cli
