#include "mover/UndoneWork.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "host/files/DosName.h"
#include "runtime/failure/Report.h"

namespace korvan {

namespace {

constexpr std::string_view kProgram = "korvan: ";

std::string Printable(std::string_view text) {
  return PrintableInNote(text);
}

std::string ByteName(char byte) {
  if (byte == ' ') return "a blank";
  if (static_cast<unsigned char>(byte) < 0x20) return "a control character";
  return "\"" + std::string(1, byte) + "\"";
}

// The notes, as they follow "korvan: ".
std::string UnsafeEntryNote(const MoverValues& values, UnsafeByte unsafe) {
  const std::string what =
      unsafe.inName ? "its name \"" + Printable(host::WithoutTrailingBlanks(values.entryName))
                    : "its area \"" + Printable(values.areaDir);
  return "line " + std::to_string(values.listingLineNumber) + " of " +
         Printable(values.listingFile) + " is passed over: " + what + "\" holds " +
         ByteName(unsafe.byte);
}

std::string NameTakenNote(const MoverValues& values) {
  return Printable(host::WithoutTrailingBlanks(values.entryName)) + " is already in " +
         Printable(values.downloadDir) + "\\" + Printable(values.areaDir) + "; it stays in " +
         Printable(values.uploadDir);
}

std::string FailedInterpreterNote(const std::string& interpreter, const host::SpawnOutcome& end,
                                  const MoverValues& values) {
  const std::string how = end.signal != 0
                              ? "was ended by signal " + std::to_string(end.signal)
                              : "ended with exit status " + std::to_string(end.exitStatus);
  return Printable(interpreter) + " " + how + " running " + Printable(values.batchName) +
         "; the uploads it did not move stay in " + Printable(values.uploadDir);
}

std::string UnsetDriveNote(char letter) {
  const std::string drive(1, letter);
  return "drive " + drive + ": has no KORVAN_DRIVE_" + drive + " setting";
}

void Tell(Runtime& run, std::string_view note) {
  std::string line(kProgram);
  line += note;
  run.host.errorOutput.WriteLine(line);
}

}  // namespace

void PassOverUnsafeEntry(Runtime& run, const MoverValues& values, UnsafeByte unsafe) {
  Tell(run, UnsafeEntryNote(values, unsafe));
  run.process.NoteWorkLeftUndone();
}

void PassOverTakenName(Runtime& run, const MoverValues& values) {
  Tell(run, NameTakenNote(values));
  run.process.NoteWorkLeftUndone();
}

void CheckInterpreterEnd(Runtime& run, const MoverValues& values) {
  const host::SpawnOutcome& end = run.process.lastChild();
  if (end.exitStatus == 0 && end.signal == 0) return;
  Tell(run, FailedInterpreterNote(run.process.lastChildProgram(), end, values));
  run.process.NoteWorkLeftUndone();
}

void ReportUnsetDrives(Runtime& run, const MoverValues& values) {
  std::string told;
  for (const Text* path : {&values.listingFile, &values.uploadDir, &values.downloadDir}) {
    if (path->size() < 2 || (*path)[1] != ':') continue;
    const char letter = (*path)[0];
    if (letter < 'A' || letter > 'Z' || told.find(letter) != std::string::npos) continue;
    told += letter;
    if (!run.host.files.drives().Root(letter - 'A')) Tell(run, UnsetDriveNote(letter));
  }
}

}  // namespace korvan
