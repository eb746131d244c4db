#pragma once

#include <QDoubleValidator>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QLineEdit;

// Numbers in the program's text fields. A float is shown in the shortest text
// that reads back to the same float, so that showing a value and reading the
// field again never changes it. Fields read in the C locale whatever the
// desktop's, as the project file does.
namespace RuvoNumberField
{
QString FloatText(float value);
// Up to six significant digits, for figures that are only read by a person.
QString SixDigits(double value);

bool ParseFloat(const QString& text, float& value);
bool ParseInteger(const QString& text, std::int64_t& value);

// True when the field's text converts and is either accepted whole by its
// validator (any text when it has none) or the text last shown from the
// project, which goes back as it stands; value is left unchanged otherwise.
bool AcceptedFloat(const QLineEdit& field, float& value);
bool AcceptedInteger(const QLineEdit& field, std::int64_t& value);

// The C locale without group separators, for every number validator.
QLocale FieldLocale();
} // namespace RuvoNumberField

// A float field's validator: standard and scientific notation, finite 32-bit
// values, and an optional rule (strictly positive, after another field...).
// A value the rule refuses is only Intermediate, so that typing can go on
// through it ("0" on the way to "0.5").
class RuvoFloatValidator : public QDoubleValidator
{
    Q_OBJECT
public:
    using Rule = std::function<bool(float)>;

    explicit RuvoFloatValidator(QObject* parent, Rule rule = {});
    State validate(QString& input, int& pos) const override;

private:
    Rule acceptRule;
};

// Keeps a field's last accepted text and puts it back when editing ends on a
// text that is not accepted, so that the field shows what the project holds.
class RuvoLastValidText : public QObject
{
    Q_OBJECT
public:
    explicit RuvoLastValidText(QLineEdit& field);

    // Shows a value that came from the project, accepted or not.
    void Show(const QString& text);
    // True when the field shows the text that Show last put there.
    static bool ShowsProjectText(const QLineEdit& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Remember(const QString& text);
    void Restore();

    QLineEdit& edit;
    QString lastValid;
    QString projectText;
};
