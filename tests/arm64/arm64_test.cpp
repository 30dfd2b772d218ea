// The arm64 build, run under qemu's user-mode emulator from the native
// tests: its trace is the native one, byte for byte, and its window is at
// home on an X server and on a Wayland compositor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "compositors.h"

namespace {

using namespace std::chrono_literals;

const std::string kArm64 = BOSKA_ARM64_DIR;

// An arm64 program of the build, with Arguments, as the emulator runs it.
std::vector<std::string> Emulated(const std::string& Program,
                                  const std::vector<std::string>& Arguments = {}) {
  std::vector<std::string> command{"qemu-aarch64", "-L", "/", kArm64 + "/" + Program};
  command.insert(command.end(), Arguments.begin(), Arguments.end());
  return command;
}

// On the golden input (whose random numbers run out after the first frame,
// as the native run says too), and over thirty plants (ninety frames): their
// trace, the shapes, and their animated GIF, every pixel of every frame, in
// which each stroke's and copy's last bit shows (a compiler left to fuse
// multiplies and adds would change them).
TEST(OnArm64, RenderTracesAndFramesEqualTheNativeOnes) {
  const std::vector<std::vector<std::string>> runs{
      {"--frames", "1", "--random", BOSKA_GOLDEN_DIR "/random.txt", "--trace"},
      {"--seed", "4242", "--size", "1280x720", "--frames", "90", "--trace"},
      {"--seed", "4242", "--size", "1280x720", "--frames", "90", "--gif", "/dev/stdout"},
  };
  for (const std::vector<std::string>& run : runs) {
    std::vector<std::string> native{BOSKA_RENDER_PATH};
    native.insert(native.end(), run.begin(), run.end());
    const Finished theirs = RunToEnd(native);
    const Finished ours = RunToEnd(Emulated("boska-render", run), {}, 120s);
    EXPECT_EQ(ours.status, theirs.status) << ours.err;
    EXPECT_EQ(ours.err, theirs.err);
    EXPECT_TRUE(ours.out == theirs.out && !theirs.out.empty()) << run[run.size() - 2];
  }
}

TEST(OnArm64, DrawsOnXvfbAndEndsOnAKey) {
  const XServer server;
  Child boska(Emulated("boska"), {"DISPLAY=" + server.Name(), "WAYLAND_DISPLAY="});
  const std::optional<Window> window = server.WaitForWindow(boska.Pid(), 20s);
  ASSERT_TRUE(window) << boska.Err();
  EXPECT_TRUE(server.WaitForFirstPlant(*window, 20s)) << boska.Err();
  server.XDoTool({"mousemove", "--window", std::to_string(*window), "200", "200"});
  server.XDoTool({"key", "space"});
  EXPECT_EQ(boska.WaitFor(5s), 0) << boska.Err();
}

TEST(OnArm64, FloatsUnderSwayAndEndsOnAKey) {
  const Sway sway;
  Child boska(Emulated("boska"), sway.ClientEnvironment());
  std::string node;
  ASSERT_TRUE(WaitUntil([&] { return !(node = sway.Node("boska")).empty(); }, 20s)) << boska.Err();
  EXPECT_THAT(node, testing::MatchesRegex(".*\"type\":\"floating_con\",.*"
                                          "\"width\":494,\"height\":441}"));
  // Sway lists the window before the emulated program has mapped it and
  // taken the keyboard: the key is typed again until it ends it.
  WaitUntil(
      [&] {
        sway.Type({"a"});
        return boska.WaitFor(500ms).has_value();
      },
      20s);
  EXPECT_EQ(boska.WaitFor(0ms), 0) << boska.Err();
}

}  // namespace
