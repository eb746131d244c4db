#pragma once

#include <QColor>
#include <QVector>
#include <QWidget>

// The painted strip of a colour ramp: the ramp as a bar with one marker per
// stop below it. Double-clicking a marker picks that stop's colour. The
// colours belong to the owning RuvoGradientWidget.
class RuvoGradientSegment : public QWidget
{
    Q_OBJECT

public:
    explicit RuvoGradientSegment(QWidget* parent = nullptr);

    void SetColorList(QVector<QColor>* colors);

signals:
    void gradientChanged(int index, QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QVector<QColor>* colors = nullptr;
};
