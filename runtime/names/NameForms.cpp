/*
 * Turns names and paths into the forms used for showing and comparing them. Trimming and lookup
 * rules come from the host layer; the functions here choose where they apply and which letters are
 * folded.
 */
#include "runtime/names/NameForms.h"

#include "host/files/DosName.h"

namespace korvan {

std::string_view TrimmedName(std::string_view name) {
  return host::WithoutTrailingBlanks(name);
}

std::string PathWithoutPadding(std::string_view path) {
  std::string shown;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find_first_of("\\/", start);
    const std::string_view name =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Base name and extension are split at the last dot and trimmed apart, so "FOO  .ZIP " becomes
    // "FOO.ZIP".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") {
      shown += TrimmedName(name);
    } else {
      shown += TrimmedName(name.substr(0, dot));
      shown += '.';
      shown += TrimmedName(name.substr(dot + 1));
    }
    if (end == std::string_view::npos) return shown;
    // The separator is copied as found; a path that ends in one leaves an empty last name, which
    // adds nothing.
    shown += path[end];
    start = end + 1;
  }
}

std::string ComparedName(std::string_view name) {
  std::string form;
  ComparedNameInto(name, form);
  return form;
}

void ComparedNameInto(std::string_view name, std::string& form) {
  name = host::WithoutTrailingBlanks(name);
  // Only a name with a dot at its end or a blank inside has a lookup form of its own.
  if (!name.empty() && (name.back() == '.' || name.find(' ') != std::string_view::npos)) {
    form = host::LookupForm(name);
  } else {
    form.assign(name);
  }
  host::FoldCodePageCaseInPlace(form);
}

std::string LookedUpName(std::string_view name) {
  std::string form = host::LookupForm(name);
  // Only a..z are folded, so names that differ in the case of a letter from 80h up stay apart
  // here, while ComparedName joins them.
  for (char& c : form) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return form;
}

std::vector<std::string> CaseSpellings(std::string_view name) {
  return host::CodePageCaseSpellings(name);
}

}  // namespace korvan
