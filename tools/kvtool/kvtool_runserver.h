// `kvtool --serve FD`: many command lines through one loaded kvtool, for checks that start the
// tool hundreds of times.
#pragma once

namespace kvtool {

// The whole command line of one kvtool run (what main does).
using CommandLine = int (*)(int p_argc, char** p_argv);

// Serves the requests arriving on the Unix stream socket p_socket until the other end closes
// it, then returns 0 (1 with a message when p_socket is no socket or a request is malformed).
// Each request is a fresh child process forked from this one before it has done anything of
// its own: the child takes the request's standard input, output and error and runs
// p_run(argc, argv) exactly as a newly started kvtool runs main, so a run sees the program's
// state as it is at start-up and leaves nothing behind for the next. What the caller saves is
// loading the program and its shared libraries again for every run.
//
// The caller starts the server in the environment and working folder its runs want (they
// cannot change per request, since the libraries' start-up has already read them).
//
// Request: one message, the 4-byte little-endian length L, then L bytes holding the argument
// list (argv[0] first), each argument ended by a NUL byte; with it, as SCM_RIGHTS, exactly
// three descriptors: the run's standard input, output and error.
// Answers, one line each: "pid N" once the child runs, "exit N" when it has ended (N is its
// exit code, or minus the signal that ended it).
int serveRequests(int p_socket, CommandLine p_run);

}  // namespace kvtool
