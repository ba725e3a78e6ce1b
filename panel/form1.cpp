#include "panel/form1.h"

#include "core/texts.h"

namespace orvane {

Form1::Form1(PanelState& state, const SetupState& setup, Platform& platform, QWidget* parent)
    : QWidget(parent), state_(state), setup_(setup), platform_(platform) {
  setWindowTitle(QString::fromUtf8(texts::kPanelCaption));
  resize(243, 306);
}

}  // namespace orvane
