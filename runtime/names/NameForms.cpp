/*
 * Passes each form of a listed name on to the host's DOS name functions and keeps no state.
 */
#include "runtime/names/NameForms.h"

#include "host/files/DosName.h"

namespace korvan {

std::string_view TrimmedName(std::string_view name) {
  return host::WithoutTrailingBlanks(name);
}

// Blanks go first, so LookupForm sees a dot before them as trailing.
std::string ComparedName(std::string_view name) {
  return host::FoldCodePageCase(host::LookupForm(host::WithoutTrailingBlanks(name)));
}

std::vector<std::string> CaseSpellings(std::string_view name) {
  return host::CodePageCaseSpellings(name);
}

}  // namespace korvan
