/*
 * Paints a colour ramp with a marker under each stop and lets a double-click on a stop change its
 * colour. The strip works directly on a list it does not own: painting reads it, and a picked
 * colour is written into it before gradientChanged goes out. Painting and hit testing both space
 * the stops evenly, so a change to one layout must be made in the other.
 */
#include "RuvoGradientSegment.h"

#include "RuvoDialogSeam.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

namespace
{
// Height of the stop markers: equilateral triangles of side 6.
constexpr double kMarkerHeight = 5.19615;
// Half a marker's width: the first marker is centred on the bar's left end and still fits in the
// painted area.
constexpr int kBarInset = 3;
constexpr int kHitWidth = 12;

QPolygonF StopMarker()
{
    return QPolygonF({QPointF(0.0, 0.0), QPointF(-3.0, kMarkerHeight), QPointF(3.0, kMarkerHeight)});
}
} // namespace

RuvoGradientSegment::RuvoGradientSegment(QWidget* parent) : QWidget(parent) {}

// Keeps the pointer, not a copy, so the list must outlive its use here, and whoever changes it
// later has to request the repaint.
void RuvoGradientSegment::SetColorList(QVector<QColor>* colorList)
{
    colors = colorList;
    update();
}

void RuvoGradientSegment::paintEvent(QPaintEvent* event)
{
    // A ramp of fewer than two stops has no span to spread its stops over.
    if (colors == nullptr || colors->size() < 2)
        return;
    const int n = colors->size();
    const QRect area = event->rect();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient ramp(area.left(), 0, area.right(), 0);
    for (int i = 0; i < n; ++i)
        ramp.setColorAt(static_cast<float>(i) / static_cast<float>(n - 1), colors->at(i));

    QRect bar = area;
    bar.setBottom(static_cast<int>(area.bottom() - kMarkerHeight));
    bar.setLeft(area.left() + kBarInset);
    bar.setRight(area.right() - kBarInset);
    painter.fillRect(bar, ramp);

    painter.setBrush(Qt::green);
    const QPolygonF marker = StopMarker();
    for (int i = 0; i < n; ++i)
    {
        const float x =
            bar.left() + static_cast<float>(i) * static_cast<float>(bar.width()) / static_cast<float>(n - 1);
        painter.drawPolygon(marker.translated(x, bar.bottom()));
    }
}

void RuvoGradientSegment::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (colors == nullptr || colors->size() < 2)
        return;
    const int n = colors->size();
    // For a width of 126 and 5 stops the step is (126 - 6) / 4 = 30, so the hit areas start at x =
    // 0, 30, 60, 90 and 120, at the left corner of each marker. They span the full height, so the
    // bar above a marker counts too.
    const float step = static_cast<float>(width() - kBarInset * 2) / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i)
    {
        const QRect hit(static_cast<int>(static_cast<float>(i) * step), 0, kHitWidth, height());
        if (!hit.contains(event->pos()))
            continue;
        const QColor picked = RuvoDialogs::GetColor(colors->at(i), this, "Select Color");
        // An invalid colour means the dialog was cancelled: the stop stays as it is and no signal
        // is sent.
        if (!picked.isValid())
            continue;
        (*colors)[i] = picked;
        update();
        emit gradientChanged(i, picked);
    }
}
