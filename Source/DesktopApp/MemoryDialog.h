#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class MemoryDialog;
}

// The memory options form. Nothing reads it back: it changes no setting.
class MemoryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MemoryDialog(QWidget* parent);
    ~MemoryDialog() override;

private:
    std::unique_ptr<Ui::MemoryDialog> ui;
};
