#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class About;
}

// The Help menu's About box.
class About : public QDialog
{
    Q_OBJECT

public:
    explicit About(QWidget* parent);
    ~About() override;

private:
    std::unique_ptr<Ui::About> ui;
};
