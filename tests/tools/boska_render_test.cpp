// boska-render as a user runs it.
#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "one_line.h"
#include "png_pixels.h"
#include "process.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The path to the program comes from a build definition.
const std::string kRender = BOSKA_RENDER_PATH;

// Each call writes the text into the system's temporary directory afresh, replacing any file of
// that name.
std::string WriteTemp(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path) << text;
  return path.string();
}

TEST(BoskaRender, PrintsItsVersionAndHelp) {
  const Finished version = RunToEnd({kRender, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "boska-render 1.00\n");
  const Finished help = RunToEnd({kRender, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("--random FILE"));
}

TEST(BoskaRender, BadInputIsOneLineAndStatus2) {
  const std::string exhausted = WriteTemp("boska-short.txt", "0.5\n0.5\n");
  const std::string malformed = WriteTemp("boska-malformed.txt", "0.5\nhalf\n");
  // Each command has one unusable value: a number that is not one, a size without a second
  // dimension, a random file that ends too early or holds a word, or a path that cannot be opened
  // or written. Each must end with status 2 and a single line of error.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{kRender, "--frames", "x"},
        {kRender, "--size", "100"},
        {kRender, "--random", exhausted},
        {kRender, "--random", malformed},
        {kRender, "--random", "/nonexistent/random"},
        {kRender, "--png", "/nonexistent/folder"},
        {kRender, "--png", "/proc"},
        {kRender, "--gif", "/nonexistent/folder/boska.gif"},
        {kRender, "--gif", "/proc"}}) {
    const Finished run = RunToEnd(command);
    EXPECT_EQ(run.status, 2) << command[1];
    EXPECT_THAT(run.err, OneLineStartingWith("boska-render: "));
  }
}

