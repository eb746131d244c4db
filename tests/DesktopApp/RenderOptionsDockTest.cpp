/*
 * Drives a RenderUI dock through its child widgets, found by object name, and checks the signals
 * it sends and the texts it shows. The slider arithmetic in RuvoUtility is first checked on its
 * own, and the dock tests then expect the same numbers, such as 5.5 at position 50 with a maximum
 * of 10. Where a spy is created matters: one made before InitGUI also counts what loading the
 * options sends, one made after it counts just the later edits. Each dock test builds its own
 * dock, so no widget state passes from one test or data row to the next.
 */
#include "RenderUI.h"
#include "RuvoHeader.h"
#include "RuvoMultiplierScale.h"
#include "RuvoScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <limits>

namespace
{
// The search goes through all descendants and returns the first match, so a name used in several
// sub-widgets needs the right sub-widget as parent. A missing name or a wrong type T aborts the
// whole run through qFatal, which is why callers use the result without a null check.
template <typename T> T* Child(QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(name);
    if (child == nullptr)
        qFatal("no child named %s", name);
    return child;
}

QString LabelText(QWidget& dock, const char* name)
{
    return Child<QLabel>(dock, name)->text();
}

// The three multiplier rows: slider, value label, maximum field and the
// signal each sends.
struct MultiplierRowNames
{
    const char* slider;
    const char* show;
    const char* maxField;
    // A pointer to member lets one loop attach a QSignalSpy to each row's signal and compare it
    // with a particular signal.
    void (RenderUI::*signal)(float);
};

const MultiplierRowNames kRows[] = {
    {"etaMultiplier", "etaMultiplierShow", "etaMultiplierMax", &RenderUI::etaMultiplierChanged},
    {"bathyMultiplier", "bathyMultiplierShow", "bathyMultiplierMax", &RenderUI::bathyMultiplierChanged},
    {"elevMultiplier", "elevMultiplierShow", "elevMultiplierMax", &RenderUI::elevMultiplierChanged},
};
} // namespace

// Qt Test runs the private slots in declaration order and calls a slot named with the suffix _data
// first to fill the table for its test. A new test has to be declared here under private slots, or
// it is never run.
class RenderOptionsDockTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. QSignalSpy can record only argument types known to Qt's
    // meta-type system, and tests below read RuvoRenderMode and RuvoOutputTypes values back out of
    // spies.
    void initTestCase() { RuvoUtility::RegisterViewMetaTypes(); }
    void sliderToMultiplier_data();
    void sliderToMultiplier();
    void multiplierToSlider_data();
    void multiplierToSlider();
    void unusableMaxima_data();
    void unusableMaxima();
    void defaultsSendOnlyTheDisplaySwitch();
    void loadingPlacesTheSlidersAndSendsTheirMultipliers();
    void eachSliderSendsItsOwnMultiplier();
    void aFinishedMaximumResendsTheMultiplier();
    void aMaximumThatCannotBeUsedKeepsTheLastOne_data();
    void aMaximumThatCannotBeUsedKeepsTheLastOne();
    void theDefaultCameraReadsBack();
    void renderTimeHasFourDigits_data();
    void renderTimeHasFourDigits();
    void radioButtonsSendTheModeTurnedOn();
    void displaySwitchAndType();
    void projectionWireframeAndReset();
    void rampEditsPassThrough();
    void closingTellsTheMenu();
    void renderFolderChoice();
    void renderErrorMessage();
    void runningLocksOutputAndDisplay();
    void disabledWithoutRenderer();
};

// The two halves of the slider have different scales that meet at 1 in the centre. Upwards the
// multiplier runs linearly from 1 to the maximum: 1 + 0.5 * (10 - 1) = 5.5 at position 50.
// Downwards it runs linearly from 1 to 1 / maximum: 1 - 0.5 * (1 - 0.1) = 0.55 at position -50.
void RenderOptionsDockTest::sliderToMultiplier_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<float>("max");
    QTest::addColumn<float>("multiplier");
    QTest::newRow("top") << 100 << 10.0f << 10.0f;
    QTest::newRow("half up") << 50 << 10.0f << 5.5f;
    QTest::newRow("centre") << 0 << 10.0f << 1.0f;
    QTest::newRow("half down") << -50 << 10.0f << 0.55f;
    QTest::newRow("bottom") << -100 << 10.0f << 0.1f;
    // With a maximum of 1 both ends, 1 and 1 / 1, coincide, so every position has to give 1.
    QTest::newRow("M=1 top") << 100 << 1.0f << 1.0f;
    QTest::newRow("M=1 down") << -37 << 1.0f << 1.0f;
    QTest::newRow("M=1 bottom") << -100 << 1.0f << 1.0f;
}

