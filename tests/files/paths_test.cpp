/*
 * Pins how a path splits into file name and folder, at the root and without a slash too.
 */
#include "files/paths.h"

#include <gtest/gtest.h>

namespace orvane::files {
namespace {

TEST(Paths, LastPartOfAPath) {
  EXPECT_EQ(LastPart("/home/ann/take.wav"), "take.wav");
  EXPECT_EQ(LastPart("/take.wav"), "take.wav");
  EXPECT_EQ(LastPart("take.wav"), "take.wav");
  EXPECT_EQ(LastPart("/home/ann/"), "");  // a folder's path names no file
  EXPECT_EQ(LastPart("/x y/a \"b\".wav"), "a \"b\".wav");
}

TEST(Paths, FolderOfAPath) {
  EXPECT_EQ(FolderOf("/home/ann/take.wav"), "/home/ann");
  EXPECT_EQ(FolderOf("/take.wav"), "/");
  EXPECT_EQ(FolderOf("take.wav"), ".");
  // The root already ends in a slash, so joining must not give "//.x".
  EXPECT_EQ(JoinPath(FolderOf("/take.wav"), ".x"), "/.x");
}

}  // namespace
}  // namespace orvane::files
