#include "setup/dialog_widgets.h"
#include "setup/window_role.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QStyle>
#include <QPainter>
#include <QResource>

// The program's resources live in a library; registering them here makes them present for
// every program that uses the dialogs, whatever its link order.
static void RegisterAssets() { Q_INIT_RESOURCE(orvane_assets); }

namespace orvane {

void LoadAssets() {
  static const bool once = (RegisterAssets(), true);
  (void)once;
}

namespace {

QString Str(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Registers a font built into the program where it lies in the program's image (the resources
// hold the fonts uncompressed): no copy of it is made, and only the pages of it that are read
// come into memory (read at random, so without the pages around them the kernel would map
// ahead), which keeps the start-up small.
void AddResourceFont(const QString& resource) {
  const QResource font(resource);
  if (font.compressionAlgorithm() != QResource::NoCompression) {
    QFontDatabase::addApplicationFontFromData(font.uncompressedData());
    return;
  }
  const auto* data = reinterpret_cast<const char*>(font.data());
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
  madvise(reinterpret_cast<void*>(first), reinterpret_cast<uintptr_t>(data) + font.size() - first,
          MADV_RANDOM);
  QFontDatabase::addApplicationFontFromData(
      QByteArray::fromRawData(data, static_cast<qsizetype>(font.size())));
}

QString LoadedFontFamily() {
  static const QString family = [] {
    LoadAssets();
    for (std::string_view resource : setup_layout::kFontResources) AddResourceFont(Str(resource));
    return Str(setup_layout::kFontFamily);
  }();
  return family;
}

}  // namespace

PathBox::PathBox(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
  setReadOnly(true);
}

void PathBox::ShowPath(const QString& path) {
  setText(path);
  setCursorPosition(0);  // with the focus, a long path shows from its start
  // Escaped, so a path is never read as markup, and kept on one line.
  setToolTip(path.isEmpty() ? QString()
                            : QStringLiteral("<p style=\"white-space:pre\">") + path.toHtmlEscaped() +
                                  QStringLiteral("</p>"));
}

QRect PathBox::TextRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QMargins m = textMargins();
  // QLineEdit's own horizontal margin inside its contents.
  constexpr int kMargin = 2;
  return style()
      ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
      .adjusted(m.left() + kMargin, m.top(), -m.right() - kMargin, -m.bottom());
}

QString PathBox::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, TextRect().width());
}

void PathBox::paintEvent(QPaintEvent* e) {
  if (hasFocus()) {
    QLineEdit::paintEvent(e);
    return;
  }
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::Text));
  painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

namespace {

QWidget* MakeControl(const setup_layout::Control& c, QWidget* parent) {
  using setup_layout::Kind;
  const QString text = Str(c.text);
  switch (c.kind) {
    case Kind::Label: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      label->setWordWrap(true);
      return label;
    }
    case Kind::Frame:
      return new QGroupBox(text, parent);
    case Kind::PathBox:
      return new PathBox(text, parent);
    case Kind::TextBox: {
      auto* box = new QPlainTextEdit(text, parent);
      box->setReadOnly(true);
      box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      box->setTabChangesFocus(true);
      return box;
    }
    case Kind::Button: {
      auto* button = new QPushButton(text, parent);
      // No default button; Enter presses the button that has the focus.
      button->setDefault(false);
      button->setAutoDefault(true);
      return button;
    }
  }
  return nullptr;
}

}  // namespace

QFont DialogFont(bool bold) {
  QFont font(LoadedFontFamily());
  font.setPixelSize(setup_layout::kFontPixels);
  font.setBold(bold);
  return font;
}

void SetUpDialogWindow(QWidget* window, const setup_layout::Window& w) {
  SetAccessibleWindowRole(window, true);
  window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  window->setWindowTitle(Str(w.caption));
  window->setFont(DialogFont(false));
  window->setFixedSize(w.width, w.height);
  window->move(w.left, w.top);
}

QHash<QString, QWidget*> BuildControls(QWidget* window,
                                       std::span<const setup_layout::Control> controls) {
  QHash<QString, QWidget*> byName;
  for (const setup_layout::Control& c : controls) {
    QWidget* parent = c.container.empty() ? window : byName.value(Str(c.container), window);
    QWidget* w = MakeControl(c, parent);
    w->setObjectName(Str(c.name));
    w->setFont(DialogFont(c.bold));
    w->setGeometry(c.rect.x, c.rect.y, c.rect.w, c.rect.h);
    byName.insert(w->objectName(), w);
  }
  return byName;
}

void SetFocusOrder(const QHash<QString, QWidget*>& controls,
                   std::span<const std::string_view> order) {
  for (size_t i = 0; i + 1 < order.size(); ++i)
    QWidget::setTabOrder(controls.value(Str(order[i])), controls.value(Str(order[i + 1])));
}

}  // namespace orvane