void RenderOptionsDockTest::sliderToMultiplier()
{
    QFETCH(int, position);
    QFETCH(float, max);
    QFETCH(float, multiplier);
    // QCOMPARE compares floats with a relative tolerance, so the last bits of 0.55 or 0.1 do not
    // matter.
    QCOMPARE(RuvoUtility::SliderToMultiplier(position, -100, 100, max), multiplier);
}

void RenderOptionsDockTest::multiplierToSlider_data()
{
    QTest::addColumn<float>("multiplier");
    QTest::addColumn<float>("max");
    QTest::addColumn<int>("position");
    QTest::newRow("5.5") << 5.5f << 10.0f << 50;
    // (2 - 1) / (10 - 1) * 100 is 11.1, and the position is the whole part, 11. Going to a
    // position and back can therefore change a multiplier slightly.
    QTest::newRow("2 truncates") << 2.0f << 10.0f << 11;
    QTest::newRow("0.1") << 0.1f << 10.0f << -100;
    QTest::newRow("1") << 1.0f << 10.0f << 0;
    // A maximum of 1 leaves a span of 1 - 1 = 0 to divide by, so the expected answer is the
    // centre, even for a multiplier above the maximum.
    QTest::newRow("no span") << 3.0f << 1.0f << 0;
    // Converting a NaN to int is undefined in C++, so it has to be caught before the conversion;
    // the centre is expected.
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 10.0f << 0;
}

void RenderOptionsDockTest::multiplierToSlider()
{
    QFETCH(float, multiplier);
    QFETCH(float, max);
    QFETCH(int, position);
    QCOMPARE(RuvoUtility::MultiplierToSlider(multiplier, -100, 100, max), position);
}

// A maximum is usable from 1 upwards, with 1 itself included, as long as it is finite and leaves
// room for the slider arithmetic. With 100 steps, 1e30 grows to about 1e32 and still fits in a
// float, while the largest float times 100 does not.
void RenderOptionsDockTest::unusableMaxima_data()
{
    QTest::addColumn<float>("max");
    QTest::addColumn<bool>("usable");
    QTest::newRow("1") << 1.0f << true;
    QTest::newRow("1e30") << 1e30f << true;
    QTest::newRow("0.999") << 0.999f << false;
    QTest::newRow("0") << 0.0f << false;
    QTest::newRow("-5") << -5.0f << false;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << false;
    QTest::newRow("inf") << std::numeric_limits<float>::infinity() << false;
    QTest::newRow("overflows at the top") << std::numeric_limits<float>::max() << false;
}

void RenderOptionsDockTest::unusableMaxima()
{
    QFETCH(float, max);
    QFETCH(bool, usable);
    QCOMPARE(RuvoUtility::IsUsableMultiplierMax(max, 100), usable);
}

