// orvane-artwork: draws every bitmap of the panel into assets/panel/, at scale 1 (<art>.png) and
// scale 2 (<art>@2x.png), from one piece of drawing code. Run it with QT_QPA_PLATFORM=offscreen.
//
//   orvane-artwork OUTPUT_FOLDER [--icons ICON_FOLDER] [--preview PREVIEW_FOLDER]
//
// With --icons it also draws the program's icon at every size launchers and app grids ask for,
// as a hicolor icon theme tree (ICON_FOLDER/hicolor/<n>x<n>/apps/orvane.png) for installing.
// With --preview it also composes the whole panel from the written files (every control's art at
// its rectangle, the knobs at frames 25, 12 and 12, the first lamp lit) into panel-preview.png and
// panel-preview@2x.png in PREVIEW_FOLDER.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "canvas.h"
#include "core/texts.h"
#include "lettering.h"
#include "panel/layout.h"
#include "parts.h"

namespace layout = orvane::layout;
namespace texts = orvane::texts;
using namespace orvane::artwork;

namespace {

// What a picture needs besides the painter: the background at the same scale, for the pictures
// that show the panel around themselves (knobs in their bezels, lamps, the socket).
struct Context {
  int scale;
  QImage background;  // without the knobs
};

using ButtonPainter = std::function<void(QPainter&, const layout::Control&, const Context&)>;
using FramePainter = std::function<void(QPainter&, int frame, const Context&)>;

QSizeF SizeOf(const layout::Control& c) { return QSizeF(c.rect.w, c.rect.h); }
QRectF RectOf(const layout::Rect& r) { return QRectF(r.x, r.y, r.w, r.h); }

// The picture of every Button art name of the layout.
const std::map<std::string_view, ButtonPainter>& ButtonPainters() {
  static const std::map<std::string_view, ButtonPainter> painters{
      {"minimise", [](QPainter& p, const layout::Control& c,
                      const Context&) { PaintMinimiseKey(p, SizeOf(c)); }},
      {"close",
       [](QPainter& p, const layout::Control& c, const Context&) { PaintCloseKey(p, SizeOf(c)); }},
      {"eject",
       [](QPainter& p, const layout::Control& c, const Context&) { PaintEjectKey(p, SizeOf(c)); }},
      {"modulator-play",
       [](QPainter& p, const layout::Control& c, const Context&) { PaintPlayKey(p, SizeOf(c)); }},
      {"carrier-play",
       [](QPainter& p, const layout::Control& c, const Context&) { PaintPlayKey(p, SizeOf(c)); }},
      {"preset-load", [](QPainter& p, const layout::Control& c,
                         const Context&) { PaintPresetPlate(p, SizeOf(c), texts::kArtLoad); }},
      {"preset-store", [](QPainter& p, const layout::Control& c,
                          const Context&) { PaintPresetPlate(p, SizeOf(c), texts::kArtStore); }},
  };
  return painters;
}

// The first control drawn from a sheet of this art: where a lamp shows the panel behind it.
const layout::Control* FirstUserOf(std::string_view art) {
  for (const layout::Control& c : layout::kControls)
    if ((c.kind == layout::Kind::Lamp || c.kind == layout::Kind::Knob ||
         c.kind == layout::Kind::SpriteButton) &&
        c.art == art)
      return &c;
  return nullptr;
}

// The frames of every sprite sheet art of the layout.
const std::map<std::string_view, FramePainter>& FramePainters() {
  static const std::map<std::string_view, FramePainter> painters{
      {"knobs",
       [](QPainter& p, int frame, const Context& ctx) {
         const layout::Control* knob = FirstUserOf("knobs");
         PaintKnobFrame(p, frame, ctx.background, RectOf(knob->rect));
       }},
      {"lamp",
       [](QPainter& p, int frame, const Context& ctx) {
         const layout::Control* lamp = FirstUserOf("lamp");
         const auto& sheet = layout::SpriteOf(lamp->art);
         PaintLampFrame(p, frame, ctx.background,
                        QRectF(lamp->rect.x, lamp->rect.y, sheet.frameWidth, sheet.height));
       }},
      {"record", [](QPainter& p, int frame, const Context&) { PaintRecordFrame(p, frame); }},
      {"play", [](QPainter& p, int frame, const Context&) { PaintPlayFrame(p, frame); }},
      {"socket",
       [](QPainter& p, int frame, const Context& ctx) {
         const layout::Control* socket = FirstUserOf("socket");
         PaintSocket(p, SizeOf(*socket), frame, ctx.background, RectOf(socket->rect));
       }},
  };
  return painters;
}

bool Write(const QImage& image, const QString& folder, std::string_view art, int scale,
           QStringList* written) {
  const QString name = QString::fromUtf8(art.data(), static_cast<qsizetype>(art.size())) +
                       (scale == 2 ? "@2x.png" : ".png");
  const QString path = folder + "/" + name;
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "orvane-artwork: %s: could not be written\n", qPrintable(path));
    return false;
  }
  written->append(name);
  return true;
}

