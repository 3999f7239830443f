// The sanitizers' settings, built into every program of a sanitizer build. A report, from
// a test or from any program a test starts, is written to a file of its own below the
// build's sanitizer-reports directory (report.PROGRAM.PID), so that a report from a child
// whose output nobody reads is still found. Every finding ends with a SUMMARY line.
// Leaks are looked for at exit.
// ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS in the environment still override these.

#define KORVAN_REPORT_FILE \
  "print_summary=1:log_exe_name=1:log_path=" KORVAN_SANITIZER_REPORTS "/report"

extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:"
         "check_initialization_order=1:" KORVAN_REPORT_FILE;
}

extern "C" const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1:" KORVAN_REPORT_FILE;
}

extern "C" const char* __lsan_default_options() {
  return "report_objects=1:" KORVAN_REPORT_FILE;
}
