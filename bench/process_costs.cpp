/*
 * Reads a process's costs from the kernel's files under /proc: CPU time and voluntary context
 * switches summed over its threads, its high-water resident size and the distinct shared objects
 * it maps. Measure samples the counters, sleeps Span and samples again, turning the differences
 * into percent of one core and wake-ups a second.
 */
#include "process_costs.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

// Opens the file Name of each of the process's threads for Read; a process
// gone has none.
template <typename Reader>
void ForEachThread(pid_t pid, const char* Name, Reader Read) {
  // The error code keeps a process that is already gone from throwing, so the loop simply runs
  // zero times.
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream file(task.path() / Name);
    Read(file);
  }
}

// How many times the process's threads have gone to sleep and woken again.
long Wakeups(pid_t pid) {
  long count = 0;
  ForEachThread(pid, "status", [&](std::ifstream& File) {
    for (std::string line; std::getline(File, line);) {
      // The prefix is 24 characters long; stol skips the whitespace before the count.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) count += std::stol(line.substr(24));
    }
  });
  return count;
}

double PeakMegabytes(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    // VmHWM is given in kB, so dividing by 1024 gives megabytes; a process without the line gives
    // 0.
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

// How many distinct shared objects the process has mapped.
int SharedObjects(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> objects;
  for (std::string line; std::getline(file, line);) {
    const std::size_t path = line.find('/');
    // A library mapped in several segments repeats its path, and the set counts it once.
    if (path != std::string::npos && line.find(".so", path) != std::string::npos) {
      objects.insert(line.substr(path));
    }
  }
  return static_cast<int>(objects.size());
}

}  // namespace

double CpuSeconds(pid_t pid) {
  double nanoseconds = 0;
  ForEachThread(pid, "schedstat", [&](std::ifstream& File) {
    double thread = 0;
    // The first field of schedstat is the thread's time on the CPU, in nanoseconds.
    File >> thread;
    nanoseconds += thread;
  });
  return nanoseconds / 1e9;
}

pid_t PidOf(const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "comm");
    std::string comm;
    if (std::getline(file, comm) && comm == name) return std::stoi(entry.path().filename());
  }
  return -1;
}

Cost Measure(const Child& boska, std::chrono::seconds Start, std::chrono::seconds Span,
             pid_t Server) {
  std::this_thread::sleep_for(Start);
  const double cpu_before = CpuSeconds(boska.Pid());
  const double server_before = Server > 0 ? CpuSeconds(Server) : 0;
  const long wakeups_before = Wakeups(boska.Pid());
  std::this_thread::sleep_for(Span);
  // Example: 0.6 s of CPU over a Span of 20 s gives 0.6 / 20 * 100 = 3 percent.
  const auto share = [&](double Seconds) { return Seconds / double(Span.count()) * 100; };
  return {share(CpuSeconds(boska.Pid()) - cpu_before), PeakMegabytes(boska.Pid()),
          SharedObjects(boska.Pid()), Server > 0 ? share(CpuSeconds(Server) - server_before) : 0,
          double(Wakeups(boska.Pid()) - wakeups_before) / double(Span.count())};
}
