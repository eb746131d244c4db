/*
 * Checks the BathyInfo dock against a vector of domains that the test owns and edits. The dock is
 * given a pointer to that vector, so a test changes the vector first and then tells the dock
 * through a method such as BathyAdded or BathyRemoved. Results are read back from the dock's own
 * list and labels, found by object name. The expected texts therefore also fix the order of the
 * values and the number of digits.
 */
#include "BathyInfo.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

namespace
{
// Only name, latitudes and time step vary. The node counts (5, 3) and cell sizes (1000, 2000)
// differ between x and y, so that swapped axes would show.
RuvoDomain MakeDomain(const std::string& name, double latitudeFrom, double latitudeTo, double dt)
{
    RuvoDomain domain;
    domain.bathyFileName = name;
    domain.bathyPath = "/data/" + name;
    RuvoUtility::RuvoGridProps& grid = domain.GetGridProps();
    grid.nx = 5;
    grid.ny = 3;
    grid.yMin = latitudeFrom;
    grid.yMax = latitudeTo;
    grid.xMin = 140.0;
    grid.xMax = 145.5;
    grid.zMax = 120.5f;
    grid.zMin = -3000.0f;
    domain.dxMeters = 1000.0;
    domain.dyMeters = 2000.0;
    domain.suggestedDt = dt;
    return domain;
}

// The dock over a window's list of three domains.
struct DockUnderTest
{
    // Must be declared before the dock, which takes its address and lists its contents on
    // construction.
    std::vector<RuvoDomain> domains{MakeDomain("ocean.grd", 30.0, 40.0, 1.234567),
                                    MakeDomain("coast.grd", 35.123456789, 36.5, 0.5),
                                    MakeDomain("harbour.asc", 35.5, 35.75, 0.125)};
    BathyInfo dock{&domains, nullptr};

    QListWidget* List() { return dock.findChild<QListWidget*>("bathyList"); }
    // The name must match a label's object name, since findChild returns null otherwise.
    QString Value(const char* name) { return dock.findChild<QLabel*>(name)->text(); }
    QStringList Rows()
    {
        QStringList rows;
        for (int row = 0; row < List()->count(); ++row)
            rows << List()->item(row)->text();
        return rows;
    }
    // The placeholder texts differ from real zeros: "(0.0, 0.0)" means that nothing is chosen,
    // while a chosen grid with no length shows "(0, 0)". A failed QCOMPARE leaves only this
    // helper, but the test is still marked as failed.
    void ExpectNoDomain()
    {
        QCOMPARE(Value("size"), QString("(0, 0)"));
        for (const char* pair : {"latitude", "longitude", "extremum", "length", "deltaX"})
            QCOMPARE(Value(pair), QString("(0.0, 0.0)"));
        QCOMPARE(Value("deltaT"), QString("0.0"));
    }
};
} // namespace

class RuvoBathyInfoTest : public QObject
{
    Q_OBJECT

private slots:
    void ListsTheDomainsAtConstruction()
    {
        DockUnderTest t;
        QCOMPARE(t.dock.windowTitle(), QString("BathyInfo"));
        QCOMPARE(t.Rows(), (QStringList{"ocean.grd", "coast.grd", "harbour.asc"}));
        // -1 is Qt's value for no current row.
        QCOMPARE(t.List()->currentRow(), -1);
        QVERIFY(t.dock.isHidden());
    }

    void ShowsTheChosenDomain_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");

