#pragma once

#include "RuvoFormDialog.h"

namespace Ui
{
class MemoryDialog;
}

// The memory options form. Nothing reads it back: it changes no setting.
class MemoryDialog : public RuvoFormDialog<Ui::MemoryDialog>
{
    Q_OBJECT

public:
    explicit MemoryDialog(QWidget* parent);
    ~MemoryDialog() override;
};
