// dorvserver: serves one Linux i386 process, started or attached, to a debugger over
// TCP or a serial line.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dorv/signals/signals.h"
#include "dorvserver/connection.h"
#include "dorvserver/errors.h"
#include "dorvserver/inferiors.h"
#include "dorvserver/linux_low.h"
#include "dorvserver/server.h"
#include "dorvserver/target.h"
#include "dorvserver/thread_db.h"

#ifndef DORVSERVER_VERSION
// Used only when the build does not define a version itself.
#define DORVSERVER_VERSION "0.1"
#endif

namespace {

void dorvserver_version() {
  std::printf("Ixo dorvserver %s\n", DORVSERVER_VERSION);
  std::printf("Copyright (C) the Ixo developers.\n");
  std::printf("This program is free software; it comes with ABSOLUTELY NO WARRANTY.\n");
  std::printf("This dorvserver was configured as \"%s\"\n", "i686-pc-linux-rez");
}

void dorvserver_usage() {
  std::puts(
      "Usage:\tdorvserver [OPTIONS] COMM PROG [ARGS ...]\n"
      "\tdorvserver [OPTIONS] --attach COMM PID\n"
      "\tdorvserver [OPTIONS] --multi COMM\n\n"
      "COMM may either be a tty device (for serial debugging), or \n"
      "HOST:PORT to listen for a TCP connection.\n\n"
      "Options:\n"
      "  --debug\t\tEnable debugging output.");
}

[[noreturn]] void usage_exit() {
  dorvserver_usage();
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  bool attach = false, multi = false;
  int i = 1;
  // Stops at the first argument without a leading dash, which is COMM, so options meant for PROG
  // are left alone.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      dorvserver_version();
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      dorvserver_usage();
      return 0;
    }
    if (std::strcmp(argv[i], "--attach") == 0)
      attach = true;
    else if (std::strcmp(argv[i], "--multi") == 0)
      multi = true;
    else if (std::strcmp(argv[i], "--debug") == 0)
      debug_threads = 1;
    else if (std::strcmp(argv[i], "--thread-events") == 0)
      force_thread_events = 1;
    else {
      std::fprintf(stderr, "Unknown argument: %s\n", argv[i]);
      return 1;
    }
  }
  try {
    if (i >= argc) usage_exit();
    const char* port = argv[i++];
    // The option is accepted after COMM as well as before it.
    if (i < argc && std::strcmp(argv[i], "--attach") == 0) {
      attach = true;
      ++i;
    }
    unsigned long pid = 0;
    if (attach) {
      // PID must be the last argument. The index test comes first, so argv[i] is not read when PID
      // is absent.
      if (i != argc - 1 || argv[i][0] == 0) usage_exit();
      char* end;
      errno = 0;
      // Base 0 takes decimal, octal and hexadecimal, so 0x1f means 31. Trailing characters, zero
      // and overflow (through errno) all end in the usage text.
      pid = std::strtoul(argv[i], &end, 0);
      if (*end != 0 || pid == 0 || errno != 0) usage_exit();
    } else if (i >= argc && !multi) {
      usage_exit();
    }

    initialize_async_io();
    initialize_low();
    static char own_buf[PBUFSIZ + 1];
    static unsigned char mem_buf[PBUFSIZ];

    if (!attach && i < argc) {
      int n = argc - i;
      // One slot more than the arguments: calloc leaves it null, which ends the vector the way
      // exec calls expect.
      program_argv = static_cast<char**>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(char*)));
      for (int k = 0; k < n; ++k) program_argv[k] = strdup(argv[i + k]);
      last_sig = start_inferior(program_argv, &last_status);
    } else if (attach) {
      if (attach_inferior(pid, &last_status, &last_sig) != 0)
        error("Attaching not supported on this target");
    } else {
      // With --multi and no program, the state is set as if a program had exited with 0; the check
      // below lets it pass only because multi is set.
      last_status = 'W';
      last_sig = 0;
    }
    dlls_changed = 0;

    // From here on a program may exist, so an error has to kill it before exiting. The outer
    // handler covers setup and only exits.
    try {
      if ((last_status == 'W' || last_status == 'X') && !multi) {
        std::fprintf(stderr, "No program to debug.  DORVserver exiting.\n");
        return 1;
      }
      // Each round serves one connection. Unless an exit was requested, the port is opened again
      // and the program stays as the last debugger left it.
      for (;;) {
        remote_open(port);
        serve_connection(own_buf, mem_buf);
        if (exit_requested) {
          remote_close();
          // A process that was attached to is let go to run on; one started here is killed with
          // the stub.
          if (target_running()) {
            if (attached)
              the_target->detach();
            else
              the_target->kill();
          }
          return 0;
        }
        std::fprintf(stderr,
                     "Remote side has terminated connection.  "
                     "DORVserver will reopen the connection.\n");
        remote_close();
      }
    } catch (const server_error&) {
      std::fprintf(stderr, "Killing inferior\n");
      if (target_running()) the_target->kill();
      return 1;
    }
  } catch (const server_error&) {
    std::fprintf(stderr, "Exiting\n");
    return 1;
  }
}
