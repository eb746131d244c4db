#pragma once

#include "KxVector3.h"

#include <QColor>
#include <QDoubleValidator>
#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

namespace Ui
{
class RuvoGradientWidget;
}

// Editor of one colour ramp of the view: its stops, spread evenly over the
// range of the "min" and "max" fields. Every edit goes out as a signal; the
// renderer keeps its own copy of the ramp in step through them.
class RuvoGradientWidget : public QWidget
{
    Q_OBJECT

public:
    // The renderer's ramps hold this many stops; the buttons keep the editor
    // inside the same bounds so that the two copies never drift apart.
    static constexpr int MinStops = 3;
    static constexpr int MaxStops = 32;

    explicit RuvoGradientWidget(QWidget* parent = nullptr);
    ~RuvoGradientWidget() override;

    // Loads a ramp of colours in 0..1; sends no signal.
    void SetColors(const std::vector<KxVector3>& colors, float min, float max);

public slots:
    const QVector<QColor>& ColorList() const { return colorList; }

signals:
    void minChanged(float min);
    void maxChanged(float max);
    void gradientAdded(QColor color);
    void gradientChanged(int index, QColor color);
    void gradientRemoved();

protected slots:
    void AddGradient();
    void RemoveGradient();
    void SignalMinChanged(QString s);
    void SignalMaxChanged(QString s);

private:
    void UpdateButtons();

    std::unique_ptr<Ui::RuvoGradientWidget> ui;
    QVector<QColor> colorList;
    QDoubleValidator validator;
};
