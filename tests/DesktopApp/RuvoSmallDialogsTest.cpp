/*
 * Opens the equation, about and memory dialogs without a parent, works their widgets by object
 * name, and checks what they show and return. Most of the checks concern the equation dialog,
 * where a radio button picks a row and the row decides which depth and Coriolis fields are enabled
 * and read. ValuesOf fetches its three results in one struct for the tests to compare. The last
 * test covers the helper that fixes a dialog's size.
 */
#include "About.h"
#include "CalculationDialog.h"
#include "FixDialogSize.h"
#include "MemoryDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace
{
// Ends the program when the name or the type does not match, so the tests can use the result
// directly.
template <typename T> T* Child(QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(name);
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// The starting values differ from what the dialog should return: no row expects an equation or a
// depth of -1, so a value that GetValues left unset shows up. Coriolis starts true for the same
// reason, which catches the rows that expect false.
struct EquationValues
{
    int equation = -1;
    float depth = -1.0f;
    bool coriolis = true;
};

EquationValues ValuesOf(const CalculationDialog& dialog)
{
    EquationValues values;
    dialog.GetValues(values.equation, values.depth, values.coriolis);
    return values;
}
} // namespace

class RuvoSmallDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    // The dialog opens with equation 2 chosen. That row has no depth field, so the depth comes
    // back as 0 although both disabled fields hold 50.
    void EquationDialogOpensOnNonLinearSpherical()
    {
        CalculationDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Choose Equation Type"));
        QVERIFY(Child<QRadioButton>(dialog, "nlSphericalBox")->isChecked());
        QVERIFY(Child<QCheckBox>(dialog, "nlSphericalCoriolis")->isEnabled());
        QVERIFY(!Child<QCheckBox>(dialog, "nlSphericalCoriolis")->isChecked());
        QVERIFY(!Child<QCheckBox>(dialog, "lSphericalCoriolis")->isEnabled());
        for (const char* depth : {"lCartesianDepth", "lSphericalDepth"})
        {
            QCOMPARE(Child<QLineEdit>(dialog, depth)->text(), QString("50"));
            QVERIFY(!Child<QLineEdit>(dialog, depth)->isEnabled());
        }

        dialog.show();
        QTest::mouseClick(Child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The values are read after the dialog has closed, so its widgets must keep their state
        // once it is accepted.
        const EquationValues values = ValuesOf(dialog);
        QCOMPARE(values.equation, 2);
        QCOMPARE(values.depth, 0.0f);
        QCOMPARE(values.coriolis, false);
    }

    // Each row names a radio button, then a depth field and a Coriolis box to change; an empty
    // name means that field is left alone.
    void EquationDialogReadsOnlyTheChosenRow_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("depthField");
        QTest::addColumn<QString>("depthText");
        QTest::addColumn<QString>("coriolisBox");
        QTest::addColumn<int>("equation");
        QTest::addColumn<float>("depth");
        QTest::addColumn<bool>("coriolis");

        // The depth of 25 goes into a field of another row, so it must not reach the result.
        QTest::newRow("non-linear cartesian ignores every field") << "nlCartesianBox"
                                                                  << "lCartesianDepth"
                                                                  << "25"
                                                                  << "" << 0 << 0.0f << false;
        QTest::newRow("linear cartesian, depth 25") << "lCartesianBox"
                                                    << "lCartesianDepth"
                                                    << "25"
                                                    << "" << 1 << 25.0f << false;
        QTest::newRow("linear cartesian, depth not a number") << "lCartesianBox"
                                                              << "lCartesianDepth"
                                                              << "deep"
                                                              << "" << 1 << 0.0f << false;
        // Qt's text to number conversion accepts "nan" and "inf", so a check that the text
        // converts is not enough: these two must also end as a depth of 0.
        QTest::newRow("linear cartesian, depth nan") << "lCartesianBox"
                                                     << "lCartesianDepth"
                                                     << "nan"
                                                     << "" << 1 << 0.0f << false;
        QTest::newRow("linear cartesian, depth inf") << "lCartesianBox"
                                                     << "lCartesianDepth"
                                                     << "inf"
                                                     << "" << 1 << 0.0f << false;
        QTest::newRow("non-linear spherical with coriolis") << "nlSphericalBox"
                                                            << ""
                                                            << ""
                                                            << "nlSphericalCoriolis" << 2 << 0.0f << true;
        QTest::newRow("linear spherical, depth 10, coriolis") << "lSphericalBox"
                                                              << "lSphericalDepth"
                                                              << "10"
                                                              << "lSphericalCoriolis" << 3 << 10.0f << true;
        // 75 goes into the linear cartesian field, while the linear spherical row returns the 50
        // its own field opened with.
        QTest::newRow("linear spherical takes its own depth") << "lSphericalBox"
                                                              << "lCartesianDepth"
                                                              << "75"
                                                              << "" << 3 << 50.0f << false;
    }
    void EquationDialogReadsOnlyTheChosenRow()
    {
        QFETCH(QString, row);
        QFETCH(QString, depthField);
        QFETCH(QString, depthText);
        QFETCH(QString, coriolisBox);
        CalculationDialog dialog(nullptr);
        dialog.show();

        // The row is chosen first because it enables its fields: a click on a disabled check box
        // has no effect, so the Coriolis box of another row could not be ticked.
        Child<QRadioButton>(dialog, qPrintable(row))->click();
        if (!depthField.isEmpty())
            Child<QLineEdit>(dialog, qPrintable(depthField))->setText(depthText);
        if (!coriolisBox.isEmpty())
            Child<QCheckBox>(dialog, qPrintable(coriolisBox))->click();

        const EquationValues values = ValuesOf(dialog);
        QTEST(values.equation, "equation");
        QTEST(values.depth, "depth");
        QTEST(values.coriolis, "coriolis");
    }

    // Moves from one row to another and checks both sides of the change: the new row's fields
    // become enabled and those of the row left behind are disabled again.
    void EquationRowFieldsFollowTheChosenRow()
    {
        CalculationDialog dialog(nullptr);
        Child<QRadioButton>(dialog, "lSphericalBox")->click();
        QVERIFY(Child<QLineEdit>(dialog, "lSphericalDepth")->isEnabled());
        QVERIFY(Child<QCheckBox>(dialog, "lSphericalCoriolis")->isEnabled());
        QVERIFY(!Child<QCheckBox>(dialog, "nlSphericalCoriolis")->isEnabled());
        QVERIFY(!Child<QLineEdit>(dialog, "lCartesianDepth")->isEnabled());

        Child<QRadioButton>(dialog, "lCartesianBox")->click();
        QVERIFY(Child<QLineEdit>(dialog, "lCartesianDepth")->isEnabled());
        QVERIFY(!Child<QLineEdit>(dialog, "lSphericalDepth")->isEnabled());
        QVERIFY(!Child<QCheckBox>(dialog, "lSphericalCoriolis")->isEnabled());
        // The rows exclude each other, so choosing one must clear the one before.
        QVERIFY(!Child<QRadioButton>(dialog, "lSphericalBox")->isChecked());
    }

    // The picture label has equal minimum and maximum sizes, which holds it at 64 by 64 whatever
    // the layout does.
    void AboutShowsPictureTextAndClosesOnOk()
    {
        About about(nullptr);
        QCOMPARE(about.windowTitle(), QString("About Marevane"));
        QCOMPARE(about.size(), QSize(400, 300));
        QLabel* icon = Child<QLabel>(about, "ruvoIcon");
        // The tag selects the overload that returns the pixmap itself and not a pointer to it.
        QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(icon->minimumSize(), QSize(64, 64));
        QCOMPARE(icon->maximumSize(), QSize(64, 64));
        QCOMPARE(Child<QLabel>(about, "creditText")->text(), QString("TextLabel"));

        about.show();
        QPushButton* ok = Child<QPushButton>(about, "outButton");
        QCOMPARE(ok->text(), QString("OK"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    // With no parent the list is empty, yet it still has to follow the box: enabled while ticked,
    // disabled while not.
    void MemoryDialogListFollowsTheSameOptionsBox()
    {
        MemoryDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Memory Options"));
        QCheckBox* same = Child<QCheckBox>(dialog, "checkBox");
        QListWidget* list = Child<QListWidget>(dialog, "listWidget");
        QCOMPARE(list->count(), 0);
        // Ticking comes first and unticking second, so both directions are checked whatever state
        // the box opens in.
        same->setChecked(true);
        QVERIFY(list->isEnabled());
        same->setChecked(false);
        QVERIFY(!list->isEnabled());

        // The same dialog object is shown and accepted twice, since closing it does not destroy
        // it.
        for (int open = 0; open < 2; ++open)
        {
            dialog.show();
            QTest::mouseClick(Child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
    }

    // Equal minimum and maximum sizes leave no room to resize. The size is read before the call,
    // so the test also notices if the helper picks another one.
    void FixDialogSizePinsTheCurrentSize()
    {
        MemoryDialog dialog(nullptr);
        const QSize before = dialog.size();
        FixDialogSize(dialog);
        QCOMPARE(dialog.minimumSize(), before);
        QCOMPARE(dialog.maximumSize(), before);
    }
};

// The include after this macro is needed because the test class, with its Q_OBJECT, is declared in
// a source file and not in a header.
QTEST_MAIN(RuvoSmallDialogsTest)
#include "RuvoSmallDialogsTest.moc"
