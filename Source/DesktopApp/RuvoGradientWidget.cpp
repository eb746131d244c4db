/*
 * Edits a colour ramp and its range, and reports the user's edits as signals. The colour list
 * lives here, while the painted strip holds a pointer to it and changes picked colours in place,
 * so its signal only needs passing on. Adding and removing act on the middle of the list, then
 * refresh the buttons and the painting before they signal. Loading a ramp from outside replaces
 * everything silently.
 */
#include "RuvoGradientWidget.h"

#include "ui_RuvoGradientWidget.h"

namespace
{
// A colour component in 0..1 as 0..255, truncated as the stored ramps expect.
int ToByte(float component)
{
    // Truncates rather than rounds: 0.5 gives 127.5 and so 127.
    return static_cast<int>(component * 255.0f);
}
} // namespace

RuvoGradientWidget::RuvoGradientWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::RuvoGradientWidget>()), colorList{Qt::white, Qt::blue}
{
    ui->setupUi(this);
    ui->min->setValidator(&validator);
    ui->max->setValidator(&validator);
    ui->gradientFrame->SetColorList(&colorList);

    connect(ui->addButton, &QPushButton::pressed, this, &RuvoGradientWidget::AddGradient);
    connect(ui->removeButton, &QPushButton::pressed, this, &RuvoGradientWidget::RemoveGradient);
    // textEdited fires for the user's typing but not for setText, which is why SetColors can fill
    // both fields without sending a signal.
    connect(ui->min, &QLineEdit::textEdited, this, &RuvoGradientWidget::SignalMinChanged);
    connect(ui->max, &QLineEdit::textEdited, this, &RuvoGradientWidget::SignalMaxChanged);
    connect(ui->gradientFrame, &RuvoGradientSegment::gradientChanged, this,
            &RuvoGradientWidget::gradientChanged);
}

RuvoGradientWidget::~RuvoGradientWidget() = default;

void RuvoGradientWidget::SetColors(const std::vector<KxVector3>& colors, float min, float max)
{
    colorList.resize(static_cast<int>(colors.size()));
    for (int i = 0; i < colorList.size(); ++i)
    {
        const KxVector3& c = colors[static_cast<std::size_t>(i)];
        colorList[i] = QColor(ToByte(c.x), ToByte(c.y), ToByte(c.z), 255);
    }
    ui->min->setText(QString::number(min, 'g', 6));
    ui->max->setText(QString::number(max, 'g', 6));
    UpdateButtons();
    update();
}

void RuvoGradientWidget::AddGradient()
{
    if (colorList.size() >= MaxStops)
        return;
    const QColor white(Qt::white);
    // With 4 stops the white one goes in at index 2, between the second and third, so the end
    // colours stay at the ends.
    colorList.insert(colorList.size() / 2, white);
    UpdateButtons();
    update();
    emit gradientAdded(white);
}

void RuvoGradientWidget::RemoveGradient()
{
    if (colorList.size() <= MinStops)
        return;
    // With 5 stops this takes out index 2, the middle one.
    colorList.remove(colorList.size() / 2);
    UpdateButtons();
    update();
    emit gradientRemoved();
}

void RuvoGradientWidget::SignalMinChanged(QString s)
{
    // Runs at each keystroke; toFloat gives 0 for text that does not convert, such as an empty
    // field.
    emit minChanged(s.toFloat());
}

void RuvoGradientWidget::SignalMaxChanged(QString s)
{
    emit maxChanged(s.toFloat());
}

void RuvoGradientWidget::UpdateButtons()
{
    ui->addButton->setEnabled(colorList.size() < MaxStops);
    ui->removeButton->setEnabled(colorList.size() > MinStops);
}
