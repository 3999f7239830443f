#pragma once
// The terminal's settings as the run found them, kept for all that puts them back: the
// terminal before a child and at the end of the run, and the handlers of the signals
// that end the process and of memory running out. One terminal per process.

namespace korvan::host {

// Switches echo off at the terminal on fd. The settings found the first time are kept,
// and echo off is made of them; nothing when they cannot be read.
void EchoOffKeepingSettings(int fd);
// Puts the kept settings back on fd, when they were found at the terminal on fd.
void PutSettingsBack(int fd);
// Puts the kept settings back at their terminal and shows the cursor; safe in a signal
// handler. Nothing when they were never kept.
void PutTerminalBack();

}  // namespace korvan::host