void RenderOptionsDockTest::defaultsSendOnlyTheDisplaySwitch()
{
    RenderUI dock;
    QSignalSpy display(&dock, &RenderUI::displayChanged);
    QSignalSpy mode(&dock, &RenderUI::displayModeChanged);
    QSignalSpy eta(&dock, &RenderUI::etaMultiplierChanged);
    QSignalSpy bathy(&dock, &RenderUI::bathyMultiplierChanged);
    QSignalSpy elev(&dock, &RenderUI::elevMultiplierChanged);
    QSignalSpy ortho(&dock, &RenderUI::orthoChanged);
    QSignalSpy etaMax(&dock, &RenderUI::etaGradientMaxChanged);

    // The spies are already in place, so they catch what loading itself sends.
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);

    QCOMPARE(display.count(), 1);
    QCOMPARE(display.at(0).at(0).toBool(), true);
    // Counts cannot be negative, so a sum of 0 means that none of these six signals was sent.
    QCOMPARE(mode.count() + eta.count() + bathy.count() + elev.count() + ortho.count() + etaMax.count(), 0);
    QCOMPARE(Child<QLineEdit>(dock, "etaMultiplierMax")->text(), QString("10"));
    QCOMPARE(LabelText(dock, "etaMultiplierShow"), QString("1"));
    QCOMPARE(Child<QSlider>(dock, "elevMultiplier")->minimum(), -100);
    // Looked up inside the ramp editor rather than the dock, because the ramp editors use short
    // field names such as "max" that repeat between them.
    QCOMPARE(Child<QLineEdit>(*Child<QWidget>(dock, "bathyGradient"), "min")->text(), QString("-1200"));
    QVERIFY(Child<QComboBox>(dock, "displayTypeBox")->isEnabled());
    QVERIFY(dock.isEnabled());
}

void RenderOptionsDockTest::loadingPlacesTheSlidersAndSendsTheirMultipliers()
{
    RuvoRenderOptions options = RUVO_DEFAULT_RENDER_OPTIONS;
    options.etaMultiplier = 5.5f;
    options.bathyMultiplier = 0.1f;
    options.elevMultiplier = 2.0f;
    // With a maximum of 3 the multiplier 2 lies halfway up: (2 - 1) / (3 - 1) * 100 = 50. Under
    // the default maximum of 10 it would land on 11, and position 50 would mean 5.5, so the checks
    // below tell the two maxima apart.
    options.elevMultiplierMax = 3.0f;
    RenderUI dock;
    QSignalSpy eta(&dock, &RenderUI::etaMultiplierChanged);
    QSignalSpy elev(&dock, &RenderUI::elevMultiplierChanged);

    dock.InitGUI(&options, true);

    QCOMPARE(Child<QSlider>(dock, "etaMultiplier")->value(), 50);
    QCOMPARE(Child<QSlider>(dock, "bathyMultiplier")->value(), -100);
    QCOMPARE(Child<QSlider>(dock, "elevMultiplier")->value(), 50);
    QCOMPARE(eta.count(), 1);
    QCOMPARE(eta.at(0).at(0).toFloat(), 5.5f);
    // The move is mapped with the maximum being loaded, not the one before.
    QCOMPARE(elev.count(), 1);
    QCOMPARE(elev.at(0).at(0).toFloat(), 2.0f);
    QCOMPARE(Child<QLineEdit>(dock, "elevMultiplierMax")->text(), QString("3"));
    QCOMPARE(LabelText(dock, "bathyMultiplierShow"), QString("0.1"));
}

void RenderOptionsDockTest::eachSliderSendsItsOwnMultiplier()
{
    RenderUI dock;
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);
    for (const MultiplierRowNames& row : kRows)
    {
        // Both spies are new for each row, so the eta slider's move in the first row is not
        // counted against the later rows.
        QSignalSpy spy(&dock, row.signal);
        QSignalSpy eta(&dock, &RenderUI::etaMultiplierChanged);
        Child<QSlider>(dock, row.slider)->setValue(-50);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toFloat(), 0.55f);
        QCOMPARE(LabelText(dock, row.show), QString("0.55"));
        // Guards against a slider wired to the wrong signal; the eta row is left out because there
        // both spies watch the same signal.
        if (row.signal != &RenderUI::etaMultiplierChanged)
            QCOMPARE(eta.count(), 0);
    }
}

void RenderOptionsDockTest::aFinishedMaximumResendsTheMultiplier()
{
    RenderUI dock;
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);
    for (const MultiplierRowNames& row : kRows)
    {
        // Moved before the spy exists, so the counts below come from the maximum field alone.
        Child<QSlider>(dock, row.slider)->setValue(50);
        auto* field = Child<QLineEdit>(dock, row.maxField);
        QSignalSpy spy(&dock, row.signal);

        // Below 1 the validator does not let editing finish.
        field->selectAll();
        QTest::keyClicks(field, "0.5");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(spy.count(), 0);

        // Replaces the rejected text, which is still in the field; without the selection the new
        // digits would be added to 0.5.
        field->selectAll();
        QTest::keyClicks(field, "21");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        // The slider still stands at 50, so the new maximum gives 1 + 0.5 * (21 - 1) = 11.
        QCOMPARE(spy.at(0).at(0).toFloat(), 11.0f);
    }
}

