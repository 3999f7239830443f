#pragma once
// Whether two names hold one file's bytes: what a move that was stopped after the file
// reached its new place, and before its old name went, leaves behind.

#include <string>

namespace korvan::host {

// True when both host paths name regular files, and either the very same file under two
// names (another hard link) or two files of the same length with the same bytes. One
// path named twice is no such pair; anything that cannot be opened or read is not either.
bool HoldSameContents(const std::string& first, const std::string& second);

// Whether two open files hold the same bytes from where each stands to its end; false
// when either cannot be read.
bool SameBytes(int first, int second);

}  // namespace korvan::host
