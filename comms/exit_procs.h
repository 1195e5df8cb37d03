// The chain of exit procedures run when the program ends, so that no port is
// left open and no interrupt vector left pointing into the ended program.
#pragma once

namespace comms {

using ExitProc = void (*)();

// The most recently installed procedure; empty when the chain is done.
extern ExitProc exitProc;

// Puts `proc` at the head of the chain and hands back the procedure it
// displaced; `proc` must put that back into `exitProc` before doing its work,
// so the procedures run last-installed first. The first install registers
// `runExitProcs` with the run-time's exit list.
void installExitProc(ExitProc proc, ExitProc& displaced);

// Runs the chain until it is empty.
void runExitProcs();

}  // namespace comms
