// korvan-raise SCENARIO: starts like korvan (cleared screen, banner at step 10000) and
// then fails in the way the scenario names.

#include <memory>
#include <string>

#include "host/Host.h"
#include "mover/Mover.h"
#include "mover/Steps.h"
#include "runtime/Run.h"

namespace {

using korvan::Runtime;

void Scenario(Runtime& run, const std::string& name) {
  korvan::RunSettings settings;
  run.steps.Enter(korvan::step::kClearScreen);
  run.console.LocateCursor(std::nullopt, std::nullopt, 0);
  run.console.ClearScreen();
  run.steps.Enter(korvan::step::kSettleConfigName);
  korvan::AssignText(settings.versionText, "V.05");
  korvan::AssignText(settings.dateText, "4 JUN 95");
  run.PrintLine(korvan::BannerLine(settings));
  run.PrintLine("");
  if (name == "locate") {
    // Rows count from 1, so 0 names no row of the screen.
    run.console.LocateCursor(0, 1, std::nullopt);
  } else if (name == "spinner") {
    run.steps.Enter(korvan::step::kScanListing);
    run.console.LocateCursor(12, 1, std::nullopt);
    run.PrintLine("Working ");
    // "Working " fills columns 1 to 8, so a bar in column 10 leaves two blanks before it: "Working
    // |".
    run.console.LocateCursor(12, 10, std::nullopt);
    run.PrintLine("|");
    korvan::RaiseFailure(korvan::failure::kPathNotFound);
  } else if (name == "subroutine") {
    run.steps.Enter(korvan::step::kShowSettingsAndClear);
    run.steps.Call(korvan::step::kShowSettings);
    korvan::MidText("abc", 34, -1);
  } else if (name == "returned") {
    run.steps.Enter(korvan::step::kShowSettingsAndClear);
    const int caller = run.steps.Call(korvan::step::kShowSettings);
    // Goes back to the calling step before failing. The MidText call is the same as in
    // "subroutine", so the two scenarios differ only in this return.
    run.steps.Return(caller);
    korvan::MidText("abc", 34, -1);
  } else if (name == "join") {
    // The joined text would have 33000 characters, more than the 32767 a signed 16-bit length can
    // hold.
    korvan::JoinText(std::string(30000, 'a'), std::string(3000, 'b'));
  } else if (name == "unprintable") {
    korvan::RaiseFailure(200);
  } else if (name == "fatal") {
    korvan::RaiseFatal(korvan::fatal::kMemoryArena);
  } else if (name == "during-end") {
    // Closing the channels at the end fails once, as a full disk would.
    auto failed = std::make_shared<bool>(false);
    // The closer holds the flag through a shared pointer, so copies of it see the same value. The
    // flag is set before the failure is raised; otherwise a second closing would fail again.
    run.process.SetChannelCloser([failed] {
      if (*failed) return;
      *failed = true;
      korvan::RaiseFailure(korvan::failure::kDiskFull);
    });
    run.console.LocateCursor(0, 1, std::nullopt);
  }
  run.process.EndProgram();
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  korvan::host::Host host(argc, argv, envp);
  const std::string name = argc > 1 ? argv[1] : "";
  return korvan::RunProgram(host, [&](Runtime& run) { Scenario(run, name); });
}
