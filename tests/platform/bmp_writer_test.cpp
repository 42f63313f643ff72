// The BMP writer: the exact bytes of the file, the round trip through the reader, and saving
// that never costs the user an earlier file (full disk, read-only file, missing folder).
#include "platform/bmp/bmp_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_encoding.h"
#include "platform/bmp/bmp_reader.h"
#include "platform/errors.h"
#include "tests/platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// A picture whose every byte differs from its neighbours: blue x, green y, red x + y + seed.
TBitmap Pattern(int width, int height, int seed = 0) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x + y + seed);
    }
  return bitmap;
}

std::vector<std::uint8_t> Rows(const TBitmap& bitmap) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < bitmap.Height(); ++y)
    bytes.insert(bytes.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * bitmap.Width());
  return bytes;
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using testing_support::TScratchFolder;

// The message of the error SaveBmpFile raises, "" when it succeeds.
std::string SaveError(const TBitmap& bitmap, const std::string& path) {
  try {
    SaveBmpFile(bitmap, path);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// Runs `body` in a child process and returns its exit code (or 128 + the signal that ended it).
template <typename TBody>
int InChild(TBody body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(BmpWriter, FiveByThreeFileByteForByte) {
  const TBitmap bitmap = Pattern(5, 3);
  const std::vector<std::uint8_t> file = EncodeBmp(bitmap);
  ASSERT_EQ(file.size(), 102u);  // 54 + 16 x 3
  const std::vector<std::uint8_t> headers = {
      'B', 'M', 102, 0, 0,  0, 0, 0, 0, 0, 54, 0, 0, 0,         // file header
      40,  0,   0,   0, 5,  0, 0, 0, 3, 0, 0,  0, 1, 0, 24, 0,  // size, width, height, planes, bits
      0,   0,   0,   0, 48, 0, 0, 0,                            // no compression, 48 bytes of rows
      0,   0,   0,   0, 0,  0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0};  // density, colours
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 54), headers);
  for (int stored = 0; stored < 3; ++stored) {
    const std::uint8_t* row = bitmap.ScanLine(2 - stored);  // the bottom row first
    const auto at = file.begin() + 54 + 16 * stored;
    EXPECT_EQ(std::vector<std::uint8_t>(at, at + 15), std::vector<std::uint8_t>(row, row + 15));
    EXPECT_EQ(at[15], 0) << "padding of stored row " << stored;
  }
}

TEST(BmpWriter, MosaicPixelIsStoredBlueGreenRed) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(1, 1);
  std::uint8_t* p = bitmap.ScanLine(0);
  p[0] = 30, p[1] = 20, p[2] = 0;  // B 30, G 20, R 0: the mosaic view of an even column
  const std::vector<std::uint8_t> file = EncodeBmp(bitmap);
  ASSERT_EQ(file.size(), 58u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 54, file.end()),
            (std::vector<std::uint8_t>{30, 20, 0, 0}));
}

TEST(BmpWriter, EveryPaddingReadsBackTheSame) {
  for (int width : {1, 2, 3, 4, 5, 127}) {
    for (int height : {1, 2, 3}) {
      const TBitmap bitmap = Pattern(width, height);
      const std::vector<std::uint8_t> file = EncodeBmp(bitmap);
      EXPECT_EQ(file.size(), 54u + (3u * width + 3) / 4 * 4 * height);
      TBitmap back;
      ReadBmp(file.data(), file.size(), back);
      EXPECT_EQ(back.Width(), width);
      EXPECT_EQ(back.Height(), height);
      EXPECT_EQ(Rows(back), Rows(bitmap)) << width << " x " << height;
    }
  }
}

TEST(BmpWriter, EmptyPictureGivesAnEmptyFile) {
  TScratchFolder folder;
  const TBitmap empty;
  EXPECT_TRUE(EncodeBmp(empty).empty());
  const std::string path = folder / "empty.bmp";
  SaveBmpFile(Pattern(2, 2), path);
  SaveBmpFile(empty, path);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  TBitmap back = Pattern(1, 1);
  LoadBmpFile(path, back);
  EXPECT_TRUE(back.Empty());
}

TEST(BmpWriter, SavingTwiceUnderOneNameReplacesTheFile) {
  TScratchFolder folder;
  const std::string path = folder / "picture.jpg";  // any name receives BMP data
  SaveBmpFile(Pattern(7, 5, 1), path);
  ::chmod(path.c_str(), 0640);
  const TBitmap second = Pattern(3, 4, 2);
  SaveBmpFile(second, path);
  EXPECT_EQ(FileBytes(path), EncodeBmp(second));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.jpg"});  // no temporary file left
  TBitmap back;
  LoadBmpFile(path, back);
  EXPECT_EQ(Rows(back), Rows(second));
}