void Report(const char* what, std::string_view art) {
  std::fprintf(stderr, "orvane-artwork: %s %.*s\n", what, static_cast<int>(art.size()), art.data());
}

// Every sheet of the sprite table; the knob strip is returned for the background.
bool DrawSheets(const Context& ctx, const QString& folder, QImage* knobs, QStringList* written) {
  for (const layout::Sprite& sheet : layout::kSprites) {
    const auto painter = FramePainters().find(sheet.art);
    if (painter == FramePainters().end()) {
      Report("no frames for", sheet.art);
      return false;
    }
    const QImage image =
        Render(QSize(sheet.frameWidth * sheet.frames, sheet.height), ctx.scale, [&](QPainter& p) {
          for (int k = 0; k < sheet.frames; ++k) {
            p.save();
            p.translate(k * sheet.frameWidth, 0);
            p.setClipRect(QRectF(0, 0, sheet.frameWidth, sheet.height));
            painter->second(p, k, ctx);
            p.restore();
          }
        });
    if (!Write(image, folder, sheet.art, ctx.scale, written)) return false;
    if (sheet.art == layout::KnobStrip().art) *knobs = image;
  }
  return true;
}

// The picture of every Button art, once per art; an art used at two sizes is refused.
bool DrawButtons(const Context& ctx, const QString& folder, QStringList* written) {
  std::map<std::string_view, QSize> sizes;
  for (const layout::Control& c : layout::kControls) {
    if (c.kind != layout::Kind::Button) continue;
    const QSize size(c.rect.w, c.rect.h);
    const auto [seen, fresh] = sizes.emplace(c.art, size);
    if (!fresh) {
      if (seen->second == size) continue;
      Report("two sizes for", c.art);
      return false;
    }
    const auto painter = ButtonPainters().find(c.art);
    if (painter == ButtonPainters().end()) {
      Report("no picture for", c.art);
      return false;
    }
    const QImage image = Render(size, ctx.scale, [&](QPainter& p) { painter->second(p, c, ctx); });
    if (!Write(image, folder, c.art, ctx.scale, written)) return false;
  }
  return true;
}

bool DrawAll(const QString& folder, QStringList* written) {
  const QSize panelSize(layout::kPanelWidth, layout::kPanelHeight);
  for (int scale : {1, 2}) {
    const Context ctx{scale, Render(panelSize, scale, PaintBackground)};
    QImage knobs;
    if (!DrawSheets(ctx, folder, &knobs, written)) return false;
    if (knobs.isNull()) {
      Report("no knob strip in", "kSprites");
      return false;
    }
    // The background proper: the plate with frame 0 of the strip in every knob's bezel.
    const QImage background = Render(panelSize, scale, [&](QPainter& p) {
      PaintCrop(p, ctx.background, QRectF(QPointF(0, 0), panelSize), QPointF(0, 0));
      PaintKnobFaces(p, knobs);
    });
    if (!Write(background, folder, layout::kBackgroundArt, scale, written)) return false;
    if (!DrawButtons(ctx, folder, written)) return false;
  }
  // The window icons (the 2x drawings serve screens at twice the density, and the 64-pixel
  // icon of the desktop entry).
  for (int scale : {1, 2})
    for (const auto& [art, pixels] :
         {std::pair{layout::kIconArt32, 32}, std::pair{layout::kIconArt16, 16}}) {
      // A copy the lambda can capture (clang before 16 cannot capture a structured binding).
      const int size = pixels;
      const QImage icon = Render(
          QSize(size, size), scale, [&](QPainter& p) { PaintIcon(p, size); }, true);
      if (!Write(icon, folder, art, scale, written)) return false;
    }
  return true;
}