void RenderOptionsDockTest::aMaximumThatCannotBeUsedKeepsTheLastOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("below 1") << "0.5";
    QTest::newRow("zero") << "0";
    QTest::newRow("not a number") << "abc";
    QTest::newRow("nan") << "nan";
    // The text is a valid number, but it exceeds the largest float, about 3.4e38.
    QTest::newRow("beyond float") << "1e39";
}

// A slider moved while its maximum field holds an unfinished or unusable text
// maps with the last maximum that was usable.
void RenderOptionsDockTest::aMaximumThatCannotBeUsedKeepsTheLastOne()
{
    QFETCH(QString, text);
    RenderUI dock;
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);
    // setText bypasses the field's validator, so texts that could not be typed and finished by a
    // user reach the dock too.
    Child<QLineEdit>(dock, "etaMultiplierMax")->setText(text);
    QSignalSpy spy(&dock, &RenderUI::etaMultiplierChanged);

    auto* slider = Child<QSlider>(dock, "etaMultiplier");
    // A slider reports only a changed value, so each position differs from the one before,
    // starting from 0. The expected 10, 5.5 and 0.1 all follow from the default maximum of 10,
    // which stays in force.
    for (int position : {100, 50, -100})
        slider->setValue(position);

    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toFloat(), 10.0f);
    QCOMPARE(spy.at(1).at(0).toFloat(), 5.5f);
    QCOMPARE(spy.at(2).at(0).toFloat(), 0.1f);
}

void RenderOptionsDockTest::theDefaultCameraReadsBack()
{
    RenderUI dock;
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);
    QCOMPARE(LabelText(dock, "position"), QString("(0.5, 0, 1)"));
    QCOMPARE(LabelText(dock, "coi"), QString("(0.5, 0.5, 0)"));
    QCOMPARE(LabelText(dock, "up"), QString("(0, 0, 1)"));
    QCOMPARE(LabelText(dock, "aspectRatio"), QString("1.3333"));

    RuvoCamera camera = RUVO_DEFAULT_CAMERA;
    camera.position = KxVector3(123.456f, -0.0456f, 7.0f);
    camera.width = 1280.0f;
    camera.height = 720.0f;
    dock.setCamParams(camera);
    // Vector components are shown with two significant digits, so 123.456 switches to exponent
    // form as 1.2e+02 and -0.0456 rounds to -0.046. The aspect ratio gets five digits: 1280 / 720
    // is shown as 1.7778.
    QCOMPARE(LabelText(dock, "position"), QString("(1.2e+02, -0.046, 7)"));
    QCOMPARE(LabelText(dock, "aspectRatio"), QString("1.7778"));
}

// Four significant digits, not four decimals: 12.3456 becomes 12.35, 1234.56 loses its fraction
// and 12.5 gets no trailing zeros.
void RenderOptionsDockTest::renderTimeHasFourDigits_data()
{
    QTest::addColumn<float>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("12.5") << 12.5f << "Render Time : 12.5ms";
    QTest::newRow("rounded") << 12.3456f << "Render Time : 12.35ms";
    QTest::newRow("slow") << 1234.56f << "Render Time : 1235ms";
}

void RenderOptionsDockTest::renderTimeHasFourDigits()
{
    QFETCH(float, ms);
    QFETCH(QString, text);
    RenderUI dock;
    dock.setRenderTime(ms);
    QCOMPARE(LabelText(dock, "renderTime"), text);
}

