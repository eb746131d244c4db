/*
 * Drives a RuvoGradientWidget through its named buttons, line edits and strip, then checks the
 * colours it holds and the signals it sends. Most cases load stops with SetColors, act on the
 * widget and read ColorList back. Ramp and Reds work as a pair: the red byte numbers each stop, so
 * a check can tell which one moved or went. The picking cases put scripted dialogs in place of
 * real ones before they click. The last case paints a RuvoGradientSegment by itself and reads its
 * pixels.
 */
#include "RuvoGradientSegment.h"
#include "RuvoGradientWidget.h"
#include "RuvoScriptedDialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace
{
// Stop i gets red i / 255, so stop 16 reads back as red 16. Up to the 32 stops used here, no stop
// can be mistaken for the white (red 255) that an add inserts.
std::vector<KxVector3> Ramp(int stops)
{
    std::vector<KxVector3> colors;
    for (int i = 0; i < stops; ++i)
        colors.emplace_back(static_cast<float>(i) / 255.0f, 0.0f, 0.0f);
    return colors;
}

// The red component of each stop, which Ramp() sets to the stop's own index.
QVector<int> Reds(const RuvoGradientWidget& widget)
{
    QVector<int> reds;
    for (const QColor& c : widget.ColorList())
        reds << c.red();
    return reds;
}

// Looks the button up by object name and gives null when there is none; only Click() checks for
// that.
QPushButton* Button(RuvoGradientWidget& widget, const char* name)
{
    return widget.findChild<QPushButton*>(name);
}

// A failed QVERIFY marks the case as failed but returns from this helper only, so the caller's
// later lines still run. The enabled check is needed because a click on a disabled button does
// nothing, which would show up later as a puzzling wrong list.
void Click(RuvoGradientWidget& widget, const char* name)
{
    QPushButton* button = Button(widget, name);
    QVERIFY(button != nullptr);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}
} // namespace

// Qt Test runs the private slots as test cases; a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row.
class GradientWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void startsWithTwoStopsAndOnlyAdd();
    void formCarriesItsNames();
    void addInsertsWhiteAtTheMiddle();
    void removeErasesTheMiddle();
    void buttonsFollowTheStopCount_data();
    void buttonsFollowTheStopCount();
    void addAndRemoveAtTheUpperBound();
    void addAndRemoveNeverLeaveTheBounds();
    void loadsColoursTruncatedToBytes();
    void loadingSendsNoSignal();
    void everyKeystrokeSendsTheFieldValue_data();
    void everyKeystrokeSendsTheFieldValue();
    void doubleClickPicksTheStopUnderTheMouse();
    void cancelledPickChangesNothing();
    void paintsTheRampAndItsMarkers();
};

// A fresh widget holds two stops, one below the lower bound of three, so it can only grow.
void GradientWidgetTest::startsWithTwoStopsAndOnlyAdd()
{
    RuvoGradientWidget widget;
    QCOMPARE(widget.ColorList(), (QVector<QColor>{Qt::white, Qt::blue}));
    QVERIFY(Button(widget, "addButton")->isEnabled());
    QVERIFY(!Button(widget, "removeButton")->isEnabled());
}

// The other cases find their widgets by these object names, so a renamed child in the form breaks
// them as well.
void GradientWidgetTest::formCarriesItsNames()
{
    RuvoGradientWidget widget;
    QCOMPARE(widget.objectName(), QString("RuvoGradientWidget"));
    for (const char* name : {"min", "max"})
    {
        auto* field = widget.findChild<QLineEdit*>(name);
        QVERIFY2(field != nullptr, name);
        QVERIFY(field->validator() != nullptr);
    }
    QVERIFY(widget.findChild<QWidget*>("gradientFrame") != nullptr);
    QCOMPARE(widget.maximumHeight(), 73);
}

// The new stop goes in at index size / 2: with three stops that is 3 / 2 = 1, between red and
// green. Four stops are then left, one above the lower bound, so removing becomes possible.
void GradientWidgetTest::addInsertsWhiteAtTheMiddle()
{
    RuvoGradientWidget widget;
    widget.SetColors({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0.0f, 1.0f);
    QSignalSpy added(&widget, &RuvoGradientWidget::gradientAdded);

    Click(widget, "addButton");

    QCOMPARE(widget.ColorList(), (QVector<QColor>{Qt::red, Qt::white, Qt::green, Qt::blue}));
    QVERIFY(Button(widget, "removeButton")->isEnabled());
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).value<QColor>(), QColor(Qt::white));
}

// The stop at size / 2 goes: 4 / 2 = 2, which is blue. Three remain, so the remove button has to
// switch off.
void GradientWidgetTest::removeErasesTheMiddle()
{
    RuvoGradientWidget widget;
    widget.SetColors({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}, 0.0f, 1.0f);
    QSignalSpy removed(&widget, &RuvoGradientWidget::gradientRemoved);

    Click(widget, "removeButton");

    QCOMPARE(widget.ColorList(), (QVector<QColor>{Qt::red, Qt::green, Qt::white}));
    QVERIFY(!Button(widget, "removeButton")->isEnabled());
    QCOMPARE(removed.count(), 1);
}

