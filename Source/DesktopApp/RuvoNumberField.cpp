/*
 * Shows, checks and reads numbers in text fields. RuvoFloatValidator narrows Qt's own check to
 * values that convert to a float and pass an optional rule. RuvoLastValidText follows a field's
 * text and, when focus leaves it on unaccepted text, restores the last accepted one. The Accepted
 * functions join the two: text last shown from the project skips the validator, but it still has
 * to convert.
 */
#include "RuvoNumberField.h"

#include "RuvoNumberText.h"

#include <QEvent>
#include <QLineEdit>

#include <array>
#include <charconv>
#include <string>

namespace RuvoNumberField
{
QString FloatText(float value)
{
    std::array<char, 32> buffer{};
    // Without a precision argument to_chars writes the shortest text that reads back to the same
    // float, so 0.1f gives "0.1". It adds no terminator, hence the length taken from result.ptr.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), static_cast<int>(result.ptr - buffer.data()));
}

QString SixDigits(double value)
{
    return QString::number(value, 'g', 6);
}

bool ParseFloat(const QString& text, float& value)
{
    const std::string token = text.trimmed().toStdString();
    return RuvoUtility::ParseFiniteNumber(token, value);
}

bool ParseInteger(const QString& text, std::int64_t& value)
{
    const std::string token = text.trimmed().toStdString();
    return RuvoUtility::ParseFiniteNumber(token, value);
}

namespace
{
bool Accepted(const QLineEdit& field)
{
    const QValidator* validator = field.validator();
    if (validator == nullptr || RuvoLastValidText::ShowsProjectText(field))
        return true;
    // validate takes its text by non-const reference and may alter it, so it gets a copy and the
    // field stays untouched.
    QString text = field.text();
    int pos = 0;
    return validator->validate(text, pos) == QValidator::Acceptable;
}
} // namespace

bool AcceptedFloat(const QLineEdit& field, float& value)
{
    return Accepted(field) && ParseFloat(field.text(), value);
}

bool AcceptedInteger(const QLineEdit& field, std::int64_t& value)
{
    return Accepted(field) && ParseInteger(field.text(), value);
}

QLocale FieldLocale()
{
    QLocale locale = QLocale::c();
    // Rejecting separators keeps "1,000" from being read as 1000.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}
} // namespace RuvoNumberField

RuvoFloatValidator::RuvoFloatValidator(QObject* parent, Rule rule)
    : QDoubleValidator(parent), acceptRule(std::move(rule))
{
    // This mode accepts plain decimals as well as exponents.
    setNotation(QDoubleValidator::ScientificNotation);
    setLocale(RuvoNumberField::FieldLocale());
}

QValidator::State RuvoFloatValidator::validate(QString& input, int& pos) const
{
    const State state = QDoubleValidator::validate(input, pos);
    if (state != Acceptable)
        return state;
    float value = 0.0f;
    // Beyond the float range the text can still shrink back into it.
    if (!RuvoNumberField::ParseFloat(input, value))
        return Intermediate;
    if (acceptRule && !acceptRule(value))
        return Intermediate;
    return Acceptable;
}

// Being a direct child of the field ties the keeper's lifetime to it and lets ShowsProjectText
// find it.
RuvoLastValidText::RuvoLastValidText(QLineEdit& field) : QObject(&field), edit(field), lastValid(field.text())
{
    edit.installEventFilter(this);
    connect(&edit, &QLineEdit::textChanged, this, &RuvoLastValidText::Remember);
}

void RuvoLastValidText::Show(const QString& text)
{
    // Both copies are set before setText, because textChanged runs Remember and other direct slots
    // at once. A text the validator refuses is thus still the one to restore, and ShowsProjectText
    // already answers for the new text.
    lastValid = text;
    projectText = text;
    edit.setText(text);
}

bool RuvoLastValidText::ShowsProjectText(const QLineEdit& field)
{
    const auto* keeper = field.findChild<RuvoLastValidText*>(QString(), Qt::FindDirectChildrenOnly);
    return keeper != nullptr && field.text() == keeper->projectText;
}

bool RuvoLastValidText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &edit && event->type() == QEvent::FocusOut)
        Restore();
    // The event is only observed: the base class returns false, so the field still handles its own
    // loss of focus.
    return QObject::eventFilter(watched, event);
}

void RuvoLastValidText::Remember(const QString& text)
{
    if (edit.hasAcceptableInput())
        lastValid = text;
}

void RuvoLastValidText::Restore()
{
    // The second test leaves a project value in place even when the validator refuses it.
    if (edit.hasAcceptableInput() || edit.text() == lastValid)
        return;
    // The project still holds the value of the last accepted text: showing it
    // again sends nothing.
    const QSignalBlocker blocker(edit);
    edit.setText(lastValid);
}
