// The conventional options of a Linux program, answered before anything of
// the PC is set up and without a terminal: --help and --version print on
// standard output, any other --option is an error. The program's own
// switches (the letters of its first argument) are read later, by the
// program itself.
#pragma once

namespace command_line {

// The exit code when a long option ends the program here (0 after --help
// or --version, 2 after an unknown option), else -1: the program runs.
// A "--" argument ends the options.
int answerLongOptions(int argc, char** argv);

}  // namespace command_line
