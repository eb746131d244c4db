#pragma once

#include "RuvoFormDialog.h"

namespace Ui
{
class VideoDialog;
}

// The options of a video made from the view. A static form: nothing in it is
// read back or stored, and no video is written.
class VideoDialog : public RuvoFormDialog<Ui::VideoDialog>
{
    Q_OBJECT

public:
    explicit VideoDialog(QWidget* parent);
    ~VideoDialog() override;
};
