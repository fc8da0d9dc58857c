/*
 * Tests the file handles given out by the application object. Handles share one open file, which
 * closes when the last of them lets go, and a failed open gives a handle that reads nothing
 * instead of an error. A replacement application object serves requests while it lives, and the
 * previous one returns afterwards.
 */
#include "kafx/base/file_service.h"

#include <gtest/gtest.h>

#include "support/image_writers.h"
#include "images/test_app.h"

namespace {

// An open file that records its own end, so tests see when the last handle
// closes it.
class TrackedFile : public KaOpenFile {
 public:
  // The flag belongs to the test and must outlive each handle, since the destructor writes to it.
  explicit TrackedFile(bool* closed) : closed_(closed) {}
  ~TrackedFile() override { *closed_ = true; }
  bool IsOpen() const override { return true; }
  std::size_t Read(void*, std::size_t, std::size_t) override { return 0; }
  std::FILE* GetStream() override { return nullptr; }

 private:
  bool* closed_;
};

TEST(FileService, DefaultServiceOpensPathsAtTheirFirstByte) {
  ScratchDir dir;
  const std::string path = dir.Write("data.bin", Bytes{'a', 'b', 'c', 'd', 'e'});
  KaFile f = KaWinApp::Current().GetFile(path.c_str(), true, true);
  ASSERT_TRUE(f.IsOpen());
  unsigned char two[2] = {};
  EXPECT_EQ(f.Read(two, 2, 1), 1u);
  EXPECT_EQ(two[0], 'a');
  EXPECT_EQ(two[1], 'b');
  // Fewer bytes than asked: no whole item.
  unsigned char five[5] = {};
  // Read takes an item size and a count and returns whole items. Only three bytes are left, so one
  // item of five gives 0.
  EXPECT_EQ(f.Read(five, 5, 1), 0u);

  KaFile g = KaWinApp::Current().GetFile(path.c_str(), true, false);
  ASSERT_NE(g.GetStream(), nullptr);
  EXPECT_EQ(std::fgetc(g.GetStream()), 'a');
}

TEST(FileService, OnlyRegularFilesOpen) {
  ScratchDir dir;
  // A directory, a missing file, an empty name, and a device that exists but is not a regular
  // file.
  const std::string names[] = {dir.Path(""), dir.Path("missing.png"), "", "/dev/null"};
  for (const std::string& name : names) {
    KaFile f = KaWinApp::Current().GetFile(name.c_str(), true, false);
    EXPECT_FALSE(f.IsOpen()) << name;
    EXPECT_EQ(f.GetStream(), nullptr) << name;
    unsigned char byte;
    EXPECT_EQ(f.Read(&byte, 1, 1), 0u) << name;
  }
  EXPECT_FALSE(KaWinApp::Current().GetFile(nullptr, true, true).IsOpen());
}

TEST(FileService, LastHandleClosesTheFile) {
  bool closed = false;
  {
    KaFile a(new TrackedFile(&closed));
    KaFile b = a;
    a = a;  // self-assignment keeps the file
    {
      KaFile c;
      c = b;
      EXPECT_TRUE(c.IsOpen());
    }
    // Letting go of one handle leaves the file open, because b still holds it; c has already gone
    // with its block.
    a = KaFile();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_FALSE(closed);
    EXPECT_TRUE(b.IsOpen());
  }
  EXPECT_TRUE(closed);
}

TEST(FileService, ApplicationObjectCanBeReplaced) {
  const KaWinApp* fallback = &KaWinApp::Current();
  {
    CountingApp app;
    EXPECT_EQ(&KaWinApp::Current(), &app);
    KaWinApp::Current().GetFile("x.png", true, false);
    ASSERT_EQ(app.Opens(), 1);
    EXPECT_EQ(app.requests[0].name, "x.png");
  }
  EXPECT_EQ(&KaWinApp::Current(), fallback);
}

}  // namespace