void RenderOptionsDockTest::radioButtonsSendTheModeTurnedOn()
{
    RenderUI dock;
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);
    QSignalSpy mode(&dock, &RenderUI::renderModeChanged);
    const std::pair<const char*, RuvoRenderMode> buttons[] = {{"normalsRB", RuvoRenderMode::Surface_Normals},
                                                              {"domainRB", RuvoRenderMode::Domains},
                                                              {"gradientRB", RuvoRenderMode::Gradient}};
    // Each button has to be off when its turn comes, since checking a checked button sends
    // nothing. Turning one on also turns the previous one off, and the count of 1 shows that the
    // button going off sends no mode of its own.
    for (const auto& [name, expected] : buttons)
    {
        mode.clear();
        Child<QRadioButton>(dock, name)->setChecked(true);
        QCOMPARE(mode.count(), 1);
        QCOMPARE(mode.at(0).at(0).value<RuvoRenderMode>(), expected);
    }
}

void RenderOptionsDockTest::displaySwitchAndType()
{
    RenderUI dock;
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);
    QSignalSpy display(&dock, &RenderUI::displayChanged);
    QSignalSpy type(&dock, &RenderUI::displayModeChanged);
    auto* box = Child<QComboBox>(dock, "displayTypeBox");
    QCOMPARE(box->count(), 7);
    QCOMPARE(box->itemText(6), QString("Current Angle"));

    box->setCurrentIndex(3);
    QCOMPARE(type.count(), 1);
    // The box index maps onto the output type, so index 3 has to stay Velocity_X; reordering the
    // entries or the enumeration breaks this pairing.
    QCOMPARE(type.at(0).at(0).value<RuvoRenderOptions::RuvoOutputTypes>(), RuvoRenderOptions::Velocity_X);

    Child<QCheckBox>(dock, "displayCheck")->setChecked(false);
    QCOMPARE(display.count(), 1);
    QCOMPARE(display.at(0).at(0).toBool(), false);
    QVERIFY(!box->isEnabled());
}

void RenderOptionsDockTest::projectionWireframeAndReset()
{
    RenderUI dock;
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);
    QSignalSpy ortho(&dock, &RenderUI::orthoChanged);
    QSignalSpy wire(&dock, &RenderUI::wireframeChanged);
    QSignalSpy reset(&dock, &RenderUI::cameraReseted);

    // Two signals per box also show that both boxes start unchecked after loading the defaults,
    // because the first setChecked(true) would otherwise send nothing.
    for (bool on : {true, false})
    {
        Child<QCheckBox>(dock, "orthoProjectBox")->setChecked(on);
        Child<QCheckBox>(dock, "wireframeBox")->setChecked(on);
    }
    QTest::mouseClick(Child<QPushButton>(dock, "resetCameraButton"), Qt::LeftButton);

    QCOMPARE(ortho.count(), 2);
    QCOMPARE(ortho.at(0).at(0).toBool(), true);
    QCOMPARE(ortho.at(1).at(0).toBool(), false);
    QCOMPARE(wire.count(), 2);
    QCOMPARE(wire.at(0).at(0).toBool(), true);
    QCOMPARE(wire.at(1).at(0).toBool(), false);
    QCOMPARE(reset.count(), 1);
}

void RenderOptionsDockTest::rampEditsPassThrough()
{
    // Member pointers for one ramp's signals, so that both ramps go through the same steps and a
    // crossed connection shows up as a missing signal.
    struct Ramp
    {
        const char* name;
        void (RenderUI::*added)(QColor);
        void (RenderUI::*removed)();
        void (RenderUI::*max)(float);
    };
    const Ramp ramps[] = {
        {"etaGradient", &RenderUI::etaGradientAdded, &RenderUI::etaGradientRemoved,
         &RenderUI::etaGradientMaxChanged},
        {"bathyGradient", &RenderUI::bathyGradientAdded, &RenderUI::bathyGradientRemoved,
         &RenderUI::bathyGradientMaxChanged},
    };
    RenderUI dock;
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);
    for (const Ramp& ramp : ramps)
    {
        QWidget* editor = Child<QWidget>(dock, ramp.name);
        QSignalSpy added(&dock, ramp.added);
        QSignalSpy removed(&dock, ramp.removed);
        QSignalSpy max(&dock, ramp.max);
        QTest::mouseClick(Child<QPushButton>(*editor, "addButton"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(*editor, "removeButton"), Qt::LeftButton);
        auto* field = Child<QLineEdit>(*editor, "max");
        // Clearing leaves an empty text, which must not be sent as a maximum. A single digit is
        // typed afterwards, so exactly one signal is expected in total.
        field->clear();
        QTest::keyClicks(field, "7");
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(0).value<QColor>(), QColor(Qt::white));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(max.count(), 1);
        QCOMPARE(max.at(0).at(0).toFloat(), 7.0f);
    }
}

