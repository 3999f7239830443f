/*
 * Ties one run's services to the host and each other, and routes printed lines to the selected
 * channel or the screen.
 */
#include "runtime/Runtime.h"

#include "runtime/process/DeleteFiles.h"

namespace korvan {

Runtime::Runtime(host::Host& host, RunOptions options_)
    : host_(host),
      options(options_),
      console(host.terminal, host.standardOutput, host.terminal.Size()),
      drives(host.files),
      files(host.files),
      notes(host.errorOutput, host.standardOutput),
      channels(host.files, drives),
      process(host, console) {
  console.SetOutputRedirected(!host.outputIsTerminal && host.screen == host::ScreenUse::kDrawn);
  // The closer keeps this object's address, so the Runtime must stay where it was built.
  process.SetChannelCloser([this] { channels.CloseAll(); });
}

void Runtime::DeleteFiles(std::string_view name, Site where) {
  korvan::DeleteFiles(name, host_.files, channels, drives, where);
}

void Runtime::PrintLine(std::string_view text, Site where) {
  if (channels.outputSelected()) {
    // Printing releases the selection, so the next line goes to the screen.
    channels.PrintLine(text, where);
  } else {
    console.PrintLine(text);
  }
}

}  // namespace korvan
