// The main window's project: edits through the set-up dock, open, save and the
// questions asked before unsaved changes are lost.
#include "MarevaneTestSupport.h"
#include "RuvoHeader.h"
#include "RuvoScriptedDialogs.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QTreeWidget>

#include <memory>

using namespace MarevaneTest;

namespace
{
// The title a window should report for a project file, or for none when the name is empty:
// "demo.marev" gives RUVO_TITLE, " - demo.marev", "[*]", then RUVO_CREDITS. windowTitle() returns
// the [*] placeholder itself, whether or not the window is modified, so the text compares equal in
// both states and the mark is checked apart.
QString Title(const std::string& fileName)
{
    QString title = QString::fromStdString(RUVO_TITLE);
    if (!fileName.empty())
        title += QStringLiteral(" - ") + QString::fromStdString(fileName);
    return title + QStringLiteral("[*]") + QString::fromStdString(RUVO_CREDITS);
}

// Values copied out of a window, so that its state before an operation can still be compared after
// it. The modified mark has its own field because the title text does not change with it.
struct Snapshot
{
    std::size_t domains;
    std::size_t faults;
    float dt;
    QString title;
    bool modified;
    std::string path;
};

Snapshot SnapshotOf(Marevane& w)
{
    return {w.GetDomains()->size(), w.GetFaults()->size(), w.GetSettings().dt,
            w.windowTitle(),        w.isWindowModified(),  w.GetProjectPath()};
}
} // namespace

class MarevaneProjectTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. Every run gets a fresh copy of the demo,
    // so tests may delete or overwrite its files; replacing the owner removes the previous folder.
    void init()
    {
        folderOwner = std::make_unique<QTemporaryDir>();
        QVERIFY(folder().isValid());
        demo = CopyDemo(folder());
    }

    void ANewWindowIsUntitledAndAnyEditMarksIt()
    {
        Marevane window;
        QCOMPARE(window.windowTitle(), Title(""));
        QVERIFY(!window.isWindowModified());
        QVERIFY(window.GetDomains()->empty());

        // The typed text has to reach the settings as a number and set the modified mark, without
        // any save or button.
        TypeInto(window, "end", "25");
        QCOMPARE(window.GetSettings().end, 25.0f);
        QVERIFY(window.isWindowModified());
    }

    void TheSetupDockAddsAndRemovesDomainsAndSources()
    {
        RuvoScriptedDialogs dialogs;
        // Declared before the window and so destroyed after it: the scripted dialogs stay in place
        // for the window's whole life. The other tests with dialogs keep the same order.
        RuvoScopedDialogProvider scope(dialogs);
        Marevane window;
        const QString outer = folder().filePath("outer/bathymetry.grd");
        // Answers in the order the dialogs ask: addBathy takes the bathymetry and then its gauges,
        // addFault takes the uplift. Swapping entries would put a file in the wrong role.
        dialogs.openFiles = {outer, folder().filePath("outer/gauges.txt"), folder().filePath("uplift.grd")};
        dialogs.execs.push_back([](QDialog&) { return int(QDialog::Accepted); });

        QTest::mousePress(Child<QPushButton>(window, "addBathy"), Qt::LeftButton);
        QCOMPARE(window.GetDomains()->size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(window.GetDomains()->front().GetBathyPath()), outer);
        QVERIFY(window.GetDomains()->front().hasGauge);
        QVERIFY(window.isWindowModified());
        // The dock's time-step bound follows the one domain.
        QCOMPARE(Child<QLabel>(window, "maxDepthValue")->text(),
                 QString::number(window.GetDomains()->front().GetGridProps().zMax, 'g', 6));

        QTest::mousePress(Child<QPushButton>(window, "addFault"), Qt::LeftButton);
        QCOMPARE(window.GetFaults()->size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(window.GetFaults()->front().eta), folder().filePath("uplift.grd"));

        QTreeWidget* bathys = Child<QTreeWidget>(window, "bathys");
        // Removal acts on the selected row, so the item is made current first.
        bathys->setCurrentItem(bathys->topLevelItem(0));
        QTest::mousePress(Child<QPushButton>(window, "rmvBathy"), Qt::LeftButton);
        QVERIFY(window.GetDomains()->empty());
        // No domain left: no bound on the step.
        QCOMPARE(Child<QLabel>(window, "dtObtainValue")->text(), QString("3.40282e+38"));
    }

    void SavingAndReopeningGivesTheSameFile()
    {
        RuvoScriptedDialogs dialogs;
        RuvoScopedDialogProvider scope(dialogs);
        Marevane first;
        first.OpenProjectFile(demo);
        QCOMPARE(first.windowTitle(), Title("demo.marev"));
        QVERIFY(!first.isWindowModified());
        TypeInto(first, "end", "30");
        QVERIFY(first.isWindowModified());

        // No suffix typed: the project suffix is added.
        dialogs.saveFiles = {folder().filePath("copy")};
        // Saving under a new name also moves the window to that file: "copy" becomes copy.marev,
        // the title follows and the modified mark clears.
        QVERIFY(first.SaveAsProject());
        QCOMPARE(dialogs.captions.last(), QString("Save Project"));
        const QString copy = folder().filePath("copy.marev");
        QVERIFY(QFile::exists(copy));
        QCOMPARE(first.windowTitle(), Title("copy.marev"));
        QVERIFY(!first.isWindowModified());

        // A second window shares no state with the first, so what it holds came from the file
        // alone.
        Marevane second;
        second.OpenProjectFile(copy.toStdString());
        QCOMPARE(second.GetSettings().end, 30.0f);
        QCOMPARE(second.GetDomains()->size(), std::size_t(2));
        QCOMPARE(second.GetFaults()->size(), std::size_t(1));
        QVERIFY(!second.isWindowModified());
        dialogs.saveFiles = {folder().filePath("again.marev")};
        // Save As writes even though nothing was modified, unlike a plain save. Both files lie in
        // the same folder, so their bytes can be compared directly, and any value lost or
        // reformatted in reading or writing shows up as a difference.
        QVERIFY(second.SaveAsProject());
        QCOMPARE(ReadBytes(folder().filePath("again.marev")), ReadBytes(copy));
    }

    void SavingWithoutChangesWritesNothing()
    {
        Marevane window;
        window.OpenProjectFile(demo);
        // With the file gone, any write would bring it back. The save must still report success,
        // since there was nothing to store.
        QVERIFY(QFile::remove(QString::fromStdString(demo)));
        QVERIFY(window.SaveProject());
        QVERIFY(!QFile::exists(QString::fromStdString(demo)));
    }

    void AFailedOpenLeavesTheOpenProjectAsItWas_data()
    {
        // Each row is a file name and its content; empty content means the file is never created.
        // The rows fail at different stages: opening the file, parsing a cut-off array, and
        // reading a string where a number belongs.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << "missing.marev" << QByteArray();
        QTest::newRow("not JSON") << "broken.marev" << QByteArray("{ \"domains\": [");
        QTest::newRow("wrong type") << "typed.marev" << QByteArray("{ \"dt\": \"fast\" }");
    }
    void AFailedOpenLeavesTheOpenProjectAsItWas()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = folder().filePath(name);
        if (!bytes.isEmpty())
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        RuvoScriptedDialogs dialogs;
        RuvoScopedDialogProvider scope(dialogs);
        Marevane window;
        window.OpenProjectFile(demo);
        // The edit makes the window modified, so the open asks about saving first. Discard allows
        // the open to go on, but when the open then fails, the edit and its mark must both still
        // be there.
        TypeInto(window, "dt", "2");
        const Snapshot before = SnapshotOf(window);

        dialogs.messageAnswers = {QMessageBox::Discard};
        dialogs.openFiles = {path};
        window.OpenProject();

        QCOMPARE(dialogs.messages.size(), std::size_t(2)); // the save question, then the error
        QCOMPARE(dialogs.messages.back().title, QString("Init Error"));
        QVERIFY2(dialogs.messages.back().text.contains(path), qPrintable(dialogs.messages.back().text));
        const Snapshot after = SnapshotOf(window);
        QCOMPARE(after.domains, before.domains);
        QCOMPARE(after.faults, before.faults);
        QCOMPARE(after.dt, before.dt);
        QCOMPARE(after.title, before.title);
        QCOMPARE(after.modified, before.modified);
        QCOMPARE(after.path, before.path);
        // The dock's list has to match the kept domains too, not only the project data behind it.
        QCOMPARE(Child<QTreeWidget>(window, "bathys")->topLevelItemCount(), 2);
    }

    // The project opens with the domain kept, and the user is told which
    // grid cannot be read, not only the console.
    void AnUnreadableBathymetryOpensWithAWarningNamingIt()
    {
        const QString missing = folder().filePath("coast/bathymetry.grd");
        // Only the second domain's grid is removed, so the warning must name that one and not the
        // outer grid.
        QVERIFY(QFile::remove(missing));
        RuvoScriptedDialogs dialogs;
        RuvoScopedDialogProvider scope(dialogs);
        Marevane window;
        window.OpenProjectFile(demo);

        QCOMPARE(window.GetProjectPath(), demo);
        QCOMPARE(window.GetDomains()->size(), std::size_t(2));
        QVERIFY(!window.isWindowModified());
        QCOMPARE(dialogs.messages.size(), std::size_t(1));
        const RuvoScriptedDialogs::Message& box = dialogs.messages.front();
        QCOMPARE(box.title, QString("Init Warning"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        // The message counts domains from 1, so the second entry of the project is "Domain 2".
        QVERIFY2(box.text.contains("Domain 2: " + missing), qPrintable(box.text));
        QVERIFY2(!box.text.contains("outer"), qPrintable(box.text));

        // A project whose grids all read opens without a word.
        QFile::copy(QString(RUVO_DEMO_DIR) + "/coast/bathymetry.grd", missing);
        // The window is unmodified, so reopening asks nothing, and the count stays at the one
        // earlier warning.
        window.OpenProjectFile(demo);
        QCOMPARE(dialogs.messages.size(), std::size_t(1));
    }

    void CancellingTheSaveQuestionAbandonsTheOpen()
    {
        RuvoScriptedDialogs dialogs;
        RuvoScopedDialogProvider scope(dialogs);
        Marevane window;
        TypeInto(window, "dt", "2");
        dialogs.messageAnswers = {QMessageBox::Cancel};
        window.OpenProject();
        QCOMPARE(dialogs.messages.size(), std::size_t(1));
        QCOMPARE(dialogs.messages.front().text, QString("Do you want to save project?"));
        // Cancel has to stop the open before a file is even chosen.
        QVERIFY(dialogs.captions.isEmpty()); // no file dialog
        QVERIFY(window.isWindowModified());
    }

    void ExitAsksAboutUnsavedChangesAsClosingDoes()
    {
        RuvoScriptedDialogs dialogs;
        RuvoScopedDialogProvider scope(dialogs);
        Marevane window;
        window.show();
        TypeInto(window, "dt", "2");

        // Save chosen, then the save dialog cancelled: the window stays.
        dialogs.messageAnswers = {QMessageBox::Save};
        // No save file is scripted here, so the save dialog comes back without a name. The exit
        // must then be given up, or the edit would be lost although the user asked to keep it.
        Child<QAction>(window, "actionExit")->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(dialogs.captions.last(), QString("Save Project"));

        // The window is still modified after the abandoned exit, so the question comes again and
        // needs its own answer.
        dialogs.messageAnswers = {QMessageBox::Discard};
        Child<QAction>(window, "actionExit")->trigger();
        QVERIFY(!window.isVisible());
    }

    void TheViewActionsFollowTheirDocks()
    {
        Marevane window;
        // A dock counts as visible only while its window is shown, so without this the check after
        // setChecked would fail.
        window.show();
        QAction* action = Child<QAction>(window, "actionKestrala");
        QDockWidget* dock = Child<QDockWidget>(window, "Kestrala");
        QVERIFY(!dock->isVisible());
        action->setChecked(true);
        QVERIFY(dock->isVisible());
        // The link works both ways: closing the dock by itself has to uncheck the action, or the
        // menu would show a dock that is gone.
        dock->close();
        QVERIFY(!action->isChecked());
    }

private:
    // Refers to the current test's folder; init() replaces it, so the reference must not be kept
    // between tests.
    QTemporaryDir& folder() { return *folderOwner; }
    std::unique_ptr<QTemporaryDir> folderOwner;
    std::string demo;
};

// Creates the QApplication that the widgets need before any test runs.
QTEST_MAIN(MarevaneProjectTest)
#include "MarevaneProjectTest.moc"
