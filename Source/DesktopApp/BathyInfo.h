#pragma once

#include "RuvoDomain.h"

#include <QDockWidget>

#include <memory>
#include <vector>

namespace Ui
{
class BathyInfo;
}

// Lists the project's domains by bathymetry file and shows the grid header
// and derived sizes of the chosen one. It reads the main window's domain list
// in place and never changes it; the window tells it when the list changes.
class BathyInfo : public QDockWidget
{
    Q_OBJECT

public:
    BathyInfo(std::vector<RuvoDomain>* domains, QWidget* parent);
    ~BathyInfo() override;

signals:
    // false when the user closes the dock, so the window can uncheck its action.
    void dockAction(bool visible);

public slots:
    void SetInfoGrid(int domainIndex);
    void Clear();
    // Adds a row for every domain past the last listed one.
    void BathyAdded();
    void BathyRemoved(int index);
    void RefreshBathyInfo(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowNoDomain();
    void ShowDomain(const RuvoDomain& domain);

    std::unique_ptr<Ui::BathyInfo> ui;
    std::vector<RuvoDomain>* domains;
};