// The rows at 3 and 32 are the two bounds, where one button switches off; 4 and 31 are the nearest
// counts at which both work.
void GradientWidgetTest::buttonsFollowTheStopCount_data()
{
    QTest::addColumn<int>("stops");
    QTest::addColumn<bool>("addEnabled");
    QTest::addColumn<bool>("removeEnabled");
    QTest::newRow("3") << 3 << true << false;
    QTest::newRow("4") << 4 << true << true;
    QTest::newRow("13") << 13 << true << true;
    QTest::newRow("31") << 31 << true << true;
    QTest::newRow("32") << 32 << false << true;
}

void GradientWidgetTest::buttonsFollowTheStopCount()
{
    QFETCH(int, stops);
    QFETCH(bool, addEnabled);
    QFETCH(bool, removeEnabled);
    RuvoGradientWidget widget;
    widget.SetColors(Ramp(stops), 0.0f, 1.0f);
    QCOMPARE(Button(widget, "addButton")->isEnabled(), addEnabled);
    QCOMPARE(Button(widget, "removeButton")->isEnabled(), removeEnabled);
}

// At the bounds the middle index shifts with the count: the add inserts at 31 / 2 = 15, the remove
// takes 32 / 2 = 16.
void GradientWidgetTest::addAndRemoveAtTheUpperBound()
{
    RuvoGradientWidget widget;
    widget.SetColors(Ramp(31), 0.0f, 1.0f);

    Click(widget, "addButton");
    QCOMPARE(widget.ColorList().size(), 32);
    QCOMPARE(widget.ColorList().at(15), QColor(Qt::white));
    QVERIFY(!Button(widget, "addButton")->isEnabled());

    Click(widget, "removeButton");
    QCOMPARE(widget.ColorList().size(), 31);
    QVERIFY(Button(widget, "addButton")->isEnabled());
    // Stop 16 of 32 was the one at 15 of 31 before the add.
    QCOMPARE(widget.ColorList().at(15), QColor(Qt::white));
    // The add pushed the old stop 15 to 16, where the remove took it. The white stays between 14
    // and 16, so a remove does not undo the add before it.
    QCOMPARE(Reds(widget).mid(14, 3), (QVector<int>{14, 255, 16}));
}

// A renderer keeps 3 to 32 stops and ignores edits beyond them, so the editor
// must not send any either, whoever calls its slots.
void GradientWidgetTest::addAndRemoveNeverLeaveTheBounds()
{
    RuvoGradientWidget widget;
    QSignalSpy added(&widget, &RuvoGradientWidget::gradientAdded);
    QSignalSpy removed(&widget, &RuvoGradientWidget::gradientRemoved);

    widget.SetColors(Ramp(32), 0.0f, 1.0f);
    // Calling the slot by name goes round the disabled button, so the slot's own check of the
    // bound is what gets tested.
    QMetaObject::invokeMethod(&widget, "AddGradient");
    QCOMPARE(widget.ColorList().size(), 32);

    widget.SetColors(Ramp(3), 0.0f, 1.0f);
    QMetaObject::invokeMethod(&widget, "RemoveGradient");
    QCOMPARE(Reds(widget), (QVector<int>{0, 1, 2}));

    QCOMPARE(added.count(), 0);
    QCOMPARE(removed.count(), 0);
}

// 0.5 * 255 = 127.5 becomes 127, where rounding would give 128. The limits are shown with six
// significant digits, so 1234567 appears as 1.23457e+06.
void GradientWidgetTest::loadsColoursTruncatedToBytes()
{
    RuvoGradientWidget widget;
    widget.SetColors({{0.5f, 0.2f, 1.0f}, {0, 0, 0}, {1, 1, 1}}, -1.5f, 1234567.0f);
    QCOMPARE(widget.ColorList().at(0), QColor(127, 51, 255, 255));
    QCOMPARE(widget.findChild<QLineEdit*>("min")->text(), QString("-1.5"));
    QCOMPARE(widget.findChild<QLineEdit*>("max")->text(), QString("1.23457e+06"));
}

// The spies are attached before the load, unlike in most cases, because the signals of the load
// itself are what must not appear. Counts cannot be negative, so a sum of 0 means that each is 0.
void GradientWidgetTest::loadingSendsNoSignal()
{
    RuvoGradientWidget widget;
    QSignalSpy min(&widget, &RuvoGradientWidget::minChanged);
    QSignalSpy max(&widget, &RuvoGradientWidget::maxChanged);
    QSignalSpy changed(&widget, &RuvoGradientWidget::gradientChanged);
    widget.SetColors(Ramp(5), -3.0f, 3.0f);
    QCOMPARE(min.count() + max.count() + changed.count(), 0);
}

