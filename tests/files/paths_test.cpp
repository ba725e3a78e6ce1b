#include "files/paths.h"

#include <gtest/gtest.h>

namespace orvane::files {
namespace {

TEST(Paths, FolderOfAPath) {
  EXPECT_EQ(FolderOf("/home/ann/take.wav"), "/home/ann");
  EXPECT_EQ(FolderOf("/take.wav"), "/");
  EXPECT_EQ(FolderOf("take.wav"), ".");
  EXPECT_EQ(JoinPath(FolderOf("/take.wav"), ".x"), "/.x");
}

}  // namespace
}  // namespace orvane::files