        QTest::newRow("node counts") << 0 << "size"
                                     << "(5, 3)";
        QTest::newRow("latitude, 30 to 40 north") << 0 << "latitude"
                                                  << "(30, 40)";
        // Ten significant digits round 35.123456789 to 35.12345679.
        QTest::newRow("latitude to 10 digits") << 1 << "latitude"
                                               << "(35.12345679, 36.5)";
        QTest::newRow("longitude") << 0 << "longitude"
                                   << "(140, 145.5)";
        QTest::newRow("extremes, maximum first") << 0 << "extremum"
                                                 << "(120.5, -3000)";
        // Five nodes span four cells and three span two: 4 * 1000 and 2 * 2000 both give 4000.
        QTest::newRow("extent over nodes less one") << 0 << "length"
                                                    << "(4000, 4000)";
        QTest::newRow("cell size") << 0 << "deltaX"
                                   << "(1000, 2000)";
        // Six significant digits round 1.234567 to 1.23457.
        QTest::newRow("time step to 6 digits") << 0 << "deltaT"
                                               << "1.23457";
        QTest::newRow("another row") << 2 << "deltaT"
                                     << "0.125";
    }
    void ShowsTheChosenDomain()
    {
        QFETCH(int, row);
        QFETCH(QString, field);
        DockUnderTest t;
        t.List()->setCurrentRow(row);
        QTEST(t.Value(qPrintable(field)), "text");
    }

    void AGridWithoutNodesHasNoLength()
    {
        DockUnderTest t;
        // Zero nodes less one would make a negative extent, and the label must show 0 instead. The
        // counts are changed before the row is chosen, as choosing it fills the labels.
        t.domains[0].GetGridProps().nx = 0;
        t.domains[0].GetGridProps().ny = 0;
        t.List()->setCurrentRow(0);
        QCOMPARE(t.Value("length"), QString("(0, 0)"));
    }

    void ReplacedBathymetryUpdatesItsRow()
    {
        DockUnderTest t;
        t.List()->setCurrentRow(0);

        // Row 1 is replaced while row 0 is chosen: the row's name changes, but the labels stay
        // with row 0.
        t.domains[1] = MakeDomain("coast2.grd", 10.0, 20.0, 9.0);
        t.dock.SetInfoGrid(1);
        QCOMPARE(t.Rows()[1], QString("coast2.grd"));
        QCOMPARE(t.Value("latitude"), QString("(30, 40)"));

        // Now the chosen domain itself is replaced, so both its row and the labels must follow.
        t.domains[0] = MakeDomain("ocean2.grd", -10.0, 5.0, 2.0);
        t.dock.RefreshBathyInfo(0);
        QCOMPARE(t.Rows()[0], QString("ocean2.grd"));
        QCOMPARE(t.Value("latitude"), QString("(-10, 5)"));
        QCOMPARE(t.Value("deltaT"), QString("2"));
    }

    void AnIndexOutsideTheListChangesNothing()
    {
        DockUnderTest t;
        t.List()->setCurrentRow(0);
        // Valid rows are 0 to 2, so 3 is the first index past the end.
        t.dock.SetInfoGrid(3);
        t.dock.SetInfoGrid(-2);
        QCOMPARE(t.Value("latitude"), QString("(30, 40)"));
    }

    void RemovingTheChosenDomainShowsTheNext()
    {
        DockUnderTest t;
        t.List()->setCurrentRow(0);
        // The domain leaves the vector first; the dock is then told the index it used to have.
        t.domains.erase(t.domains.begin());
        t.dock.BathyRemoved(0);
        QCOMPARE(t.Rows(), (QStringList{"coast.grd", "harbour.asc"}));
        QCOMPARE(t.List()->currentRow(), 0);
        QCOMPARE(t.Value("latitude"), QString("(35.12345679, 36.5)"));

        // The following domain moves up to index 0 each time, so removing index 0 twice more
        // empties the list.
        t.domains.erase(t.domains.begin());
        t.dock.BathyRemoved(0);
        t.domains.erase(t.domains.begin());
        t.dock.BathyRemoved(0);
        QVERIFY(t.Rows().isEmpty());
        t.ExpectNoDomain();
    }

    void AddedDomainsAreListedOnce()
    {
        DockUnderTest t;
        t.domains.push_back(MakeDomain("inlet.grd", 1.0, 2.0, 0.1));
        t.domains.push_back(MakeDomain("pier.grd", 1.0, 2.0, 0.1));
        // One call lists both new domains and a repeated call adds nothing, so the dock catches up
        // with the vector and does not add a row per call.
        t.dock.BathyAdded();
        t.dock.BathyAdded();
        QCOMPARE(t.Rows(), (QStringList{"ocean.grd", "coast.grd", "harbour.asc", "inlet.grd", "pier.grd"}));
    }

    void OpeningAProjectListsItWithNothingChosen()
    {
        DockUnderTest t;
        t.List()->setCurrentRow(1);
        // The vector still holds three domains here; Clear empties only what the dock shows.
        t.dock.Clear();
        t.ExpectNoDomain();
        QVERIFY(t.Rows().isEmpty());

        // Assigning to the same vector keeps the dock's pointer valid.
        t.domains = {MakeDomain("a.grd", 0.0, 1.0, 1.0), MakeDomain("b.grd", 0.0, 1.0, 1.0)};
        t.dock.BathyAdded();
        QCOMPARE(t.Rows(), (QStringList{"a.grd", "b.grd"}));
        QCOMPARE(t.List()->currentRow(), -1);
        t.ExpectNoDomain();
    }

    void ClosingTellsTheWindow()
    {
        DockUnderTest t;
        QSignalSpy spy(&t.dock, &BathyInfo::dockAction);
        t.dock.show();
        t.dock.close();
        QCOMPARE(spy.count(), 1);
        // The signal's argument tells the receiver that the dock is no longer shown.
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QVERIFY(t.dock.isHidden());
    }
};

QTEST_MAIN(RuvoBathyInfoTest)
#include "RuvoBathyInfoTest.moc"
