#include "QXwwwMGR_mainPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace {

QPixmap Blank() {
  QPixmap picture(kMgrPictureSize, kMgrPictureSize);
  picture.fill(Qt::transparent);
  return picture;
}

// An arrow head at aTip pointing along aAngle (degrees, y downwards).
QPolygonF ArrowHead(QPointF aTip, double aAngle, double aLength) {
  QTransform turn;
  turn.translate(aTip.x(), aTip.y());
  turn.rotate(aAngle);
  return turn.map(QPolygonF({QPointF(0, 0), QPointF(-aLength, -aLength * 0.6), QPointF(-aLength, aLength * 0.6)}));
}

}  // namespace

// Two half-circle arrows chasing each other: "save and restart".
QPixmap DrawRestartPicture() {
  QPixmap picture = Blank();
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ring(38, 38, 125, 125);
  const QColor colours[] = {QColor(0x2E, 0x8B, 0x57), QColor(0x1E, 0x64, 0xC8)};
  for (int half = 0; half < 2; ++half) {
    QPen pen(colours[half], 22, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const int start = half == 0 ? 100 : 280;  // degrees, counter-clockwise from 3 o'clock
    p.drawArc(ring, start * 16, 140 * 16);
    // The head starts where the arc ends and points on round the circle
    // (counter-clockwise on screen, where y grows downwards).
    const double end = (start + 140) * M_PI / 180.0;
    const double r = ring.width() / 2;
    const QPointF arcEnd(ring.center().x() + r * std::cos(end), ring.center().y() - r * std::sin(end));
    const QPointF along(-std::sin(end), -std::cos(end));
    const double length = 44;
    p.setPen(Qt::NoPen);
    p.setBrush(colours[half]);
    p.drawPolygon(ArrowHead(arcEnd + along * length, std::atan2(along.y(), along.x()) * 180.0 / M_PI, length));
  }
  return picture;
}

// A manila folder with its front flap opened towards the viewer.
QPixmap DrawFolderPicture() {
  QPixmap picture = Blank();
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor back(0xC8, 0x8A, 0x1E), front(0xF4, 0xC4, 0x4E), edge(0x7A, 0x52, 0x10);
  p.setPen(QPen(edge, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

  QPainterPath rear;
  rear.moveTo(20, 50);
  rear.lineTo(80, 50);
  rear.lineTo(95, 66);
  rear.lineTo(165, 66);
  rear.lineTo(165, 160);
  rear.lineTo(20, 160);
  rear.closeSubpath();
  p.setBrush(back);
  p.drawPath(rear);

  p.setBrush(Qt::white);
  p.drawRect(QRectF(38, 78, 112, 60));  // a sheet inside

  QPainterPath flap;
  flap.moveTo(45, 98);
  flap.lineTo(186, 98);
  flap.lineTo(160, 160);
  flap.lineTo(20, 160);
  flap.closeSubpath();
  p.setBrush(front);
  p.drawPath(flap);
  return picture;
}