// The program's icon at the hicolor sizes launchers use, each drawn at its own size.
bool DrawLauncherIcons(const QString& folder) {
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const QString apps = QString("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
    const QImage icon = Render(
        QSize(size, size), 1, [&](QPainter& p) { PaintIcon(p, size); }, true);
    if (!QDir().mkpath(apps) || !icon.save(apps + "/orvane.png", "PNG")) {
      std::fprintf(stderr, "orvane-artwork: %s: could not be written\n", qPrintable(apps));
      return false;
    }
  }
  return true;
}

// The whole panel as the window will show it, put together from the written files by sprite
// copies, for looking at the artwork.
bool Compose(const QString& folder, const QString& previewFolder) {
  for (int scale : {1, 2}) {
    // Qt gives an image read from an "@2x" file a device pixel ratio of 2; the preview works in
    // device pixels, so every image is taken at ratio 1.
    auto load = [&](std::string_view art) {
      QImage image(folder + "/" +
                   QString::fromUtf8(art.data(), static_cast<qsizetype>(art.size())) +
                   (scale == 2 ? "@2x.png" : ".png"));
      image.setDevicePixelRatio(1.0);
      return image;
    };
    QImage panel = load(layout::kBackgroundArt).convertToFormat(QImage::Format_RGB32);
    if (panel.isNull()) return false;
    QPainter p(&panel);
    p.scale(scale, scale);
    for (const layout::Control& c : layout::kControls) {
      const QRectF target = RectOf(c.rect);
      auto copy = [&](std::string_view art, int sourceX) {
        const QImage image = load(art);
        p.fillRect(target, Qt::black);
        p.drawImage(target, image, QRectF(sourceX * scale, 0, c.rect.w * scale, c.rect.h * scale));
      };
      switch (c.kind) {
        case layout::Kind::Button:
          p.drawImage(target, load(c.art));
          break;
        case layout::Kind::Knob: {
          const int frame = c.role == layout::Role::ChunkLengthKnob ? 25 : 12;
          copy(c.art, frame * layout::SpriteOf(c.art).frameWidth);
          break;
        }
        case layout::Kind::Lamp:
          copy(c.art,
               c.role == layout::Role::ChunkLengthLamp ? layout::SpriteOf(c.art).frameWidth : 0);
          break;
        case layout::Kind::SpriteButton:
          copy(c.art, 0);
          break;
        case layout::Kind::TextField:
          p.fillRect(target, Qt::black);
          break;
      }
    }
    p.end();
    const QString path =
        previewFolder + (scale == 2 ? "/panel-preview@2x.png" : "/panel-preview.png");
    if (!panel.save(path, "PNG")) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments();
  args.removeFirst();
  auto take = [&args](const char* option) -> std::optional<QString> {
    const qsizetype at = args.indexOf(option);
    if (at < 0 || at + 1 >= args.size()) return std::nullopt;
    const QString value = args[at + 1];
    args.remove(at, 2);
    return value;
  };
  const std::optional<QString> preview = take("--preview");
  const std::optional<QString> icons = take("--icons");
  if (args.size() != 1) {
    std::fprintf(stderr,
                 "usage: orvane-artwork OUTPUT_FOLDER [--icons ICON_FOLDER] "
                 "[--preview PREVIEW_FOLDER]\n");
    return 2;
  }
  const QString folder = args[0];
  QString error;
  if (!LoadFaces(ORVANE_FONT_FOLDER, &error)) {
    std::fprintf(stderr, "orvane-artwork: %s\n", qPrintable(error));
    return 1;
  }
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "orvane-artwork: %s: could not be made\n", qPrintable(folder));
    return 1;
  }
  QStringList written;
  if (!DrawAll(folder, &written)) return 1;
  std::printf("orvane-artwork: %lld pictures in %s\n", static_cast<long long>(written.size()),
              qPrintable(folder));
  if (icons && !DrawLauncherIcons(*icons)) return 1;
  if (preview) {
    QDir().mkpath(*preview);
    if (!Compose(folder, *preview)) {
      std::fprintf(stderr, "orvane-artwork: the preview could not be composed\n");
      return 1;
    }
  }
  return 0;
}