void RenderOptionsDockTest::closingTellsTheMenu()
{
    RenderUI dock;
    dock.show();
    // Created after show(), so only what closing sends is counted.
    QSignalSpy action(&dock, &RenderUI::dockAction);
    dock.close();
    QCOMPARE(action.count(), 1);
    QCOMPARE(action.at(0).at(0).toBool(), false);
    QVERIFY(!dock.isVisible());
}

void RenderOptionsDockTest::renderFolderChoice()
{
    RuvoScriptedDialogs dialogs;
    RuvoScopedDialogProvider scope(dialogs);
    RenderUI dock;
    auto* label = Child<QLabel>(dock, "outputFolderLabel");

    // One answer is queued for two calls: the first gets this folder, the second finds the queue
    // empty and counts as cancelled.
    dialogs.folders.push_back("/data/renders/run1");
    // The slot is looked up by name at run time, so renaming it still compiles and is noticed only
    // when the comparisons below fail.
    QMetaObject::invokeMethod(&dock, "SelectRenderFolder");
    QCOMPARE(dialogs.captions, QStringList{"Render Directory"});
    QCOMPARE(label->text(), QString("run1"));
    QCOMPARE(label->toolTip(), QString("/data/renders/run1"));

    QMetaObject::invokeMethod(&dock, "SelectRenderFolder"); // cancelled
    // Cancelling does not keep the earlier folder: the label and its tool tip, which hold the last
    // path component and the full path, both become empty.
    QCOMPARE(label->text(), QString());
    QCOMPARE(label->toolTip(), QString());
}

void RenderOptionsDockTest::renderErrorMessage()
{
    RuvoScriptedDialogs dialogs;
    RuvoScopedDialogProvider scope(dialogs);
    RenderUI dock;
    // The detail is appended to the fixed message as it stands, so the caller supplies the leading
    // space that separates the two.
    dock.displayRenderError(RuvoRenderError::PNG_Write_Error, " frame_0001.png");
    // A failed QCOMPARE leaves the test function, so the element accesses below are never reached
    // with an empty list.
    QCOMPARE(dialogs.messages.size(), std::size_t{1});
    QCOMPARE(dialogs.messages[0].icon, QMessageBox::Critical);
    QCOMPARE(dialogs.messages[0].title, QString("Render Error"));
    QCOMPARE(dialogs.messages[0].text, QString("Unable to write to the PNG file. frame_0001.png"));
    QCOMPARE(QString(RuvoUtility::RenderErrorMessage(RuvoRenderError::OK)), QString("Ok"));
}

void RenderOptionsDockTest::runningLocksOutputAndDisplay()
{
    RenderUI dock;
    auto* output = Child<QGroupBox>(dock, "outputBox");
    auto* display = Child<QCheckBox>(dock, "displayCheck");
    // The output box starts disabled and opens only once the dock is told that no simulation is
    // running.
    QVERIFY(!output->isEnabled());
    dock.simulationInProgress(false);
    QVERIFY(output->isEnabled());
    QVERIFY(display->isEnabled());
    dock.simulationInProgress(true);
    QVERIFY(!output->isEnabled());
    QVERIFY(!display->isEnabled());
}

void RenderOptionsDockTest::disabledWithoutRenderer()
{
    RenderUI dock;
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);
    // The first call enables the dock, so the disabled state checked below has to come from this
    // second call with false. It also limits the dock's maximum size to its size hint.
    dock.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, false);
    QVERIFY(!dock.isEnabled());
    QCOMPARE(dock.maximumSize(), dock.sizeHint());
}

// Generates main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(RenderOptionsDockTest)
#include "RenderOptionsDockTest.moc"
