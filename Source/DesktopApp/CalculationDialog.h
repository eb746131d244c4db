#pragma once

#include "RuvoFormDialog.h"

#include <QButtonGroup>

namespace Ui
{
class CalculationDialog;
}

// Asks for a new domain's equation type, its depth threshold and whether
// Coriolis applies. Each row's fields are live only while its row is chosen.
class CalculationDialog : public RuvoFormDialog<Ui::CalculationDialog>
{
    Q_OBJECT

public:
    explicit CalculationDialog(QWidget* parent);
    ~CalculationDialog() override;

    // The chosen equation (a RuvoDomainEquationType value) with the depth and
    // Coriolis switch of its row; fields of the other rows do not count.
    void GetValues(int& equation, float& depth, bool& coriolis) const;

private:
    void ConnectRowFields();

    QButtonGroup equations;
};
