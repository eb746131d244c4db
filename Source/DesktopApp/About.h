#pragma once

#include "RuvoFormDialog.h"

namespace Ui
{
class About;
}

// The Help menu's About box.
class About : public RuvoFormDialog<Ui::About>
{
    Q_OBJECT

public:
    explicit About(QWidget* parent);
    ~About() override;
};
