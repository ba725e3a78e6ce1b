// Every picture of the panel: the background plate and the pictures of its controls and sprite
// sheets, each drawn in logical pixels with its top left at the painter's origin.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

namespace orvane::artwork {

// The background plate, kPanelWidth x kPanelHeight, with empty knob bezels (PaintKnobFaces puts
// the knobs in) and the lamp boxes and the socket's place left as plain panel.
void PaintBackground(QPainter& p);

// Frame 0 of the knob strip `strip` (at the painter's scale) in every knob's box.
void PaintKnobFaces(QPainter& p, const QImage& strip);

// The angle of knob frame k, degrees clockwise from straight up.
double KnobAngle(int frame);

// One knob face, 32 x 32: the knob, its mark at KnobAngle(frame), in the well of the empty bezel
// that `panel` (the background at the painter's scale) shows under `under`.
void PaintKnobFrame(QPainter& p, int frame, const QImage& panel, const QRectF& under);

// One lamp, 17 x 17: dark (frame 0) or lit (frame 1), on the plain panel `panel` shows under
// `under` (logical rectangle of the background at the painter's scale).
void PaintLampFrame(QPainter& p, int frame, const QImage& panel, const QRectF& under);

// The Record and Play keys, 49 x 25: normal (frame 0) or lit (frame 1).
void PaintRecordFrame(QPainter& p, int frame);
void PaintPlayFrame(QPainter& p, int frame);

// The small keys at the control's size: minimise, close, eject, play.
void PaintMinimiseKey(QPainter& p, QSizeF size);
void PaintCloseKey(QPainter& p, QSizeF size);
void PaintEjectKey(QPainter& p, QSizeF size);
void PaintPlayKey(QPainter& p, QSizeF size);

// A preset plate at the control's size, lettered "Preset" over `word`.
void PaintPresetPlate(QPainter& p, QSizeF size, const char* word);

// The output jack socket at the control's size, on the plain panel under `under`: normal (frame
// 0) or lit (frame 1).
void PaintSocket(QPainter& p, QSizeF size, int frame, const QImage& panel, const QRectF& under);

// The window icon, `size` x `size` (32 or 16).
void PaintIcon(QPainter& p, int size);

}  // namespace orvane::artwork
