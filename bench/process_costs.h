// What a running process costs, read from the kernel's accounts in /proc:
// CPU time, wake-ups, peak memory, shared objects mapped.
#pragma once

#include <sys/types.h>

#include <chrono>

#include "process.h"

// CPU time of a process so far, all its threads, in seconds, from the
// scheduler's count.
double CpuSeconds(pid_t Pid);
// The process of this name (the kernel's short name), if one runs; else -1.
pid_t PidOf(const std::string& Name);

struct Cost {
  double cpu_share = 0;  // percent of one core
  double peak_megabytes = 0;
  int shared_objects = 0;
  double server_share = 0;  // of the display server, if one was given
  double wakeups = 0;       // a second
};

// What a running boska costs over Span, from Start after its start, and
// what its display server Server (if given) spends meanwhile.
Cost Measure(const Child& boska, std::chrono::seconds Start = std::chrono::seconds(1),
             std::chrono::seconds Span = std::chrono::seconds(20), pid_t Server = -1);