TEST(BoskaRender, SameSeedSameTraceOtherSeedOtherTrace) {
  const Finished a = RunToEnd({kRender, "--frames", "4", "--seed", "7", "--trace"});
  const Finished b = RunToEnd({kRender, "--frames", "4", "--seed", "7", "--trace"});
  const Finished c = RunToEnd({kRender, "--frames", "4", "--seed", "8", "--trace"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out, c.out);
  // The trace starts with two move lines and the first frame's clearing, before any drawing.
  EXPECT_THAT(a.out, StartsWith("move 0 0 0 494 441\nmove 1 0 0 494 441\nframe 1\ncls 1\n"));
  // Two plants (frames 1 and 4) of 2,486 strokes, five pieces each.
  std::size_t lines = 0;
  // Counting "\nline " finds each trace line that begins with line; the trace's first line starts
  // with move, so none is missed.
  for (std::size_t at = a.out.find("\nline "); at != std::string::npos;
       at = a.out.find("\nline ", at + 1)) {
    ++lines;
  }
  // That is 2 × 2486 × 5 = 24,860 line entries.
  EXPECT_EQ(lines, 2U * 2486 * 5);
}

// golden/trace.txt was worked out from golden/random.txt by golden/model.py,
// a separate model of the design in Python; the program must match it to the
// last digit until the numbers run out.
TEST(BoskaRender, TraceMatchesTheIndependentModel) {
  const std::string golden = BOSKA_GOLDEN_DIR;
  const Finished run =
      RunToEnd({kRender, "--frames", "1", "--random", golden + "/random.txt", "--trace"});
  // The golden random numbers are too few for the frame. The run is expected to fail with status 2
  // after writing its trace up to that point, and all of that trace is compared.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "boska-render: the random numbers ran out\n");
  const std::string expected = Slurp(golden + "/trace.txt");
  // More than a thousand lines are required, so an empty or cut-short golden file cannot pass by
  // matching an equally short output.
  ASSERT_GT(std::count(expected.begin(), expected.end(), '\n'), 1000);
  EXPECT_EQ(run.out, expected);
}

TEST(BoskaRender, TimesPlantAndCopyOnlyFramesApart) {
  // The seven frames split into three plant frames and four copy-only ones, the counts in the
  // parentheses.
  const Finished run = RunToEnd({kRender, "--frames", "7", "--seed", "2", "--time"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, testing::MatchesRegex("494x441: plant frames median [0-9.]+ ms, max "
                                             "[0-9.]+ ms \\(3\\); copy-only frames median "
                                             "[0-9.]+ ms, max [0-9.]+ ms \\(4\\)\n"));
}

TEST(BoskaRender, MemoryStaysFlatOverALongRun) {
#ifdef BOSKA_SANITIZED
  GTEST_SKIP() << "the sanitizers' own memory";
#endif
  const auto peak = [](const char* frames) {
    const Finished run = RunToEnd({kRender, "--frames", frames, "--seed", "4"});
    EXPECT_EQ(run.status, 0);
    return run.peak_kilobytes;
  };
  // Ten times as many frames may raise the peak resident set by less than 1024 kB, the values
  // coming from the child's ru_maxrss.
  EXPECT_LT(std::abs(peak("1500") - peak("150")), 1024L) << "kB";
}

// A PNG's pixels, one gray byte each.
std::vector<std::uint8_t> PngGrays(const std::string& Path) {
  int width = 0;
  std::vector<std::uint8_t> grays;
  // Only the lowest byte of each pixel is kept as its gray.
  for (const std::uint32_t pixel : PngPixels(Path, width)) grays.push_back(pixel & 0xFF);
  return grays;
}

// Each frame as a PNG and all of them as one GIF. Each frame of the GIF,
// drawn over those before it, is the PNG of the same frame; the palette is
// the grays, frames show 0.9 s and loop for ever, and those that change less
// than the whole picture hold less. A GIF that fills up is a run-time error.
TEST(BoskaRender, WritesEachFramesPictureAndTheAnimation) {
  const auto folder = std::filesystem::temp_directory_path() / "boska-render-pngs";
  // The folder is removed and made again, so files from an earlier run cannot make the exists
  // checks pass.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string file = folder / "boska.gif";
  const Finished run = RunToEnd({kRender, "--frames", "3", "--seed", "1", "--size", "200x150",
                                 "--png", folder, "--gif", file});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* name : {"frame-0001.png", "frame-0002.png", "frame-0003.png"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  }
  // Exactly three frames are written: there is no fourth file.
  EXPECT_FALSE(std::filesystem::exists(folder / "frame-0004.png"));
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 3);
  ASSERT_EQ(gif->SColorMap->ColorCount, 256);
  for (int i = 0; i < 256; ++i) {
    const GifColorType color = gif->SColorMap->Colors[i];
    // Entry i must be the gray whose red, green and blue are all i.
    EXPECT_EQ(color.Red | color.Green << 8 | color.Blue << 16, i * 0x010101) << i;
  }
  const ExtensionBlock* looping = gif->SavedImages[0].ExtensionBlocks;
  ASSERT_GE(gif->SavedImages[0].ExtensionBlockCount, 2);
  EXPECT_EQ(std::string(looping[0].Bytes, looping[0].Bytes + looping[0].ByteCount), "NETSCAPE2.0");
  // The first image's first two extension blocks are the looping application block. The first
  // holds its name, and the second holds data starting 1, 0, 0: sub-block number 1, then a loop
  // count of 0 in little-endian order, which means looping for ever.
  EXPECT_EQ(std::vector<int>(looping[1].Bytes, looping[1].Bytes + 3), (std::vector<int>{1, 0, 0}));
  // shown is the whole 200 × 150 picture. Each GIF frame is pasted over it at its own offset, so
  // the result can be compared with that frame's PNG.
  std::vector<std::uint8_t> shown(200 * 150);
  int smaller = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock control;
    DGifSavedExtensionToGCB(gif, i, &control);
    // The delay is in hundredths of a second, so 90 is 0.9 s.
    EXPECT_EQ(control.DelayTime, 90);
    const GifImageDesc& frame = gif->SavedImages[i].ImageDesc;
    // A frame whose rectangle is smaller than the picture counts as one that holds less.
    smaller += frame.Width * frame.Height < 200 * 150;
    for (int y = 0; y < frame.Height; ++y) {
      std::copy_n(gif->SavedImages[i].RasterBits + y * frame.Width, frame.Width,
                  shown.begin() + (frame.Top + y) * 200 + frame.Left);
    }
    // The name is built only for frame-0001 to frame-0009, which is enough for three frames.
    EXPECT_EQ(shown, PngGrays(folder / ("frame-000" + std::to_string(i + 1) + ".png"))) << i;
  }
  EXPECT_GT(smaller, 0);
  DGifCloseFile(gif, &error);
  // Writing to /dev/full fails for lack of space, a run-time error that ends with status 1, unlike
  // the status 2 of bad input.
  const Finished full = RunToEnd({kRender, "--frames", "3", "--gif", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "boska: surface error: cannot write /dev/full: No space left on device\n");
  std::filesystem::remove_all(folder);
}

}  // namespace
