#pragma once
// What the listing scan and the batch run must do to the board, worked out directly
// from the listing's bytes by the rules: the lines as line reading gives them; a line
// ending in "." passed over; the name field (13 characters), the area (the last 3) and
// the description (46 from column 34); an entry whose name field holds \ / : * ? or a
// blank before its last non-blank character, or whose area holds \ / : a blank or a
// control byte, passed over; a waiting upload found by its name without trailing
// blanks, letters in either case, hidden files never; passed over when its area holds
// that name already; its MOVE line; and its FILES.BBS line, which needs the area's
// directory to exist.

#include <map>
#include <string>
#include <string_view>

#include "fuzz/listing/Board.h"

namespace korvan::fuzz {

struct ForeseenScan {
  enum class End {
    kDone,         // the whole listing was read
    kLineTooLong,  // a line of more than 32,766 bytes: 5 "Illegal function call"
    kNoArea,       // a found upload's area is no directory of the download tree
  };
  End end = End::kDone;
  std::string batch;                            // the MOVE lines, each with CR LF
  std::map<std::string, std::string> appended;  // area -> the lines its FILES.BBS gets
  std::map<std::string, std::string> moves;     // upload host name -> the area it moves to
  int passedOver = 0;  // unsafe entries and uploads whose name their area holds
  // A whole listing whose first 64 KiB begin with a byte-order mark, or end a line with a
  // line feed alone: told after the scan, as work left undone.
  bool oddText = false;
};

ForeseenScan ForeseeScan(std::string_view listing);

// The board after the scan, and after the batch run when it ran.
BoardFiles ForeseenFiles(const ForeseenScan& scan, bool batchRan);

}  // namespace korvan::fuzz
