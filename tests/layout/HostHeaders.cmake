# Fails when a header under host/ includes a POSIX header: the host's headers show types
# and services, and only its .cpp files call the system.
# cmake -DSOURCE_DIR=<the source tree> -P HostHeaders.cmake

set(posix_headers
  aio arpa/[a-z_/]+ asm/[a-z_/]+ dirent dlfcn fcntl fnmatch glob grp libgen linux/[a-z0-9_/]+
  mqueue net/[a-z_/]+ netdb netinet/[a-z_/]+ poll pthread pwd sched semaphore signal spawn
  strings sys/[a-z_/]+ syslog termios unistd utime wordexp)
list(JOIN posix_headers "|" alternatives)
set(include_line "^[ \t]*#[ \t]*include[ \t]*<(${alternatives})\\.h>")

file(GLOB_RECURSE headers RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/host/*.h")
if(NOT headers)
  message(FATAL_ERROR "no headers found under ${SOURCE_DIR}/host")
endif()
set(found "")
foreach(header IN LISTS headers)
  file(STRINGS "${SOURCE_DIR}/${header}" lines REGEX "${include_line}")
  foreach(line IN LISTS lines)
    string(APPEND found "\n  ${header}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "host headers that include a POSIX header:${found}")
endif()
list(LENGTH headers count)
message(STATUS "${count} host headers, none of them includes a POSIX header")
