#pragma once
// The text of a batch file and of a command line, as the interpreter reads them.

#include <string>
#include <string_view>
#include <vector>

namespace korvan::command {

// The lines of a batch file by the DOS text conventions: CR or CR LF ends a line, a 1Ah
// byte ends the data, NUL bytes are dropped. Each line loses its leading blanks and a
// leading "@".
std::vector<std::string> BatchLines(std::string_view bytes);

// The words of a command line, separated by blanks or tabs.
std::vector<std::string> SplitWords(std::string_view line);

// Letters a-z made capitals, for comparing command names and file extensions.
std::string Upper(std::string_view text);

}  // namespace korvan::command
