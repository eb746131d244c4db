/*
 * Drives the dock's domain and source tables, and the file pickers of its run settings, through
 * real widgets, then checks the cell texts, the colours and the signals sent. A test queues the
 * answers to the coming dialogs, presses a button or double-clicks a cell, and reads the result
 * back from the widgets. Queued answers are listed in the order the dialogs open, so a changed
 * dialog order in the dock shifts them all. Where a project is loaded just to be edited, the
 * signal log is attached after the load, so that it holds the edit alone.
 */
#include "Kestrala.h"
#include "KestralaTestProject.h"
#include "RuvoHeader.h"
#include "RuvoScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace
{
// Looks a widget up by object name at any depth below the parent; T is itself a pointer type, such
// as QLabel*. A widget of that name but another class counts as not found. The result is never
// null, so callers dereference it unchecked.
template <typename T> T Child(const QObject& parent, const char* name)
{
    T child = parent.findChild<T>(QString::fromLatin1(name));
    // QVERIFY returns without a value and so cannot stand in a function that returns a T; qFatal
    // ends the whole test program instead.
    if (child == nullptr)
        qFatal("no widget %s", name);
    return child;
}

QString EquationText(RuvoDomainEquationType equation)
{
    return QString::fromStdString(RuvoUtility::EquationToString(equation));
}

// Every table signal of the dock, in the order sent, as one line each.
class TableSignals : public QObject
{
public:
    // Passing this as the context object ends the connections when the log is destroyed. Dock and
    // log live in one thread, so the lambdas run inside the emit, and a line is there as soon as
    // the press or edit that caused it returns. Without slots of its own the class needs no
    // Q_OBJECT.
    explicit TableSignals(Kestrala& dock)
    {
        connect(&dock, &Kestrala::DomainAdded, this,
                [this](const RuvoDomain& d)
                { Log("DomainAdded", QString::fromStdString(d.GetBathyPath())); });
        connect(&dock, &Kestrala::DomainBathyChanged, this,
                [this](int i, const QString& path) { Log("DomainBathyChanged", i, path); });
        connect(&dock, &Kestrala::DomainGaugeChanged, this,
                [this](int i, const QString& path) { Log("DomainGaugeChanged", i, path); });
        connect(&dock, &Kestrala::DomainEquationChanged, this,
                [this](int i, RuvoDomainEquationType e)
                { Log("DomainEquationChanged", i, EquationText(e)); });
        // QString::number keeps six significant digits: 75.25 is logged as it is, while 0.12345679
        // would appear as 0.123457. Depths in tests that compare log lines should fit in six
        // digits.
        connect(&dock, &Kestrala::DomainDepthChanged, this,
                [this](int i, float depth) { Log("DomainDepthChanged", i, QString::number(depth)); });
        connect(&dock, &Kestrala::DomainCoriolisChanged, this,
                [this](int i, bool on) { Log("DomainCoriolisChanged", i, on ? "true" : "false"); });
        connect(&dock, &Kestrala::DomainRemoved, this, [this](int i) { Log("DomainRemoved", i); });
        connect(&dock, &Kestrala::FaultAdded, this,
                [this](const RuvoFaultInput& f) { Log("FaultAdded", QString::fromStdString(f.eta)); });
        connect(&dock, &Kestrala::FaultEtaChanged, this,
                [this](int i, const QString& path) { Log("FaultEtaChanged", i, path); });
        connect(&dock, &Kestrala::FaultFluxXChanged, this,
                [this](int i, const QString& path) { Log("FaultFluxXChanged", i, path); });
        connect(&dock, &Kestrala::FaultFluxYChanged, this,
                [this](int i, const QString& path) { Log("FaultFluxYChanged", i, path); });
        connect(&dock, &Kestrala::FaultTimeChanged, this,
                [this](int i, float time) { Log("FaultTimeChanged", i, QString::number(time)); });
        connect(&dock, &Kestrala::FaultRemoved, this, [this](int i) { Log("FaultRemoved", i); });
    }

    // Grows for as long as the log lives and is not cleared between steps, so an expected list
    // covers everything since the log was attached.
    QStringList lines;

private:
    // Both arguments are put in by a single call, so a percent sign in a path is not taken for a
    // place marker.
    void Log(const char* name, const QString& value) { lines << QStringLiteral("%1 %2").arg(name, value); }
    void Log(const char* name, int index) { lines << QStringLiteral("%1(%2)").arg(name).arg(index); }
    void Log(const char* name, int index, const QString& value)
    {
        // The value goes in last for the same reason: no later arg() call can replace a marker
        // inside a path. A depth of 50 for row 1 gives "DomainDepthChanged(1) 50".
        lines << QStringLiteral("%1(%2) %3").arg(name).arg(index).arg(value);
    }
};

// Answers the equation dialog by choosing a row and, where it has them,
// typing a depth and ticking Coriolis; then confirms or closes it.
std::function<int(QDialog&)> ChooseEquation(const char* row, const char* depth = nullptr,
                                            const char* coriolis = nullptr, int result = QDialog::Accepted)
{
    // The lambda runs later, when the dialog opens, and captures the bare char pointers, not the
    // text. The names passed in must still exist by then, which string literals do.
    return [=](QDialog& dialog)
    {
        Child<QRadioButton*>(dialog, row)->setChecked(true);
        if (depth != nullptr)
        {
            // Wrapping the literal in a QByteArray compares the characters; two plain char
            // pointers would compare addresses. Any row other than lCartesianBox leads to the
            // spherical field, so a depth belongs only with the two linear rows.
            auto* field = Child<QLineEdit*>(dialog, row == QByteArray("lCartesianBox") ? "lCartesianDepth"
                                                                                       : "lSphericalDepth");
            field->setText(QString::fromLatin1(depth));
        }
        // Here coriolis is the object name of the box to tick. A null name leaves the box as the
        // dialog set it up, rather than unticking it.
        if (coriolis != nullptr)
            Child<QCheckBox*>(dialog, coriolis)->setChecked(true);
        // Stands in for the return value of exec(). The choices above are made whatever the result
        // is, so a test can close the dialog as rejected and still have filled it in.
        return result;
    };
}

// Sends both halves of a click, so a slot tied to pressed, released or clicked has run by the time
// this returns. A disabled push button ignores mouse events; a control that depends on a tick must
// have it set beforehand.
void Press(const Kestrala& dock, const char* button)
{
    QTest::mousePress(Child<QPushButton*>(dock, button), Qt::LeftButton);
    QTest::mouseRelease(Child<QPushButton*>(dock, button), Qt::LeftButton);
}

// Texts of one column from top to bottom. Comparing whole lists checks the row count and the order
// together with the texts; an empty table gives an empty list.
QStringList Column(const QTreeWidget& table, int column)
{
    QStringList texts;
    for (int row = 0; row < table.topLevelItemCount(); ++row)
        texts << table.topLevelItem(row)->text(column);
    return texts;
}

// Emits the signal itself instead of sending mouse events, so cell positions and scrolling play no
// part and the current row stays as it was. The row must exist, since topLevelItem gives null for
// one that does not.
void DoubleClick(QTreeWidget& table, int row, int column)
{
    emit table.itemDoubleClicked(table.topLevelItem(row), column);
}

// The editor that a double-click opened, if any.
QWidget* OpenEditor(const QTreeWidget& table)
{
    // Item views make their editors direct children of the viewport. A closed editor can linger
    // there, hidden, until it is deleted, hence the test for visibility. The first match is
    // returned, which presumes at most one open editor.
    for (QWidget* child : table.viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

// The view commits an editor's value at the next pass of the event loop.
void Commit(QWidget& editor)
{
    QTest::keyClick(&editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // processEvents does not carry out deferred deletions, so they are sent by hand here. The
    // editor is then gone for the next OpenEditor, and the caller's reference to it must not be
    // used after this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A cell whose foreground was never set also reads as black, because that is the colour of a
// default brush. Black therefore means "not greyed", not that the dock painted it so.
QColor TextColor(const QTreeWidget& table, int row, int column)
{
    return table.topLevelItem(row)->foreground(column).color();
}

// A visible dock with empty tables, whose dialogs are answered from a script. Tests that need rows
// call InitGUI again on the same dock, which replaces what it shows.
struct DockWithDialogs
{
    DockWithDialogs()
    {
        dock.InitGUI(RuvoUtility::MakeDefaultOptions(), {}, {});
        // A child widget counts as visible only while its window is shown, and OpenEditor relies
        // on that; with a hidden dock it would find no editor.
        dock.show();
    }
    QTreeWidget& Bathys() { return *Child<QTreeWidget*>(dock, "bathys"); }
    QTreeWidget& Faults() { return *Child<QTreeWidget*>(dock, "faults"); }

    // The order of these three members matters. The provider takes a reference to dialogs, so
    // dialogs must be built first; the dock comes last and is destroyed first, while the provider
    // and its script still exist.
    RuvoScriptedDialogs dialogs;
    RuvoScopedDialogProvider provider{dialogs};
    Kestrala dock;
};
} // namespace

// QTest runs each private slot as a test of its own, and a slot ending in _data supplies the rows
// for the slot of the same name. Projects and docks are local to a test, so no state carries over
// and the tests can run in any order.
class KestralaTablesTest : public QObject
{
    Q_OBJECT

private slots:
    // Adding asks for the grid, the gauge file and the equation; the window
    // hears of the domain, then of its equation, for the same new row.
    void AddingDomainsAsksAndLabelsThem()
    {
        KestralaTestProject project;
        DockWithDialogs d;
        TableSignals log(d.dock);
        // Two answers per press: the grid, then the gauge file. An empty string stands for a
        // cancelled dialog, so the second and third domains get no gauge file yet are still added.
        d.dialogs.openFiles = {project.outer, project.gauges, project.middle,
                               QString(),     project.inner,  QString()};
        // One answer per press. The third sets neither depth nor Coriolis, and its row is expected
        // to show 0 and false.
        d.dialogs.execs = {ChooseEquation("lSphericalBox", "10", "lSphericalCoriolis"),
                           ChooseEquation("lCartesianBox", "25"), ChooseEquation("nlCartesianBox")};

        for (int i = 0; i < 3; ++i)
            Press(d.dock, "addBathy");

        QCOMPARE(d.dialogs.captions,
                 QStringList({"Open Domain Bathymetry", "Open Doomain Gauge", "Open Domain Bathymetry",
                              "Open Doomain Gauge", "Open Domain Bathymetry", "Open Doomain Gauge"}));
        QTreeWidget& bathys = d.Bathys();
        // Labels follow the position in the table and start at B for row 0, so the third row is D.
        QCOMPARE(Column(bathys, 0), QStringList({"B", "C", "D"}));
        QCOMPARE(Column(bathys, 1), QStringList({"outer.grd", "middle.grd", "inner.grd"}));
        QCOMPARE(Column(bathys, 2), QStringList({"gauges.dat", "", ""}));
        QCOMPARE(Column(bathys, 3), QStringList({"(4, 3)", "(4, 4)", "(3, 3)"}));
        QCOMPARE(Column(bathys, 4), QStringList({"L_Spherical", "L_Cartesian", "NL_Cartesian"}));
        QCOMPARE(Column(bathys, 5), QStringList({"10", "25", "0"}));
        QCOMPARE(Column(bathys, 6), QStringList({"true", "false", "false"}));
        QCOMPARE(bathys.topLevelItem(0)->toolTip(1), project.outer);
        QCOMPARE(bathys.topLevelItem(0)->toolTip(2), project.gauges);
        // The index in each equation signal is that of the row just added. A receiver must already
        // have appended the domain when this signal arrives, which is why the order of the lines
        // is checked too.
        QCOMPARE(log.lines,
                 QStringList({"DomainAdded " + project.outer, "DomainEquationChanged(0) L_Spherical",
                              "DomainAdded " + project.middle, "DomainEquationChanged(1) L_Cartesian",
                              "DomainAdded " + project.inner, "DomainEquationChanged(2) NL_Cartesian"}));
    }

    // No header of either table is cut off, whatever the system font.
    void EveryHeaderFitsItsColumn()
    {
        DockWithDialogs d;
        for (QTreeWidget* table : {&d.Bathys(), &d.Faults()})
            for (int column = 0; column < table->columnCount(); ++column)
            {
                const QString header = table->headerItem()->text(column);
                // The size hint is the width the header text needs in the font in use, so the
                // check holds no pixel numbers. On failure the message names the header that is
                // too narrow.
                QVERIFY2(table->columnWidth(column) >= table->header()->sectionSizeHint(column),
                         qPrintable(header));
            }
    }

    void AddedDomainRecordCarriesTheAnswers()
    {
        KestralaTestProject project;
        DockWithDialogs d;
        // A spy is used because the signal log keeps just the path of an added domain, while this
        // test reads the whole record. The spy stores arguments as QVariant, so RuvoDomain has to
        // be known to Qt's meta-type system.
        QSignalSpy added(&d.dock, &Kestrala::DomainAdded);
        // The gauge dialog is cancelled and the equation dialog closed without
        // its button: the domain still comes, with what the dialog held.
        d.dialogs.openFiles = {project.middle, QString()};
        d.dialogs.execs = {ChooseEquation("lCartesianBox", "33", nullptr, QDialog::Rejected)};

        Press(d.dock, "addBathy");

        QCOMPARE(added.count(), 1);
        const auto domain = added.at(0).at(0).value<RuvoDomain>();
        QCOMPARE(domain.GetEquation(), RuvoDomainEquationType::L_Cartesian);
        QCOMPARE(domain.GetDepthThreshold(), 33.0f);
        QVERIFY(!domain.GetCoriolis());
        QVERIFY(!domain.hasGauge);
        QVERIFY(domain.GetGaugePath().empty());
        // The count comes from the header of the middle grid, whose cell in the table reads "(4,
        // 4)", so the record must carry the grid's properties and not just its path.
        QCOMPARE(domain.GetGridProps().nx, 4u);
        QVERIFY(domain.GetSuggestedDt() > 0.0);
    }

    void CancelledGridAddsNothing()
    {
        DockWithDialogs d;
        TableSignals log(d.dock);
        d.dialogs.openFiles = {QString()};

        Press(d.dock, "addBathy");

        QCOMPARE(d.Bathys().topLevelItemCount(), 0);
        // A single caption proves that the gauge dialog did not open after the grid was refused.
        QCOMPARE(d.dialogs.captions, QStringList({"Open Domain Bathymetry"}));
        QVERIFY(log.lines.isEmpty());
    }

    // A header that cannot be read still gives a row, with the counts the
    // record holds.
    void UnreadableGridStillGivesARow()
    {
        KestralaTestProject project;
        DockWithDialogs d;
        QSignalSpy added(&d.dock, &Kestrala::DomainAdded);
        d.dialogs.openFiles = {project.Path("missing.grd"), QString()};

        Press(d.dock, "addBathy");

        QCOMPARE(added.count(), 1);
        // Both counts are zero for a grid that could not be read. Code that divides by nx or ny
        // has to allow for such a domain.
        QCOMPARE(Column(d.Bathys(), 3), QStringList({"(0, 0)"}));
    }

    void RemovingADomainRelabelsTheRest()
    {
        KestralaTestProject project;
        DockWithDialogs d;
        d.dock.InitGUI(RuvoUtility::MakeDefaultOptions(), {}, project.Domains());
        // Attached before the first press, so a removal signal sent without a current row would
        // show up as an extra line in the final comparison.
        TableSignals log(d.dock);

        Press(d.dock, "rmvBathy"); // no current row yet
        QCOMPARE(d.Bathys().topLevelItemCount(), 3);

        // The button acts on the current row, which InitGUI leaves unset.
        d.Bathys().setCurrentItem(d.Bathys().topLevelItem(0));
        Press(d.dock, "rmvBathy");

        // Rows C and D move up and become B and C: middle.grd, formerly C, is now B. The
        // relabelling sends no signal of its own, as the log holds the removal alone.
        QCOMPARE(Column(d.Bathys(), 0), QStringList({"B", "C"}));
        QCOMPARE(Column(d.Bathys(), 1), QStringList({"middle.grd", "inner.grd"}));
        QCOMPARE(log.lines, QStringList({"DomainRemoved(0)"}));
    }

    // Depth matters only to the linear equations and Coriolis only to the
    // spherical ones: their cells are grey otherwise and open no editor.
    void InactiveCellsAreGreyAndOpenNothing_data()
    {
        // Rows 0, 1 and 2 of the test project are L_Spherical, NL_Spherical and NL_Cartesian. Row
        // 1 thus has an active Coriolis cell beside an inactive depth, and row 2 has neither
        // active. Columns 1 and 2 are left out because they open file dialogs, not editors.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("opens");
        QTest::newRow("L_Spherical depth") << 0 << 5 << true;
        QTest::newRow("L_Spherical coriolis") << 0 << 6 << true;
        QTest::newRow("NL_Spherical depth") << 1 << 5 << false;
        QTest::newRow("NL_Spherical coriolis") << 1 << 6 << true;
        QTest::newRow("NL_Cartesian depth") << 2 << 5 << false;
        QTest::newRow("NL_Cartesian coriolis") << 2 << 6 << false;
        QTest::newRow("equation") << 2 << 4 << true;
        QTest::newRow("label") << 0 << 0 << false;
        QTest::newRow("dimension") << 0 << 3 << false;
    }
    void InactiveCellsAreGreyAndOpenNothing()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, opens);
        KestralaTestProject project;
        DockWithDialogs d;
        d.dock.InitGUI(RuvoUtility::MakeDefaultOptions(), {}, project.Domains());

        // Only depth and Coriolis change colour with the equation. For these two columns the flag
        // "opens" also gives the expected colour; the label and dimension cells open nothing, yet
        // their colour is not checked.
        if (column >= 5)
            QCOMPARE(TextColor(d.Bathys(), row, column), opens ? QColor(Qt::black) : QColor(Qt::lightGray));
        DoubleClick(d.Bathys(), row, column);

        QCOMPARE(OpenEditor(d.Bathys()) != nullptr, opens);
        QVERIFY(d.dialogs.captions.isEmpty());
    }

    // Choosing a linear Cartesian equation for a non-linear spherical row:
    // the depth cell turns active and Coriolis inactive, each repaint sending
    // its unchanged value before the equation itself.
    void ChoosingAnEquationRepaintsTheRow()
    {
        KestralaTestProject project;
        DockWithDialogs d;
        d.dock.InitGUI(RuvoUtility::MakeDefaultOptions(), {}, project.Domains());
        TableSignals log(d.dock);

        DoubleClick(d.Bathys(), 1, 4);
        auto* editor = qobject_cast<QComboBox*>(OpenEditor(d.Bathys()));
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->currentText(), QString("NL_Spherical"));
        // Fixes which equation comes first in the list. The choice below goes by text instead of
        // index, so it does not depend on the order of the others.
        QCOMPARE(editor->itemText(0), QString("L_Cartesian"));
        editor->setCurrentText("L_Cartesian");
        Commit(*editor);

        // The depth of 50 and the false are what the row held before. A receiver gets them while
        // it still has the old equation on record, so it must not take them for a change by the
        // user.
        QCOMPARE(log.lines, QStringList({"DomainDepthChanged(1) 50", "DomainCoriolisChanged(1) false",
                                         "DomainEquationChanged(1) L_Cartesian"}));
        QCOMPARE(TextColor(d.Bathys(), 1, 5), QColor(Qt::black));
        QCOMPARE(TextColor(d.Bathys(), 1, 6), QColor(Qt::lightGray));
        QCOMPARE(d.Bathys().topLevelItem(1)->text(6), QString("false"));
    }

    void EditingDepthAndCoriolisSendsThem()
    {
        KestralaTestProject project;
        DockWithDialogs d;
        d.dock.InitGUI(RuvoUtility::MakeDefaultOptions(), {}, project.Domains());
        TableSignals log(d.dock);

        // Row 0 is the linear spherical domain, the one row where both depth and Coriolis can be
        // edited.
        DoubleClick(d.Bathys(), 0, 5);
        auto* depth = qobject_cast<QLineEdit*>(OpenEditor(d.Bathys()));
        QVERIFY(depth != nullptr);
        QCOMPARE(depth->text(), QString("120.5"));
        depth->setText("75.25");
        Commit(*depth);

        DoubleClick(d.Bathys(), 0, 6);
        auto* coriolis = qobject_cast<QCheckBox*>(OpenEditor(d.Bathys()));
        QVERIFY(coriolis != nullptr);
        QVERIFY(coriolis->isChecked());
        coriolis->setChecked(false);
        Commit(*coriolis);

        // Exactly one line per edit: opening an editor and filling it with the present value must
        // send nothing.
        QCOMPARE(log.lines, QStringList({"DomainDepthChanged(0) 75.25", "DomainCoriolisChanged(0) false"}));
        QCOMPARE(d.Bathys().topLevelItem(0)->text(6), QString("false"));
    }

    // An emptied or unfinished number is not committed: the cell and the
    // project keep the last value.
    void UnfinishedNumberKeepsTheCell_data()
    {
        // The texts "-" and "1e" are beginnings of valid numbers, such as -5 and 1e3, which a
        // person passes through while typing. They differ from plain nonsense in that an input
        // check has to let them be typed but not committed.
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty depth") << "bathys" << 5 << "";
        QTest::newRow("lone minus depth") << "bathys" << 5 << "-";
        QTest::newRow("empty time") << "faults" << 4 << "";
        QTest::newRow("open exponent time") << "faults" << 4 << "1e";
    }
    void UnfinishedNumberKeepsTheCell()
    {
        QFETCH(QString, table);
        QFETCH(int, column);
        QFETCH(QString, typed);
        KestralaTestProject project;
        DockWithDialogs d;
        d.dock.InitGUI(RuvoUtility::MakeDefaultOptions(), project.Faults(), project.Domains());
        TableSignals log(d.dock);
        QTreeWidget& tree = *Child<QTreeWidget*>(d.dock, qPrintable(table));
        const QString before = tree.topLevelItem(0)->text(column);

        DoubleClick(tree, 0, column);
        auto* editor = qobject_cast<QLineEdit*>(OpenEditor(tree));
        QVERIFY(editor != nullptr);
        // setText is not held back by a validator, so the unfinished text is sure to be in the
        // field when Return is pressed.
        editor->setText(typed);
        Commit(*editor);

        QCOMPARE(tree.topLevelItem(0)->text(column), before);
        QVERIFY(log.lines.isEmpty());
    }

    // A new grid for a domain: the cell shows its name, and the last word the
    // window hears is the full path.
    void ReplacingADomainsFiles_data()
    {
        // The signal column ends in a space, so that adding the chosen path gives a complete log
        // line.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("signal");
        QTest::newRow("bathymetry") << 1 << "Open Bathy File"
                                    << "DomainBathyChanged(0) ";
        QTest::newRow("gauge") << 2 << "Open Gauge File"
                               << "DomainGaugeChanged(0) ";
    }
    void ReplacingADomainsFiles()
    {
        QFETCH(int, column);
        QFETCH(QString, caption);
        QFETCH(QString, signal);
        KestralaTestProject project;
        DockWithDialogs d;
        d.dock.InitGUI(RuvoUtility::MakeDefaultOptions(), {}, project.Domains());
        TableSignals log(d.dock);
        const QString chosen = project.Path("chosen.grd");
        // The first double-click takes the empty answer and must leave no trace; the second takes
        // the path.
        d.dialogs.openFiles = {QString(), chosen};

        DoubleClick(d.Bathys(), 0, column); // cancelled
        QVERIFY(log.lines.isEmpty());
        DoubleClick(d.Bathys(), 0, column);

        QCOMPARE(d.dialogs.captions, QStringList({caption, caption}));
        // The cell shows the bare file name and the tooltip the full path, so two files of the
        // same name in different folders can still be told apart.
        QCOMPARE(d.Bathys().topLevelItem(0)->text(column), QString("chosen.grd"));
        QCOMPARE(d.Bathys().topLevelItem(0)->toolTip(column), chosen);
        QVERIFY(!log.lines.isEmpty());
        QCOMPARE(log.lines.last(), signal + chosen);
    }

    void AddingSourcesAndRemovingThem()
    {
        KestralaTestProject project;
        DockWithDialogs d;
        QSignalSpy added(&d.dock, &Kestrala::FaultAdded);
        // Four presses but three rows: the second dialog is cancelled. The labels still run from
        // Fault0 to Fault2 without a gap, and the same grid may be added twice.
        d.dialogs.openFiles = {project.sourceEta, QString(), project.sourceFlux, project.sourceEta};

        for (int i = 0; i < 4; ++i)
            Press(d.dock, "addFault");

        QCOMPARE(d.dialogs.captions,
                 QStringList({"Open Source Eta", "Open Source Eta", "Open Source Eta", "Open Source Eta"}));
        QTreeWidget& faults = d.Faults();
        QCOMPARE(Column(faults, 0), QStringList({"Fault0", "Fault1", "Fault2"}));
        QCOMPARE(Column(faults, 1), QStringList({"source_eta.grd", "source_flux.grd", "source_eta.grd"}));
        QCOMPARE(Column(faults, 2), QStringList({"", "", ""}));
        QCOMPARE(Column(faults, 3), QStringList({"", "", ""}));
        QCOMPARE(Column(faults, 4), QStringList({"0.0", "0.0", "0.0"}));
        QCOMPARE(added.count(), 3);
        const auto first = added.at(0).at(0).value<RuvoFaultInput>();
        QCOMPARE(QString::fromStdString(first.eta), project.sourceEta);
        QVERIFY(first.fluxX.empty() && first.fluxY.empty());
        QCOMPARE(first.time, 0.0f);

        // Attached only now, so the three additions above are not in the log and the removal
        // stands alone.
        TableSignals log(d.dock);
        faults.setCurrentItem(faults.topLevelItem(0));
        Press(d.dock, "rmvFault");
        // The former Fault1 and Fault2 move up and are renumbered, so a label names a position and
        // not a lasting source.
        QCOMPARE(Column(faults, 0), QStringList({"Fault0", "Fault1"}));
        QCOMPARE(Column(faults, 1), QStringList({"source_flux.grd", "source_eta.grd"}));
        QCOMPARE(log.lines, QStringList({"FaultRemoved(0)"}));
    }

    void EditingASource()
    {
        KestralaTestProject project;
        DockWithDialogs d;
        d.dock.InitGUI(RuvoUtility::MakeDefaultOptions(), project.Faults(), {});
        TableSignals log(d.dock);
        QTreeWidget& faults = d.Faults();
        const QString fluxY = project.Path("flux_y.grd");
        // Queued before the fixed cells are tried. If one of them opened a dialog, it would use up
        // this answer and leave its caption in the list checked below.
        d.dialogs.openFiles = {fluxY};

        // The label and the water-level grid are fixed once a source is added.
        DoubleClick(faults, 1, 0);
        DoubleClick(faults, 1, 1);
        QVERIFY(OpenEditor(faults) == nullptr);
        QVERIFY(d.dialogs.captions.isEmpty());

        DoubleClick(faults, 1, 3);
        QCOMPARE(d.dialogs.captions, QStringList({"Open Source Flux"}));
        QCOMPARE(faults.topLevelItem(1)->text(3), QString("flux_y.grd"));

        DoubleClick(faults, 1, 4);
        auto* time = qobject_cast<QLineEdit*>(OpenEditor(faults));
        QVERIFY(time != nullptr);
        QCOMPARE(time->text(), QString("90"));
        time->setText("1.5e3");
        Commit(*time);

        // Guards the index size() - 2 in the next line. Only the last two lines are compared, so
        // the dock may send others before them.
        QVERIFY(log.lines.size() >= 2);
        QCOMPARE(log.lines.at(log.lines.size() - 2), "FaultFluxYChanged(1) " + fluxY);
        // The typed "1.5e3" arrives as the float 1500, and the log prints it without an exponent.
        QCOMPARE(log.lines.last(), QString("FaultTimeChanged(1) 1500"));
    }

    // Showing a project rebuilds both tables whole and sends nothing; the
    // stored flux paths show whole, the times read back exactly.
    void ShowingAProjectRebuildsTheTables()
    {
        KestralaTestProject project;
        DockWithDialogs d;
        TableSignals log(d.dock);

        // Showing the project twice would leave six domains and four sources if InitGUI appended
        // rows instead of clearing the tables first. The log is attached beforehand, as the
        // silence of the load is itself under test.
        for (int pass = 0; pass < 2; ++pass)
            d.dock.InitGUI(RuvoUtility::MakeDefaultOptions(), project.Faults(), project.Domains());

        QVERIFY(log.lines.isEmpty());
        QCOMPARE(Column(d.Bathys(), 0), QStringList({"B", "C", "D"}));
        QCOMPARE(Column(d.Bathys(), 5), QStringList({"120.5", "50", "50"}));
        QCOMPARE(Column(d.Bathys(), 6), QStringList({"true", "false", "false"}));
        QCOMPARE(d.Bathys().topLevelItem(1)->toolTip(2), project.gauges);
        QTreeWidget& faults = d.Faults();
        QCOMPARE(Column(faults, 0), QStringList({"Fault0", "Fault1"}));
        // Loaded flux cells hold the stored path as it is, even a relative one, whereas a path
        // picked in the dialog is shown as its file name.
        QCOMPARE(Column(faults, 2), QStringList({project.sourceFlux, ""}));
        QCOMPARE(Column(faults, 3), QStringList({"relative/flux_y.grd", ""}));
        // Eight digits are needed here: with the usual six the cell would read 0.123457, which
        // gives a different float when read back.
        QCOMPARE(Column(faults, 4), QStringList({"0.12345679", "90"}));
        QCOMPARE(faults.topLevelItem(0)->toolTip(1), project.sourceEta);
        QVERIFY(faults.topLevelItem(0)->toolTip(2).isEmpty());
    }

    // "Obtain dt" shows the domain with the smallest suggested step.
    void ShowingAProjectPicksTheSmallestStep()
    {
        KestralaTestProject project;
        DockWithDialogs d;
        const std::vector<RuvoDomain> domains = project.Domains();
        // The expected domain is worked out from the records, so the test holds no step sizes of
        // its own. The strict comparison keeps the first of several equal steps, and starting from
        // index 0 needs at least one domain.
        std::size_t pick = 0;
        for (std::size_t i = 1; i < domains.size(); ++i)
            if (domains[i].GetSuggestedDt() < domains[pick].GetSuggestedDt())
                pick = i;

        d.dock.InitGUI(RuvoUtility::MakeDefaultOptions(), {}, domains);

        const RuvoDomain& picked = domains[pick];
        // The cast to float comes before the rounding to six digits. Printing the double directly
        // could, in rare cases, round the last digit the other way.
        QCOMPARE(Child<QLabel*>(d.dock, "dtObtainValue")->text(),
                 QString::number(static_cast<float>(picked.GetSuggestedDt()), 'g', 6));
        QCOMPARE(Child<QLabel*>(d.dock, "gridSize")->text(),
                 QString::number(static_cast<float>(picked.GetAverageCellSize()), 'g', 6));
        QCOMPARE(Child<QLabel*>(d.dock, "maxDepthValue")->text(),
                 QString::number(picked.GetGridProps().zMax, 'g', 6));
    }

    void PickersOfTheRunSettings_data()
    {
        QTest::addColumn<QString>("tick");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label");
        // The signal travels as the text made by the SIGNAL macro, so one test body can spy on
        // three different signals. A signature that does not match the dock's gives a spy that
        // records nothing, and the final count of 1 then fails.
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("friction") << "frictFileOn"
                                  << "frictFileBrowse"
                                  << "Open Friction"
                                  << "frictFileName"
                                  << QByteArray(SIGNAL(FrictionFileNameChanged(std::string)));
        QTest::newRow("time series") << "periodOnOff"
                                     << "periodicBrowse"
                                     << "Open Periodic Input"
                                     << "periodicFileName"
                                     << QByteArray(SIGNAL(PeriodicInputFileChanged(std::string)));
        QTest::newRow("sediment") << "sedimentBox"
                                  << "sedimentBrowse"
                                  << "Open Sediment File"
                                  << "sedimentFileName"
                                  << QByteArray(SIGNAL(SedimentFileChanged(std::string)));
    }
    void PickersOfTheRunSettings()
    {
        QFETCH(QString, tick);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, label);
        QFETCH(QByteArray, signal);
        KestralaTestProject project;
        DockWithDialogs d;
        QSignalSpy spy(&d.dock, signal.constData());
        const QString chosen = project.Path("picked.grd");
        d.dialogs.openFiles = {QString(), chosen};
        QObject* tickable = Child<QObject*>(d.dock, qPrintable(tick));
        // Set through the property name, so the control may be of any class that has "checked", be
        // it a box or a checkable group. A misspelt name would raise no error: setProperty would
        // just add a dynamic property and tick nothing.
        tickable->setProperty("checked", true);

        Press(d.dock, qPrintable(button)); // cancelled
        QCOMPARE(spy.count(), 0);
        Press(d.dock, qPrintable(button));

        QCOMPARE(d.dialogs.captions, QStringList({caption, caption}));
        auto* shown = Child<QLabel*>(d.dock, qPrintable(label));
        QCOMPARE(shown->text(), QString("picked.grd"));
        QCOMPARE(shown->toolTip(), chosen);
        // Counted after both presses, so it also shows that the accepted file is announced once
        // and not repeated.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(QString::fromStdString(spy.at(0).at(0).value<std::string>()), chosen);
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc output has
// to be included at the end; without it the meta-object code would be missing at link time.
QTEST_MAIN(KestralaTablesTest)
#include "KestralaTablesTest.moc"