TEST(BmpWriter, SavingThroughALinkReplacesTheFileItNames) {
  TScratchFolder folder;
  SaveBmpFile(Pattern(2, 2), folder / "real.bmp");
  fs::create_symlink("real.bmp", folder / "link.bmp");
  const TBitmap second = Pattern(3, 1);
  SaveBmpFile(second, folder / "link.bmp");
  EXPECT_TRUE(fs::is_symlink(folder / "link.bmp"));
  EXPECT_EQ(FileBytes(folder / "real.bmp"), EncodeBmp(second));
}

TEST(BmpWriter, FilesThatCannotBeCreated) {
  TScratchFolder folder;
  const std::string read_only = folder / "read-only.bmp";
  SaveBmpFile(Pattern(2, 2), read_only);
  ::chmod(read_only.c_str(), 0444);
  const std::vector<std::uint8_t> before = FileBytes(read_only);
  fs::create_directory(folder / "a folder.bmp");
  for (const std::string& path :
       {folder / "missing/picture.bmp", read_only, folder / "a folder.bmp", std::string()}) {
    EXPECT_EQ(SaveError(Pattern(3, 3), path), "Cannot create file " + path);
  }
  EXPECT_EQ(FileBytes(read_only), before);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a folder.bmp", "read-only.bmp"}));
}

// A disk that fills part way (here: a file-size limit in a child process) gives "Stream write
// error", and the earlier file of that name is still there, unchanged, with nothing beside it.
TEST(BmpWriter, FullDiskKeepsTheEarlierFile) {
  TScratchFolder folder;
  const std::string path = folder / "picture.bmp";
  SaveBmpFile(Pattern(4, 4), path);
  const std::vector<std::uint8_t> before = FileBytes(path);
  const int code = InChild([&] {
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    const std::string message = SaveError(Pattern(100, 100), path);
    return message == "Stream write error" ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << "1: another message or none; 128 + n: killed by signal n";
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.bmp"});
}

// A really full disk: a 64 KiB tmpfs mounted in a private mount namespace of a child process
// (skipped where the process may not mount). ENOSPC part way through the second file.
TEST(BmpWriter, FullTmpfsKeepsTheEarlierFile) {
  TScratchFolder folder;
  const std::string disk = folder / "disk";
  fs::create_directory(disk);
  const int code = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
      return 77;
    const std::string path = disk + "/picture.bmp";
    const TBitmap first = Pattern(100, 100);  // 30054 bytes
    SaveBmpFile(first, path);
    if (SaveError(Pattern(150, 150), path) != "Stream write error") return 1;  // 67554 bytes
    if (FileBytes(path) != EncodeBmp(first)) return 2;
    if (std::distance(fs::directory_iterator(disk), fs::directory_iterator()) != 1) return 3;
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(code, 0) << "1: another message or none; 2: earlier file changed; 3: files left";
}

// A folder that lets no new file be made: a writable file in it is overwritten in place, a new
// name cannot be created. Runs as an unprivileged user (root ignores folder permissions).
TEST(BmpWriter, FolderWithoutWritePermission) {
  TScratchFolder folder;
  const std::string inner = folder / "locked";
  fs::create_directory(inner);
  const std::string path = inner + "/picture.bmp";
  SaveBmpFile(Pattern(2, 2), path);
  ::chmod(path.c_str(), 0666);
  ::chmod(folder.Path().c_str(), 0755);
  ::chmod(inner.c_str(), 0555);
  const TBitmap second = Pattern(5, 2);
  const int code = InChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
    if (SaveError(second, path) != "") return 3;
    if (SaveError(second, inner + "/new.bmp") != "Cannot create file " + inner + "/new.bmp")
      return 4;
    try {  // a size past 4 GiB is refused before the target is cut
      TBmpFileWriter writer(path, 40000, 40000);
      return 5;
    } catch (const EWriteError&) {
    }
    return 0;
  });
  EXPECT_EQ(code, 0) << "2: no unprivileged user; 3: in-place save failed; 4: new file; "
                        "5: size past 4 GiB accepted";
  EXPECT_EQ(FileBytes(path), EncodeBmp(second));
  ::chmod(inner.c_str(), 0755);
}

