#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class VideoDialog;
}

// The options of a video made from the view. A static form: nothing in it is
// read back or stored, and no video is written.
class VideoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit VideoDialog(QWidget* parent);
    ~VideoDialog() override;

private:
    std::unique_ptr<Ui::VideoDialog> ui;
};
