# Everything built under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer,
# with the standard library's own checks (an index out of a container's range aborts).
# Included (not added as a folder) before the other folders, so that its settings reach
# every library and program.
# Each program carries its own report settings (ReportOptions.cpp): the tests run the
# built programs with a clean environment, where sanitizer variables would not reach them.

add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)
add_compile_definitions(_GLIBCXX_ASSERTIONS)

set(KORVAN_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
# The tests note there each process they kill with SIGKILL (a file named by its pid): a
# kill that lands while the leak check at the process's exit runs leaves a report cut
# short, empty or with a line about the thread that vanished, and scripts/sanitize tells
# such a report from a finding by the note.
set(KORVAN_SANITIZER_KILLS ${CMAKE_BINARY_DIR}/sanitizer-kills)
add_library(korvan_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/ReportOptions.cpp)
target_compile_definitions(korvan_sanitizer_options PRIVATE
  KORVAN_SANITIZER_REPORTS="${KORVAN_SANITIZER_REPORTS}")

# Every target made after this point links the report settings in.
link_libraries(korvan_sanitizer_options)
