#include "Kestrala.h"
#include "KestralaTestProject.h"
#include "RuvoHeader.h"

#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTreeWidget>

namespace
{
// The darkest grey level inside a rectangle of the image.
int DarkestLevel(const QImage& image, const QRect& area)
{
    int darkest = 255;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

QRect CellArea(const Kestrala& dock, const QTreeWidget& table, int row, int column)
{
    const QRect cell = table.visualItemRect(table.topLevelItem(row));
    const int left = table.header()->sectionViewportPosition(column);
    const QRect area(left, cell.top(), table.header()->sectionSize(column), cell.height());
    return QRect(table.viewport()->mapTo(&dock, area.topLeft()), area.size());
}
} // namespace

// The set-up dock as a person sees it with a project of three nested domains
// and two sources; the picture is kept for a person to look at.
class KestralaScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void ThreeDomainProject()
    {
        KestralaTestProject project;
        Kestrala dock;
        RuvoSimulationOptions options = RuvoUtility::MakeDefaultOptions();
        options.outputFlux = true;
        options.dt = 0.123456789f;
        dock.InitGUI(options, project.Faults(), project.Domains());
        dock.setCUDALabel(Cuda_No_Device, QString());
        dock.resize(874, 882);
        dock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dock));

        const QImage shot = dock.grab().toImage();
        const QString path = QStringLiteral(RUVO_TEST_ARTIFACT_DIR) + "/kestrala-three-domains.png";
        QVERIFY2(shot.save(path), qPrintable(path));

        auto* bathys = dock.findChild<QTreeWidget*>("bathys");
        QVERIFY(bathys != nullptr);
        QCOMPARE(bathys->topLevelItemCount(), 3);
        // Every row's label and file name are drawn.
        for (int row = 0; row < 3; ++row)
        {
            QVERIFY2(DarkestLevel(shot, CellArea(dock, *bathys, row, 0)) < 100,
                     qPrintable(QString::number(row)));
            QVERIFY2(DarkestLevel(shot, CellArea(dock, *bathys, row, 1)) < 100,
                     qPrintable(QString::number(row)));
        }
        // The depth of the linear outer domain is written in black, that of
        // the non-linear middle one in grey.
        const int activeDepth = DarkestLevel(shot, CellArea(dock, *bathys, 0, 5));
        const int inactiveDepth = DarkestLevel(shot, CellArea(dock, *bathys, 1, 5));
        QVERIFY2(activeDepth < 60 && inactiveDepth > 150,
                 qPrintable(QStringLiteral("%1 %2").arg(activeDepth).arg(inactiveDepth)));
    }
};

QTEST_MAIN(KestralaScreenshotTest)
#include "KestralaScreenshotTest.moc"