// One value is expected per key, and text that is not yet a number counts as 0: "-3" sends 0 for
// the "-" and then -3, while "0.25" sends 0, 0, 0.2 and 0.25.
void GradientWidgetTest::everyKeystrokeSendsTheFieldValue_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<float>>("sent");
    QTest::newRow("max 12") << "max"
                            << "12" << QList<float>{1.0f, 12.0f};
    QTest::newRow("min -3") << "min"
                            << "-3" << QList<float>{0.0f, -3.0f};
    QTest::newRow("max 0.25") << "max"
                              << "0.25" << QList<float>{0.0f, 0.0f, 0.2f, 0.25f};
}

void GradientWidgetTest::everyKeystrokeSendsTheFieldValue()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QList<float>, sent);
    RuvoGradientWidget widget;
    widget.SetColors(Ramp(3), 0.0f, 0.0f);
    auto* edit = widget.findChild<QLineEdit*>(field);
    // Cleared before the spy exists, so that a signal from the clearing is not counted as a
    // keystroke.
    edit->clear();
    QSignalSpy spy(&widget,
                   field == "max" ? &RuvoGradientWidget::maxChanged : &RuvoGradientWidget::minChanged);

    QTest::keyClicks(edit, typed);

    // A wrong count ends the case here, which keeps the indexes in the loop below within the spy's
    // list.
    QCOMPARE(spy.count(), sent.size());
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(spy.at(i).at(0).toFloat(), sent.at(i));
}

// The strip is given a fixed width after the widget's own resize, since the click positions are
// worked out from 206 pixels. One colour is queued, for the one dialog that may open; the second
// click, at x = 50, lies halfway between the boxes of stops 0 and 1.
void GradientWidgetTest::doubleClickPicksTheStopUnderTheMouse()
{
    RuvoScriptedDialogs dialogs;
    RuvoScopedDialogProvider scope(dialogs);
    RuvoGradientWidget widget;
    widget.resize(495, 55);
    widget.SetColors(Ramp(3), 0.0f, 1.0f);
    auto* strip = widget.findChild<QWidget*>("gradientFrame");
    strip->resize(206, 30);
    QSignalSpy changed(&widget, &RuvoGradientWidget::gradientChanged);
    dialogs.colors.push_back(QColor(10, 20, 30));

    // Three stops over 206 - 6 pixels: stop 1's hit box starts at x = 100.
    QTest::mouseDClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(105, 10));

    QCOMPARE(dialogs.colorRequests, 1);
    QCOMPARE(dialogs.captions, QStringList{"Select Color"});
    QCOMPARE(widget.ColorList().at(1), QColor(10, 20, 30));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QCOMPARE(changed.at(0).at(1).value<QColor>(), QColor(10, 20, 30));

    // Between the hit boxes nothing opens.
    QTest::mouseDClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    QCOMPARE(dialogs.colorRequests, 1);
}

void GradientWidgetTest::cancelledPickChangesNothing()
{
    RuvoScriptedDialogs dialogs; // no answer queued: the user cancels
    RuvoScopedDialogProvider scope(dialogs);
    RuvoGradientWidget widget;
    widget.SetColors(Ramp(3), 0.0f, 1.0f);
    auto* strip = widget.findChild<QWidget*>("gradientFrame");
    strip->resize(206, 30);
    const QVector<QColor> before = widget.ColorList();
    QSignalSpy changed(&widget, &RuvoGradientWidget::gradientChanged);

    QTest::mouseDClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(3, 10));

    // The request shows that the click did hit stop 0, so the unchanged list comes from the cancel
    // and not from a miss.
    QCOMPARE(dialogs.colorRequests, 1);
    QCOMPARE(widget.ColorList(), before);
    QCOMPARE(changed.count(), 0);
}

void GradientWidgetTest::paintsTheRampAndItsMarkers()
{
    QVector<QColor> colors{Qt::red, Qt::green, Qt::blue};
    RuvoGradientSegment strip;
    // The list is handed over by address; it is declared before the strip and so outlives it.
    strip.SetColorList(&colors);
    strip.resize(206, 40);
    const QImage image = strip.grab().toImage();
    // Saved before the checks, so the picture is there to look at when one of them fails.
    image.save(QString(RUVO_TEST_ARTIFACT_DIR) + "/gradient_strip.png");

    // The bar's ends carry the first and last stops, its middle the second;
    // the green markers hang below the bar at each stop.
    QVERIFY(QColor(image.pixel(4, 10)).red() > 240);
    // The limit is 240 and not 255 because a sample may lie beside its stop: x = 102 is one pixel
    // short of the marker at 103, where the colours already blend.
    QVERIFY(QColor(image.pixel(102, 10)).green() > 240);
    QVERIFY(QColor(image.pixel(201, 10)).blue() > 240);
    for (int x : {3, 103, 203})
    {
        const QColor marker(image.pixel(x, 36));
        QCOMPARE(marker.green(), 255);
        QCOMPARE(marker.red(), 0);
    }
    QVERIFY(QColor(image.pixel(50, 36)).red() > 200); // background between markers
}

// Generates a main() that creates the application object, which widgets need before they can be
// built.
QTEST_MAIN(GradientWidgetTest)
#include "GradientWidgetTest.moc"