// The writer given the rows in any order writes the file SaveBmpFile writes, each row at its own
// offset: across blocks of gathered rows and the last, shorter block.
TEST(BmpWriter, StreamedRowsInAnyOrderGiveTheSameFile) {
  TScratchFolder folder;
  const struct { int width, height; } sizes[] = {{5, 3}, {1, 1}, {700, 1000}};
  for (const auto& size : sizes) {
    const TBitmap bitmap = Pattern(size.width, size.height, 3);
    std::vector<std::vector<int>> orders(3);
    for (int y = 0; y < size.height; ++y) {
      orders[0].push_back(y);                                             // top row first
      orders[1].push_back(size.height - 1 - y);                           // file order
      orders[2].push_back(y % 2 == 0 ? y / 2 : size.height - 1 - y / 2);  // from both ends
    }
    for (const std::vector<int>& order : orders) {
      SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) +
                   ", first row " + std::to_string(order[0]));
      const std::string path = folder / "picture.bmp";
      TBmpFileWriter writer(path, size.width, size.height);
      for (int row : order)
        writer.WriteRow(row, bitmap.ScanLine(row));
      writer.Commit();
      EXPECT_EQ(FileBytes(path), EncodeBmp(bitmap));
      EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.bmp"});
    }
  }
}

// Until Commit the target is untouched; a writer given up removes all it made.
TEST(BmpWriter, WriterWithoutCommitLeavesNothingBehind) {
  TScratchFolder folder;
  const std::string earlier = folder / "earlier.bmp";
  SaveBmpFile(Pattern(3, 3), earlier);
  const std::vector<std::uint8_t> before = FileBytes(earlier);
  for (const std::string& path : {earlier, folder / "new.bmp"}) {
    TBmpFileWriter writer(path, 700, 1000);
    const TBitmap rows = Pattern(700, 2);
    writer.WriteRow(0, rows.ScanLine(0));
    writer.WriteRow(999, rows.ScanLine(1));
    EXPECT_THROW(writer.Commit(), EWriteError);  // rows missing
    EXPECT_EQ(FileBytes(earlier), before);
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"earlier.bmp"});
}

// Sizes past the format's 32-bit file size are refused before anything is opened, made or cut:
// beside an earlier file, under a new name, and at a pipe that nobody reads (where opening
// would wait). The largest size that fits is accepted.
TEST(BmpWriter, FileBeyondFourGiBIsRefusedBeforeAnyFileIsTouched) {
  TScratchFolder folder;
  const std::string earlier = folder / "earlier.bmp";
  SaveBmpFile(Pattern(3, 3), earlier);
  const std::vector<std::uint8_t> before = FileBytes(earlier);
  const std::string fifo = folder / "pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // 16383 pixels a row are stored in 49152 bytes; 87381 such rows and the headers fit in 4 GiB.
  ASSERT_EQ(BmpStoredRow(16383), 49152u);
  const struct {
    std::int32_t width, height;
  } too_large[] = {{16383, 87382}, {40000, 40000}, {INT32_MAX, 1}, {1, INT32_MAX}};
  for (const auto& size : too_large) {
    for (const std::string& path : {earlier, folder / "new.bmp", fifo}) {
      SCOPED_TRACE(path + " " + std::to_string(size.width) + " x " + std::to_string(size.height));
      try {
        TBmpFileWriter writer(path, size.width, size.height);
        ADD_FAILURE() << "accepted";
      } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
      }
    }
  }
  EXPECT_EQ(FileBytes(earlier), before);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"earlier.bmp", "pipe.bmp"}));
  { TBmpFileWriter largest(folder / "new.bmp", 16383, 87381); }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"earlier.bmp", "pipe.bmp"}));
}

// A pipe is written in place and in file order, whatever order the rows come in, and only while
// something reads it; devices are written in place, a full one failing with the write error.
TEST(BmpWriter, PipesAndDevicesAreWrittenInPlace) {
  TScratchFolder folder;
  const std::string fifo = folder / "pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const TBitmap bitmap = Pattern(700, 1000, 5);
  EXPECT_EQ(SaveError(bitmap, fifo), "Cannot create file " + fifo);  // nobody reads it

  const int read_end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(read_end, 0);
  std::vector<std::uint8_t> received;
  std::thread reader;
  {
    TBmpFileWriter writer(fifo, 700, 1000);
    reader = std::thread([&] {  // till the writer closes its end
      ::fcntl(read_end, F_SETFL, 0);
      std::uint8_t chunk[4096];
      for (ssize_t got; (got = ::read(read_end, chunk, sizeof chunk)) > 0;)
        received.insert(received.end(), chunk, chunk + got);
    });
    EXPECT_NO_THROW({
      for (int row = 0; row < 1000; ++row)  // top row first: the pipe wants it last
        writer.WriteRow(row, bitmap.ScanLine(row));
      writer.Commit();
    });
  }
  reader.join();
  ::close(read_end);
  EXPECT_EQ(received, EncodeBmp(bitmap));
  EXPECT_EQ(SaveError(bitmap, "/dev/null"), "");
  EXPECT_EQ(SaveError(bitmap, "/dev/full"), "Stream write error");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"pipe.bmp"});
}

}  // namespace
