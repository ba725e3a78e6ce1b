// The panel's artwork as the program carries it: every picture the layout and sprite tables name
// exists at 1x and 2x with the size the tables give it, loads without a colour space, and is what
// orvane-artwork draws today.

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "panel/layout.h"

namespace layout = orvane::layout;

namespace {

struct Asset {
  std::string file;  // under :/panel/
  QSize size;        // pixels
};

// Every picture the program draws from, at 1x and 2x, with the size the tables give it: a sprite
// sheet is its frame size times its frame count, a button picture its control's size.
std::vector<Asset> ExpectedAssets() {
  std::vector<std::pair<std::string_view, QSize>> arts;
  for (const layout::Sprite& s : layout::kSprites)
    arts.emplace_back(s.art, QSize(s.frameWidth * s.frames, s.height));
  for (const layout::Control& c : layout::kControls)
    if (c.kind == layout::Kind::Button) arts.emplace_back(c.art, QSize(c.rect.w, c.rect.h));
  arts.emplace_back(layout::kBackgroundArt, QSize(layout::kPanelWidth, layout::kPanelHeight));
  arts.emplace_back(layout::kIconArt32, QSize(32, 32));
  arts.emplace_back(layout::kIconArt16, QSize(16, 16));
  // Sheets and pictures used by several controls are checked once for each size they are used at
  // (a second size for the same file fails).
  std::vector<Asset> assets;
  auto add = [&](std::string file, QSize size) {
    for (const Asset& a : assets)
      if (a.file == file && a.size == size) return;
    assets.push_back({std::move(file), size});
  };
  for (const auto& [art, size] : arts) {
    add(std::string(art) + ".png", size);
    add(std::string(art) + "@2x.png", size * 2);
  }
  return assets;
}

void PrintTo(const Asset& asset, std::ostream* os) {
  *os << asset.file << " " << asset.size.width() << "x" << asset.size.height();
}

QImage LoadAsset(const std::string& file) {
  QImage image(":/panel/" + QString::fromStdString(file));
  image.setDevicePixelRatio(1.0);
  return image;
}

class AssetTest : public testing::TestWithParam<Asset> {};

TEST_P(AssetTest, HasTheTablesSizeAndNoColourSpace) {
  const Asset& asset = GetParam();
  const QImage image = LoadAsset(asset.file);
  ASSERT_FALSE(image.isNull()) << asset.file << " is missing";
  EXPECT_EQ(image.width(), asset.size.width()) << asset.file;
  EXPECT_EQ(image.height(), asset.size.height()) << asset.file;
  // A colour space on the file's image would make it differ from the grabbed pixels of a widget.
  EXPECT_FALSE(image.colorSpace().isValid()) << asset.file << " carries a colour profile";
}

std::string TestName(const testing::TestParamInfo<Asset>& info) {
  std::string name = info.param.file + "_" + std::to_string(info.param.size.width()) + "x" +
                     std::to_string(info.param.size.height());
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Tables, AssetTest, testing::ValuesIn(ExpectedAssets()), TestName);

// Whether a committed picture is the tool's fresh drawing of it.
void ExpectSameDrawing(const QImage& drawn, const QImage& committed, const std::string& name) {
  ASSERT_FALSE(committed.isNull()) << name << " is not committed";
  QImage fresh = drawn;
  QImage kept = committed;
  fresh.setDevicePixelRatio(1.0);
  kept.setDevicePixelRatio(1.0);
  ASSERT_EQ(fresh.size(), kept.size()) << name;
  const QImage a = fresh.convertToFormat(QImage::Format_ARGB32);
  const QImage b = kept.convertToFormat(QImage::Format_ARGB32);
  // Qt's raster engine picks its blending code by the processor's features, so another machine
  // may round an antialiased edge differently; a stale picture differs by far more than that.
  constexpr int kChannelSlack = 8;
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      differing += d > kChannelSlack;
    }
  EXPECT_LE(differing, a.width() * a.height() / 200)
      << name << ": " << differing << " pixels differ from a fresh drawing";
}

// Every PNG under a folder, by its path inside it.
QStringList PicturesUnder(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(folder).relativeFilePath(it.next());
  found.sort();
  return found;
}

// The committed pictures (the panel's, built into the program, and the installed icons) are the
// tool's present drawing, pixel for pixel: a change to the drawing code that was not followed by
// a redraw, or a drawing that is not reproducible, shows here.
TEST(ArtworkTool, CommittedPicturesAreWhatItDraws) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString icons = out.filePath("icons");
  QProcess tool;
  tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  tool.start(ORVANE_ARTWORK_TOOL, {out.path(), "--icons", icons});
  ASSERT_TRUE(tool.waitForFinished(120000)) << tool.errorString().toStdString();
  ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(tool.exitCode(), 0);

  const QStringList drawn = QDir(out.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
  const QStringList committed = QDir(":/panel").entryList({"*.png"}, QDir::Files, QDir::Name);
  EXPECT_EQ(drawn, committed);
  for (const QString& file : drawn)
    ExpectSameDrawing(QImage(out.filePath(file)), LoadAsset(file.toStdString()),
                      file.toStdString());

  const QString committedIcons = ORVANE_ICON_FOLDER;
  const QStringList drawnIcons = PicturesUnder(icons);
  EXPECT_FALSE(drawnIcons.isEmpty());
  EXPECT_EQ(drawnIcons, PicturesUnder(committedIcons));
  for (const QString& file : drawnIcons) {
    const QImage kept(QDir(committedIcons).filePath(file));
    EXPECT_FALSE(kept.colorSpace().isValid()) << file.toStdString() << " carries a colour profile";
    ExpectSameDrawing(QImage(QDir(icons).filePath(file)), kept, file.toStdString());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // for QProcess
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
