/*
 * Keeps one list row per domain, with row k standing for element k of the vector that the pointer
 * refers to. Row changes, edits and removals all end in SetInfoGrid, which refreshes the row's
 * text and fills the labels for the current row. The vector must already hold its new contents
 * when one of these slots is called.
 */
#include "BathyInfo.h"

#include "ui_BathyInfo.h"

#include <QCloseEvent>

#include <algorithm>

namespace
{
QString Pair(const QString& first, const QString& second)
{
    return QStringLiteral("(") + first + QStringLiteral(", ") + second + QStringLiteral(")");
}

QString Number(double value, int significantDigits)
{
    return QString::number(value, 'g', significantDigits);
}

QString FileNameOf(const RuvoDomain& domain)
{
    return QString::fromStdString(domain.GetBathyFileName());
}

// Nodes less one, and none for a grid whose header could not be read.
double Spans(std::uint32_t nodes)
{
    // The count becomes a double before the subtraction, so 0 nodes give -1 and then 0 instead of
    // wrapping round. With 101 nodes and a spacing of 10, the length shown is 100 * 10 = 1000.
    return std::max(0.0, static_cast<double>(nodes) - 1.0);
}
} // namespace

BathyInfo::BathyInfo(std::vector<RuvoDomain>* domainList, QWidget* parent)
    : QDockWidget(parent), ui(std::make_unique<Ui::BathyInfo>()), domains(domainList)
{
    ui->setupUi(this);
    ui->bathyList->clear();
    // Runs before the connect below, so filling the list here does not reach SetInfoGrid.
    BathyAdded();
    connect(ui->bathyList, &QListWidget::currentRowChanged, this, &BathyInfo::SetInfoGrid);
    // Shown on demand from the window's "Bathy Info" action.
    hide();
}

BathyInfo::~BathyInfo() = default;

void BathyInfo::BathyAdded()
{
    // Starting at the row count keeps the listed rows: with 2 rows and 3 domains only index 2 is
    // inserted.
    for (int index = ui->bathyList->count(); index < static_cast<int>(domains->size()); ++index)
        ui->bathyList->insertItem(index, FileNameOf((*domains)[static_cast<std::size_t>(index)]));
}

void BathyInfo::BathyRemoved(int index)
{
    // takeItem gives up ownership, hence the delete. The domain must already be erased from the
    // vector, because SetInfoGrid then writes the text of row index from whatever domain now has
    // that index.
    delete ui->bathyList->takeItem(index);
    SetInfoGrid(index);
}

void BathyInfo::Clear()
{
    ui->bathyList->clear();
    SetInfoGrid(-1);
}

void BathyInfo::RefreshBathyInfo(int index)
{
    SetInfoGrid(index);
}

void BathyInfo::SetInfoGrid(int domainIndex)
{
    // QListWidget reports -1 when no row is current, and Clear passes the same value.
    if (domainIndex == -1)
    {
        ShowNoDomain();
        return;
    }
    if (domainIndex < 0 || domainIndex >= static_cast<int>(domains->size()))
        return;
    const RuvoDomain& domain = (*domains)[static_cast<std::size_t>(domainIndex)];
    // The file name is refreshed for any listed domain, but the labels change only if that row is
    // the current one.
    if (QListWidgetItem* row = ui->bathyList->item(domainIndex))
        row->setText(FileNameOf(domain));
    if (domainIndex == ui->bathyList->currentRow())
        ShowDomain(domain);
}

void BathyInfo::ShowNoDomain()
{
    const QString zeroPair = QStringLiteral("(0.0, 0.0)");
    ui->size->setText(QStringLiteral("(0, 0)"));
    ui->latitude->setText(zeroPair);
    ui->longitude->setText(zeroPair);
    ui->extremum->setText(zeroPair);
    ui->length->setText(zeroPair);
    ui->deltaX->setText(zeroPair);
    ui->deltaT->setText(QStringLiteral("0.0"));
}

void BathyInfo::ShowDomain(const RuvoDomain& domain)
{
    const RuvoUtility::RuvoGridProps& grid = domain.GetGridProps();
    const double dx = domain.GetDxMeters();
    const double dy = domain.GetDyMeters();
    ui->size->setText(Pair(QString::number(grid.nx), QString::number(grid.ny)));
    ui->latitude->setText(Pair(Number(grid.yMin, 10), Number(grid.yMax, 10)));
    ui->longitude->setText(Pair(Number(grid.xMin, 10), Number(grid.xMax, 10)));
    // The larger value comes first here, unlike the latitude and longitude pairs.
    ui->extremum->setText(Pair(Number(grid.zMax, 6), Number(grid.zMin, 6)));
    ui->length->setText(Pair(Number(dx * Spans(grid.nx), 6), Number(dy * Spans(grid.ny), 6)));
    ui->deltaX->setText(Pair(Number(dx, 6), Number(dy, 6)));
    ui->deltaT->setText(Number(domain.GetSuggestedDt(), 6));
}

void BathyInfo::closeEvent(QCloseEvent* event)
{
    emit dockAction(false);
    QDockWidget::closeEvent(event);
}
