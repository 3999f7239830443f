#pragma once
// A name as the listing gives it, in the forms the program compares: without the blanks
// that fill its field, and as a volume that folds letter case takes it.

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// The name without the blanks at its end.
std::string_view TrimmedName(std::string_view name);
// A path as a note shows it: each name in it without the blanks that pad its base name
// or its extension ("E:\UPLOAD\FOO.ZIP    " is E:\UPLOAD\FOO.ZIP), which reach the
// same file.
std::string PathWithoutPadding(std::string_view path);
// The form two names share when FAT, exFAT and NTFS take them for one: trimmed, a lone
// trailing dot and blanks before the extension not counted, letters in capitals in
// every case pair of code page 437.
std::string ComparedName(std::string_view name);
// The same into a text that keeps its storage from call to call.
void ComparedNameInto(std::string_view name, std::string& form);
// The form two names share when a directory lookup finds one entry by both: trimmed, a
// lone trailing dot and blanks before the extension not counted, A-Z in capitals.
std::string LookedUpName(std::string_view name);
// Every spelling of the name that differs only in the case of a letter pair of code page
// 437 from 80h up, the name itself first (a..z the lookup folds already).
std::vector<std::string> CaseSpellings(std::string_view name);

}  // namespace korvan
