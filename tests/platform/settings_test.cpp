// The user's settings through the platform: a value is bytes, and a path that is not UTF-8 comes
// back exactly (Recent Presets keeps what the file system calls the file).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "core/texts.h"
#include "platform/qt_platform.h"
#include "presets/presets.h"

namespace orvane {
namespace {

TEST(Settings, EveryByteOfAValueComesBack) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("orvane.conf").toStdString();
  const std::vector<std::string> values = {
      "/home/u/caf\xe9.ovp",                          // Latin-1, not UTF-8
      "/home/u/caf\xc3\xa9.ovp",                     // UTF-8
      std::string("/tmp/\xff\xfe\x80 a\x01" "b", 12),  // bytes no encoding has
      "1.5",
      "",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(testing::PrintToString(value));
    QtPlatform(file).SetSetting("some/key", value);
    EXPECT_EQ(QtPlatform(file).Setting("some/key"), value);  // another start reads it back
  }
  // A value written as text before (a path in UTF-8) reads back as it was.
  {
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    settings.setValue("old/key", QString::fromUtf8("/home/u/caf\xc3\xa9.ovp"));
  }
  EXPECT_EQ(QtPlatform(file).Setting("old/key"), "/home/u/caf\xc3\xa9.ovp");
}

TEST(Settings, RecentPresetsKeepAFileNameThatIsNotUtf8) {
  QTemporaryDir dir;
  QtPlatform platform(dir.filePath("orvane.conf").toStdString());
  RememberRecentPreset(platform, "/home/u/caf\xe9.ovp");
  RememberRecentPreset(platform, "/home/u/na\xefve.ovp");
  EXPECT_EQ(RecentPresets(platform),
            (std::vector<std::string>{"/home/u/na\xefve.ovp", "/home/u/caf\xe9.ovp"}));
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
