/*
 * Starts the programs under test through posix_spawn, each in a process group of its own, and
 * collects what they leave behind. RunToEnd spawns a command, then polls wait4 through WaitUntil
 * until the child is reaped or the timeout passes, and finally reads the temporary output files
 * and removes them. A run that times out has its whole group killed and reaped before it throws.
 * Child keeps a background process: WaitFor reaps it, and the destructor kills its group.
 * ProcessorTicks and SleepsWithoutATimer read the state of a running process from /proc.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// The process id and a counter that grows with each call give different names to two calls in one
// process and to calls in two processes; what is the suffix.
std::string TempPath(const char* what) {
  static int counter = 0;
  return "/tmp/boska-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + what;
}

// A build for another processor runs its tests under that processor's
// emulator, and so must every program they start, all of them the build's
// own: nothing here would run them otherwise.
std::vector<std::string> Emulated(const std::vector<std::string>& Command) {
#ifdef BOSKA_EMULATOR
  // The emulator setting is split on whitespace into words that go before the command: a setting
  // of "emu -x" turns {"prog", "a"} into {"emu", "-x", "prog", "a"}.
  std::istringstream words(BOSKA_EMULATOR);
  std::vector<std::string> emulated{std::istream_iterator<std::string>(words), {}};
  emulated.insert(emulated.end(), Command.begin(), Command.end());
  return emulated;
#else
  return Command;
#endif
}

// A process ended by a signal has no exit status and reports -1.
int StatusOf(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

// Starts the command in a process group of its own, with standard input on
// /dev/null, standard output into the file out, and standard error into the
// file err, or closed if err is empty.
pid_t Spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (err.empty()) {
    posix_spawn_file_actions_addclose(&actions, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  const std::vector<std::string> run = Emulated(command);
  std::vector<char*> argv;
  // These pointers point into run, which stays alive until posix_spawnp has returned.
  for (const std::string& word : run) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // The given entries are listed before the inherited environment, not instead of it.
  std::vector<std::string> env_strings(environment);
  for (char** entry = environ; *entry != nullptr; ++entry) env_strings.emplace_back(*entry);
  std::vector<char*> envp;
  for (const std::string& entry : env_strings) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Process group 0 makes the child the leader of a new group whose id is its own pid, which is
  // what KillGroup's kill(-pid) relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  // The attributes and file actions are destroyed before the error check, so a failed start leaks
  // neither.
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + command[0]);
  return pid;
}

// Ends the process and whatever it started that is still in its group.
void KillGroup(pid_t Leader) { kill(-Leader, SIGKILL); }

}  // namespace

bool WaitUntil(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  // The condition is asked before the deadline is checked, so a zero timeout still asks once, and
  // one true answer ends the wait.
  while (!Condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string Slurp(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

Finished RunToEnd(const std::vector<std::string>& Command,
                  const std::vector<std::string>& Environment, std::chrono::seconds Timeout) {
  const std::string out = TempPath(".out"), err = TempPath(".err");
  const pid_t pid = Spawn(Command, Environment, out, err);
  int wait_status = 0;
  rusage usage{};
  const bool ended =
      WaitUntil([&] { return wait4(pid, &wait_status, WNOHANG, &usage) == pid; }, Timeout);
  if (!ended) {
    // The kill goes to the whole group, and then the leader is reaped so no zombie stays behind;
    // its status is not kept, since the run throws.
    KillGroup(pid);
    waitpid(pid, nullptr, 0);
  }
  // The files are read before they are unlinked; on Linux ru_maxrss counts kilobytes.
  Finished finished{StatusOf(wait_status), Slurp(out), Slurp(err), usage.ru_maxrss};
  unlink(out.c_str());
  unlink(err.c_str());
  if (!ended) {
    // Everything the program wrote to standard error goes into the message.
    throw std::runtime_error(Command[0] + " did not end within " + std::to_string(Timeout.count()) +
                             " s and was killed; it had said: " + finished.err);
  }
  return finished;
}

Child::Child(const std::vector<std::string>& Command, const std::vector<std::string>& Environment,
             ErrStream Err)
    : err_path_(TempPath(".err")) {
  // Standard output is discarded; standard error goes to the file that Err reads, unless the
  // caller asks for it closed.
  pid_ = Spawn(Command, Environment, "/dev/null", Err == ErrStream::Closed ? "" : err_path_);
}

Child::~Child() {
  KillGroup(pid_);
  // A process already reaped by WaitFor must not be waited for again; any other process is ended
  // by the group kill and reaped here.
  if (!status_) waitpid(pid_, nullptr, 0);
  unlink(err_path_.c_str());
}

std::optional<int> Child::WaitFor(std::chrono::milliseconds Timeout) {
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  // Once status_ holds a value, later calls return it at once without asking the system again;
  // until then the poll runs every 5 ms.
  while (!status_) {
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      status_ = StatusOf(wait_status);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return status_;
}

// Unlike KillGroup, this signals only the leader, not the rest of its group.
void Child::Signal(int Number) const { kill(pid_, Number); }

std::string Child::Err() const { return Slurp(err_path_); }

long ProcessorTicks(pid_t Pid) {
  std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string field;
  // In /proc/<pid>/stat the 14th and 15th fields are the user and system time in clock ticks; the
  // first 13 are skipped word by word.
  for (int i = 0; i < 13; ++i) stat >> field;
  long user = 0, system = 0;
  stat >> user >> system;
  return user + system;
}

bool SleepsWithoutATimer(pid_t Pid) {
  std::ifstream call("/proc/" + std::to_string(Pid) + "/syscall");
  long number = -1;
  std::string fds, count, timeout;
  call >> number >> fds >> count >> timeout;
  // /proc/<pid>/syscall gives the call number and then its arguments in hex. Only the low 32 bits
  // of the third argument are compared, so a timeout of -1 matches whether it shows as 32 or 64
  // bits of ones.
  return number == 7 && std::stoull(timeout, nullptr, 16) % (1ULL << 32) == 0xFFFFFFFFULL;
}
