/*
 * Loads project options into a Kestrala dock and checks what comes back out: the signals its
 * widgets send, the text its fields accept, and which widgets are enabled. Most cases go from
 * EditableOptions or the defaults through ShownDock, then act on one widget found by name and read
 * a QSignalSpy. Where the spy is made matters: after the load it sees only the edit, before the
 * load it sees what the load sends. Cases on the graphics card feed setCUDALabel a probe result,
 * which changes the engine list that a later InitGUI chooses from. Each case builds its own dock,
 * so none depends on another.
 */
#include "Kestrala.h"
#include "RuvoHeader.h"
#include "RuvoNumberField.h"
#include "RuvoScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QValidator>

#include <cstring>
#include <memory>

// Lets the enum travel in a QVariant, which the table column of validator states below needs.
Q_DECLARE_METATYPE(QValidator::State)

namespace
{
// The project every case starts from: each field holds a value that a typed
// edit visibly changes, and every field that follows a tick box is enabled.
RuvoSimulationOptions EditableOptions()
{
    RuvoSimulationOptions options = RuvoUtility::MakeDefaultOptions();
    // The limit that the validator rows for the start time are measured against: 99 is accepted,
    // 100 is not.
    options.end = 100.0f;
    // The three output flags and the periodic input flag tick the boxes that enable their interval
    // and period fields; without them the typing case would meet disabled fields.
    options.outputFlux = true;
    options.outputVelocity = true;
    options.outputSquareFR = true;
    options.periodicInputOn = true;
    // Constant friction leaves the friction file box clear, and only then can the coefficient be
    // edited.
    options.frictionType = RuvoFrictionType::Constant;
    options.threads = 1;
    return options;
}

// The signals of this first load are sent before the caller can attach a spy, so a spy on the
// returned dock sees only what happens later.
std::unique_ptr<Kestrala> ShownDock(const RuvoSimulationOptions& options)
{
    auto dock = std::make_unique<Kestrala>();
    dock->InitGUI(options, {}, {});
    return dock;
}

// A missing name ends the whole test program through qFatal, so callers can use the result without
// a null check. T is the pointer type itself, such as QLineEdit*.
template <typename T> T Child(const Kestrala& dock, const char* name)
{
    T child = dock.findChild<T>(QString::fromLatin1(name));
    if (child == nullptr)
        qFatal("no widget %s in the set-up dock", name);
    return child;
}

QLineEdit* Field(const Kestrala& dock, const char* name)
{
    return Child<QLineEdit*>(dock, name);
}

// Asks the validator directly, so text that typing could never produce can be judged too. The text
// is taken by value because validate() wants a string and a cursor position it may change; the
// cursor is put at the end, as after typing.
QValidator::State Validate(const QLineEdit& field, QString text)
{
    int pos = text.size();
    return field.validator()->validate(text, pos);
}

// Stricter than QCOMPARE, which allows floats a small difference, and than ==, which takes 0 and
// -0 as equal.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

class KestralaFieldsTest : public QObject
{
    Q_OBJECT

private slots:
    // Every text field sends its own option, converted to the option's type,
    // as it is typed.
    void TypingSendsTheFieldsOption_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QString>("typed");
        // A QVariant, so that one column can hold the float, int and uint values of the different
        // signals.
        QTest::addColumn<QVariant>("sent");
        const auto row = [](const char* field, const char* signal, const char* typed, QVariant sent)
        { QTest::newRow(field) << field << QByteArray(signal) << typed << sent; };
        row("dt", SIGNAL(TimestepChanged(float)), "0.25", 0.25f);
        row("start", SIGNAL(StartTimeChanged(float)), "12.5", 12.5f);
        row("end", SIGNAL(EndTimeChanged(float)), "180", 180.0f);
        row("etaInterval", SIGNAL(FileOutIntervalChanged(float)), "30", 30.0f);
        row("fluxInterval", SIGNAL(OutputFluxIntervalChanged(float)), "45", 45.0f);
        // Scientific notation is part of what a field must take: 1.5e2 has to arrive as 150.
        row("veloInterval", SIGNAL(OutputVeloIntervalChanged(float)), "1.5e2", 150.0f);
        row("frInterval", SIGNAL(OutputSquareFRIntervalChanged(float)), "75", 75.0f);
        row("veloLimit", SIGNAL(VelocityLimitChanged(float)), "20", 20.0f);
        row("wallDepth", SIGNAL(WallDepthChanged(float)), "-25", -25.0f);
        row("flowDepth", SIGNAL(FlowDepthChanged(float)), "0.01", 0.01f);
        row("frictOmit", SIGNAL(FrictionOmitDepthChanged(float)), "800", 800.0f);
        row("frictCoeff", SIGNAL(FrictionConstantChanged(float)), "2.5e-2", 0.025f);
        // The value is wrapped as a uint because that is the type of the signal's argument; the
        // two period rows do the same.
        row("gaugeStoreEdit", SIGNAL(GaugeIntervalChanged(uint)), "25", QVariant::fromValue(25u));
        row("threadCountBox", SIGNAL(ThreadCountChanged(int)), "1", 1);
        row("periodFrom", SIGNAL(EtaFromChanged(uint)), "3", QVariant::fromValue(3u));
        row("periodTo", SIGNAL(EtaToChanged(uint)), "12", QVariant::fromValue(12u));
    }
    void TypingSendsTheFieldsOption()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, signal);
        QFETCH(QString, typed);
        QFETCH(QVariant, sent);
        auto dock = ShownDock(EditableOptions());
        QLineEdit* edit = Field(*dock, qPrintable(field));
        // Keys sent to a disabled field are dropped, so this separates a wrongly disabled field
        // from one that sends nothing.
        QVERIFY(edit->isEnabled());
        // Cleared before the spy is made, so the old value's removal is not recorded.
        edit->clear();
        QSignalSpy spy(dock.get(), signal.constData());

        QTest::keyClicks(edit, typed);

        // Equal text shows that the validator refused none of the keys.
        QCOMPARE(edit->text(), typed);
        QVERIFY(!spy.isEmpty());
        // Only the last signal counts, since the keys before it may send values of their own:
        // "180" passes through "1" and "18".
        QCOMPARE(spy.last().at(0), sent);
    }

    // The engines refuse a time step of 0 or below, a gauge interval of 0 and
    // a run that does not end after it starts; those cannot be typed whole.
    void ValidatorsHoldTheRunsLimits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Invalid text cannot be typed at all; Intermediate text can be typed, but the number is
        // not finished or not allowed yet; Acceptable text is a value the field may send.
        QTest::addColumn<QValidator::State>("state");
        const auto row = [](const char* name, const char* field, const char* text, QValidator::State state)
        { QTest::newRow(name) << field << text << state; };
        // A bare 0 has to be typeable, or 0.5 could not be entered; a minus sign can never lead to
        // a valid step and is refused at once.
        row("dt zero, on the way to 0.5", "dt", "0", QValidator::Intermediate);
        row("dt negative", "dt", "-1", QValidator::Invalid);
        row("dt small", "dt", "1e-3", QValidator::Acceptable);
        // The largest float is about 3.4e38, so 1e39 reads as a number but has no float to become.
        row("dt beyond a float", "dt", "1e39", QValidator::Intermediate);
        row("dt letters", "dt", "inf", QValidator::Invalid);
        row("gauge interval zero", "gaugeStoreEdit", "0", QValidator::Intermediate);
        row("gauge interval one", "gaugeStoreEdit", "1", QValidator::Acceptable);
        row("gauge interval fraction", "gaugeStoreEdit", "1.5", QValidator::Invalid);
        // 5 lies below the start of 10 but may be on its way to 50, so it is held back and not
        // refused. Equality is not enough either: the end has to be above 10.
        row("end before start", "end", "5", QValidator::Intermediate);
        row("end at start", "end", "10", QValidator::Intermediate);
        row("end after start", "end", "10.5", QValidator::Acceptable);
        row("start at end", "start", "100", QValidator::Intermediate);
        row("start before end", "start", "99", QValidator::Acceptable);
        // Unlike the gauge interval, the thread count takes 0 as a finished value.
        row("threads at zero", "threadCountBox", "0", QValidator::Acceptable);
        // The comma is refused outright, so "1,5" can be read neither as 15 nor as 1.5.
        row("limit with a group separator", "veloLimit", "1,5", QValidator::Invalid);
        row("limit scientific", "veloLimit", "-4E+1", QValidator::Acceptable);
        row("limit not a number", "veloLimit", "nan", QValidator::Invalid);
        row("limit open exponent", "veloLimit", "1e", QValidator::Intermediate);
    }
    void ValidatorsHoldTheRunsLimits()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QValidator::State, state);
        RuvoSimulationOptions options = EditableOptions();
        // Sets the lower limit for the "end" rows; the "start" rows use the end of 100 from
        // EditableOptions.
        options.start = 10.0f;
        auto dock = ShownDock(options);

        QCOMPARE(Validate(*Field(*dock, qPrintable(field)), text), state);
    }

    // Text on its way to a number ("-", "1e", a time step of "0") sends
    // nothing, and leaving the field puts back the last number it sent.
    void UnfinishedTextKeepsTheLastValue_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("lone minus") << "veloLimit"
                                    << "-";
        QTest::newRow("minus and point") << "veloLimit"
                                         << "-.";
        QTest::newRow("zero time step") << "dt"
                                        << "0";
        // Types no key at all: the case then consists of the clearing and of leaving the field.
        QTest::newRow("empty time step") << "dt"
                                         << "";
        QTest::newRow("zero gauge interval") << "gaugeStoreEdit"
                                             << "0";
        QTest::newRow("end before start") << "end"
                                          << "-3";
    }
    void UnfinishedTextKeepsTheLastValue()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        auto dock = ShownDock(EditableOptions());
        QLineEdit* edit = Field(*dock, qPrintable(field));
        // Taken before the clearing, as this is the text that must return when the field is left.
        const QString shown = edit->text();
        edit->clear();
        // One spy for each field named in the table. Adding their counts spares the rows a signal
        // column and also catches a signal from the wrong field.
        QSignalSpy spy(dock.get(), SIGNAL(TimestepChanged(float)));
        QSignalSpy gauge(dock.get(), SIGNAL(GaugeIntervalChanged(uint)));
        QSignalSpy limit(dock.get(), SIGNAL(VelocityLimitChanged(float)));
        QSignalSpy end(dock.get(), SIGNAL(EndTimeChanged(float)));

        QTest::keyClicks(edit, typed);
        // Sent straight to the field, so the case does not depend on a window having the focus.
        // sendEvent() handles it before returning, so the text is already restored when it is
        // compared, and the event may live on the stack.
        QFocusEvent leave(QEvent::FocusOut);
        QCoreApplication::sendEvent(edit, &leave);

        QCOMPARE(spy.count() + gauge.count() + limit.count() + end.count(), 0);
        QCOMPARE(edit->text(), shown);
    }

    // A float is shown in the shortest text that reads back to the same
    // float, so showing a project and sending it back changes nothing.
    void ShownFloatsReadBackExactly_data()
    {
        QTest::addColumn<float>("value");
        QTest::newRow("nine digits") << 0.123456789f;
        QTest::newRow("tenth") << 0.1f;
        QTest::newRow("tiny") << 1.0e-7f;
        QTest::newRow("large") << 123456.789f;
        QTest::newRow("largest float") << 3.4028235e38f;
        // The float next to -40: neighbours there are about 0.0000038 apart, so a text of six
        // digits would show -40 and read back as another value.
        QTest::newRow("negative") << -40.000004f;
    }
    void ShownFloatsReadBackExactly()
    {
        QFETCH(float, value);
        Kestrala dock;
        // Made before InitGUI, because the value sent by the load itself is compared here.
        QSignalSpy limit(&dock, SIGNAL(VelocityLimitChanged(float)));
        RuvoSimulationOptions options = EditableOptions();
        options.velocityLimit = value;
        // The time step has to be above 0, so the negative row tests the limit field alone and
        // gives the step 0.1.
        options.dt = value > 0.0f ? value : 0.1f;

        dock.InitGUI(options, {}, {});

        float readBack = 0.0f;
        QVERIFY(RuvoNumberField::ParseFloat(Field(dock, "veloLimit")->text(), readBack));
        // Compared bit by bit, as a tolerant comparison would pass a text that had lost its last
        // digit. On failure the text itself is printed.
        QVERIFY2(SameBits(readBack, value), qPrintable(Field(dock, "veloLimit")->text()));
        QCOMPARE(limit.count(), 1);
        QVERIFY(SameBits(limit.at(0).at(0).toFloat(), value));
        QVERIFY(RuvoNumberField::ParseFloat(Field(dock, "dt")->text(), readBack));
        QVERIFY(SameBits(readBack, options.dt));
    }

    void TickBoxesAndListsSendTheirOption_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariant>("sent");
        const auto row = [](const char* widget, const char* signal, QVariant sent)
        { QTest::newRow(widget) << widget << QByteArray(signal) << sent; };
        row("variableDtOn", SIGNAL(VariableDtChanged(bool)), true);
        row("fluxOn", SIGNAL(OutFluxChanged(bool)), true);
        row("veloOn", SIGNAL(OutVeloChanged(bool)), true);
        row("frOn", SIGNAL(OutSquareFRChanged(bool)), true);
        row("periodOnOff", SIGNAL(UsePeriodicInputChanged(bool)), true);
        // The one box that starts ticked, so toggling it sends false where the other boxes send
        // true.
        row("onlyEtaOn", SIGNAL(UseOnlyEtaChanged(bool)), false);
        row("sedimentBox", SIGNAL(UseSedimentChanged(bool)), true);
        row("frictFileOn", SIGNAL(FrictionTypeChanged(RuvoFrictionType)),
            QVariant::fromValue(RuvoFrictionType::File));
        // The lists are set to index 2, so their expected value is the third entry: here the GPU
        // engine.
        row("processorBox", SIGNAL(SimulatorTypeChanged(RuvoSimulatorType)),
            QVariant::fromValue(RuvoSimulatorType::GPU_Simulator));
        row("outType", SIGNAL(SaveTypeChanged(RuvoSaveFileType)),
            QVariant::fromValue(RuvoSaveFileType::NetCDF));
        row("axis", SIGNAL(AxisChanged(RuvoPeriodAxis)), QVariant::fromValue(RuvoPeriodAxis::Both));
    }
    void TickBoxesAndListsSendTheirOption()
    {
        QFETCH(QString, widget);
        QFETCH(QByteArray, signal);
        QFETCH(QVariant, sent);
        // Starting from the defaults: every tick box but "only eta" clear,
        // every list on its first entry but the output type.
        RuvoSimulationOptions options = RuvoUtility::MakeDefaultOptions();
        // Selecting the entry a list already shows sends no signal, so the output type must start
        // on something other than index 2.
        options.saveType = RuvoSaveFileType::GRD;
        auto dock = ShownDock(options);
        QSignalSpy spy(dock.get(), signal.constData());

        QWidget* target = Child<QWidget*>(*dock, qPrintable(widget));
        // The cast tells which kind of widget the name stands for: tick boxes and checkable groups
        // are toggled, and whatever remains is taken to be a list.
        if (auto* box = qobject_cast<QCheckBox*>(target))
            box->setChecked(!box->isChecked());
        else if (auto* group = qobject_cast<QGroupBox*>(target))
            group->setChecked(!group->isChecked());
        else
            qobject_cast<QComboBox*>(target)->setCurrentIndex(2);

        // One change must give one signal; a second would mean that the widget is connected twice
        // or that the dock answers its own edit.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0), sent);
    }

    // Fields that only matter with a tick box follow it; the eta output is
    // always on and its interval always editable.
    void FieldsFollowTheirTickBoxes()
    {
        auto dock = ShownDock(RuvoUtility::MakeDefaultOptions());
        // Locked and ticked at once: the user cannot turn this output off, so its interval needs
        // no rule in the table below.
        QVERIFY(!Child<QCheckBox*>(*dock, "etaOn")->isEnabled());
        QVERIFY(Child<QCheckBox*>(*dock, "etaOn")->isChecked());
        QVERIFY(Field(*dock, "etaInterval")->isEnabled());

        const struct
        {
            const char* box;
            std::vector<const char*> enabled;
            // Widgets that go the opposite way: the friction coefficient can be edited only while
            // no friction file is used.
            std::vector<const char*> disabled;
        } rules[] = {
            {"fluxOn", {"fluxInterval"}, {}},
            {"veloOn", {"veloInterval"}, {}},
            {"frOn", {"frInterval"}, {}},
            {"periodOnOff", {"perodicGroup"}, {}},
            {"frictFileOn", {"frictFileName", "frictFileBrowse"}, {"frictCoeff"}},
        };
        for (const auto& rule : rules)
        {
            auto* box = Child<QCheckBox*>(*dock, rule.box);
            // The boxes start clear, so ticking comes first to make a real change; clearing
            // afterwards shows that the rule also works backwards.
            for (bool ticked : {true, false})
            {
                box->setChecked(ticked);
                for (const char* name : rule.enabled)
                    QVERIFY2(Child<QWidget*>(*dock, name)->isEnabled() == ticked, name);
                for (const char* name : rule.disabled)
                    QVERIFY2(Child<QWidget*>(*dock, name)->isEnabled() != ticked, name);
            }
        }
    }

    void ThreadsFollowTheEngine()
    {
        auto dock = ShownDock(RuvoUtility::MakeDefaultOptions());
        auto* processors = Child<QComboBox*>(*dock, "processorBox");
        // The GPU entry at index 2 is visited before each CPU entry, so 0 and 1 are both reached
        // with the thread field disabled and must enable it again.
        for (int index : {2, 0, 2, 1})
        {
            processors->setCurrentIndex(index);
            QCOMPARE(Field(*dock, "threadCountBox")->isEnabled(), index < 2);
            QCOMPARE(Child<QLabel*>(*dock, "threadCountLabel")->isEnabled(), index < 2);
        }
    }

    void TypedThreadsStayWithinTheMachine()
    {
        auto dock = ShownDock(EditableOptions());
        QLineEdit* threads = Field(*dock, "threadCountBox");
        threads->clear();
        QSignalSpy spy(dock.get(), SIGNAL(ThreadCountChanged(int)));

        // One more than the machine has. With 8 threads the text is "9"; with 16 it is "17", where
        // the "1" alone is allowed and may be sent.
        QTest::keyClicks(threads, QString::number(QThread::idealThreadCount() + 1));

        // Sending nothing at all also passes: what counts is that no value above the limit gets
        // out.
        for (const QList<QVariant>& sent : spy)
            QVERIFY(sent.at(0).toInt() <= QThread::idealThreadCount());
    }

    // A project's thread count goes back as it stands even beyond what may be
    // typed; only typing is held to the machine.
    void ProjectThreadCountIsNotClamped()
    {
        Kestrala dock;
        QSignalSpy spy(&dock, SIGNAL(ThreadCountChanged(int)));
        RuvoSimulationOptions options = EditableOptions();
        // Above the machine's count on every computer, which makes the case independent of where
        // it runs.
        options.threads = QThread::idealThreadCount() + 7;

        dock.InitGUI(options, {}, {});

        QCOMPARE(Field(dock, "threadCountBox")->text(), QString::number(options.threads));
        // Exactly one signal, with the full count: a clamped value followed by a corrected one
        // would fail here.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), options.threads);
    }

    // Showing the project the dock already shows changes no widget, so it
    // sends nothing; a second project sends only what differs.
    void ShowingAProjectSendsOnlyWhatChanges()
    {
        const RuvoSimulationOptions options = EditableOptions();
        auto dock = ShownDock(options);
        // Despite its name, this watches the time step only; together with the other two it
        // samples one number field, one tick box and one list.
        QSignalSpy any(dock.get(), SIGNAL(TimestepChanged(float)));
        QSignalSpy flux(dock.get(), SIGNAL(OutFluxChanged(bool)));
        QSignalSpy simulator(dock.get(), SIGNAL(SimulatorTypeChanged(RuvoSimulatorType)));

        // The same options again: each widget is set to what it already shows and so has no change
        // to report.
        dock->InitGUI(options, {}, {});
        QCOMPARE(any.count() + flux.count() + simulator.count(), 0);

        RuvoSimulationOptions next = options;
        next.dt = 0.05f;
        next.outputFlux = false;
        dock->InitGUI(next, {}, {});
        QCOMPARE(any.count(), 1);
        QCOMPARE(any.at(0).at(0).toFloat(), 0.05f);
        QCOMPARE(flux.count(), 1);
        QCOMPARE(flux.at(0).at(0).toBool(), false);
        // The engine is the same in both projects, so it must stay silent while the time step and
        // the flux box speak.
        QCOMPARE(simulator.count(), 0);
    }

    void ProbeResultOffersOrWithdrawsTheGpu_data()
    {
        // Probe results given to one dock in turn, so a row can test what a later result does to
        // an earlier one.
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("processors");
        QTest::addColumn<QString>("label");
        QTest::newRow("compatible") << QList<int>{0} << 3 << "Card is compatible";
        QTest::newRow("no device") << QList<int>{1} << 2 << "CUDA device not found.";
        QTest::newRow("incapable") << QList<int>{2} << 2 << "Card is incompatible.";
        QTest::newRow("back after a miss") << QList<int>{1, 0} << 3 << "Card is compatible";
        // A code the dock does not know leaves things as they were: on a new dock three engines
        // and an empty label, after a miss two engines and the message of that miss.
        QTest::newRow("unknown code") << QList<int>{7} << 3 << "";
        QTest::newRow("unknown after a miss") << QList<int>{2, 7} << 2 << "Card is incompatible.";
    }
    void ProbeResultOffersOrWithdrawsTheGpu()
    {
        QFETCH(QList<int>, codes);
        QFETCH(int, processors);
        QFETCH(QString, label);
        Kestrala dock;

        for (int code : codes)
            dock.setCUDALabel(static_cast<RuvoCudaError>(code), QStringLiteral("Card"));

        auto* box = Child<QComboBox*>(dock, "processorBox");
        QCOMPARE(box->count(), processors);
        // The GPU is the last entry and the only one that comes and goes, so without it the list
        // ends at "CPU Test".
        QCOMPARE(box->itemText(box->count() - 1), processors == 3 ? QString("GPU") : QString("CPU Test"));
        QCOMPARE(Child<QLabel*>(dock, "cudaFoundLabel")->text(), label);
    }

    // Without a GPU, a project that names it shows the CPU engine; the
    // window hears of it only when the list really moves.
    void ProjectNamingAMissingGpuShowsTheCpuEngine()
    {
        // From entry 0 the list has to move to "CPU Test", which sends one signal; from entry 1 it
        // is already there and sends none.
        for (int shownBefore : {0, 1})
        {
            Kestrala dock;
            dock.setCUDALabel(Cuda_No_Device, QString());
            Child<QComboBox*>(dock, "processorBox")->setCurrentIndex(shownBefore);
            // Made after the selection above, so that preparing the list is not counted.
            QSignalSpy spy(&dock, SIGNAL(SimulatorTypeChanged(RuvoSimulatorType)));
            RuvoSimulationOptions options = EditableOptions();
            options.simulator = RuvoSimulatorType::GPU_Simulator;

            dock.InitGUI(options, {}, {});

            QCOMPARE(Child<QComboBox*>(dock, "processorBox")->currentText(), QString("CPU Test"));
            QCOMPARE(spy.count(), shownBefore == 0 ? 1 : 0);
        }
    }

    void EmptyProjectShowsNoSuggestedStep()
    {
        auto dock = ShownDock(RuvoUtility::MakeDefaultOptions());
        QCOMPARE(Child<QLabel*>(*dock, "gridSize")->text(), QString("0"));
        // The largest float at six significant digits, which is what the label holds while the
        // project has no grid.
        QCOMPARE(Child<QLabel*>(*dock, "dtObtainValue")->text(), QString("3.40282e+38"));
        QCOMPARE(Child<QLabel*>(*dock, "maxDepthValue")->text(), QString("0"));

        // Grid size, suggested step and depth, in that order. Labels keep six significant digits,
        // so 1234.5678 becomes 1234.57, unlike the fields, whose text must read back exactly.
        dock->SetBathySuggestedDT(1234.5678f, 0.4567891f, 4500.0f);
        QCOMPARE(Child<QLabel*>(*dock, "gridSize")->text(), QString("1234.57"));
        QCOMPARE(Child<QLabel*>(*dock, "dtObtainValue")->text(), QString("0.456789"));
        QCOMPARE(Child<QLabel*>(*dock, "maxDepthValue")->text(), QString("4500"));
    }

    // Locking the form for a run and unlocking it again leaves disabled what
    // its own rules keep disabled.
    void EditingLockKeepsTheFormsOwnRules()
    {
        // The defaults matter here: their flux, periodic and friction file boxes are clear, so
        // those widgets are already disabled before the lock.
        auto dock = ShownDock(RuvoUtility::MakeDefaultOptions());
        dock->EnableEditing(false);
        QVERIFY(!Field(*dock, "dt")->isEnabled());
        QVERIFY(!Child<QWidget*>(*dock, "bathys")->isEnabled());
        // The scroll area itself stays enabled, so the locked form can still be scrolled and read
        // during a run.
        QVERIFY(Child<QScrollArea*>(*dock, "scrollArea")->isEnabled());

        dock->EnableEditing(true);
        QVERIFY(Field(*dock, "dt")->isEnabled());
        // Unlocking by enabling every widget would open these too; each must come back as its own
        // rule leaves it.
        for (const char* name : {"memoryBox", "videoBox", "videoOptionsButton", "fluxInterval",
                                 "perodicGroup", "frictFileBrowse", "etaOn"})
            QVERIFY2(!Child<QWidget*>(*dock, name)->isEnabled(), name);
        QCOMPARE(Child<QLabel*>(*dock, "memoryUsage")->text(), QString("-"));
        QCOMPARE(Child<QLabel*>(*dock, "outputSize")->text(), QString("-"));
    }

    // The memory and video forms run modally at a fixed size, as often as
    // asked; nothing is read back from them.
    void OptionFormsRunModallyAtAFixedSize()
    {
        RuvoScriptedDialogs dialogs;
        RuvoScopedDialogProvider provider(dialogs);
        QStringList titles;
        // Stands in for the user. A title is noted only if the form's smallest and largest sizes
        // agree, so three titles prove three forms of fixed size.
        const auto answer = [&titles](QDialog& dialog)
        {
            if (dialog.minimumSize() == dialog.maximumSize())
                titles << dialog.windowTitle();
            return int(QDialog::Accepted);
        };
        // One answer for each form opened below, used in turn.
        dialogs.execs = {answer, answer, answer};
        auto dock = ShownDock(EditableOptions());

        dock->UpdateMemoryOptions();
        dock->UpdateVideoOptions();
        // The memory form a second time, to show that it can be opened again after it has been
        // closed.
        dock->UpdateMemoryOptions();

        // Checked before the titles are read by index, since a form that could be resized would
        // leave the list short.
        QCOMPARE(titles.size(), 3);
        QCOMPARE(titles.at(0), QString("Memory Options"));
        QCOMPARE(titles.at(2), QString("Memory Options"));
        QCOMPARE(titles.at(1), QString("Video Options"));
    }

    void ClosingTellsTheWindowOnce()
    {
        Kestrala dock;
        // Shown first, so that the last check sees a dock that really went from visible to hidden.
        dock.show();
        QSignalSpy spy(&dock, SIGNAL(dockAction(bool)));

        dock.close();

        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QVERIFY(!dock.isVisible());
    }

    void DockNeverGrowsPastItsForm()
    {
        Kestrala dock;
        const QSize form = Child<QWidget*>(dock, "scrollAreaWidgetContents")->maximumSize();
        // The margin around the form is 50 pixels in width and 10 in height; a change to the
        // form's own maximum size carries over to the dock.
        QCOMPARE(dock.maximumSize(), form + QSize(50, 10));
        QCOMPARE(dock.objectName(), QString("Kestrala"));
        QCOMPARE(dock.windowTitle(), QString("Kestrala"));
        // The dock may not be detached into a window of its own.
        QVERIFY(!(dock.features() & QDockWidget::DockWidgetFloatable));
    }
};

// Supplies main() with the application object; the include after it brings in the generated code
// that a Q_OBJECT class defined in a .cpp file needs.
QTEST_MAIN(KestralaFieldsTest)
#include "KestralaFieldsTest.moc"
