// The set-up dock's modal dialogs: the equation of a new domain and the
// option forms.
#include "Kestrala.h"

#include "CalculationDialog.h"
#include "FixDialogSize.h"
#include "MemoryDialog.h"
#include "RuvoDialogSeam.h"
#include "RuvoHeader.h"
#include "VideoDialog.h"
#include "ui_Kestrala.h"

namespace
{
constexpr int EQUATION_COLUMN = 4;

// However the dialog is closed, its values at that moment stand.
void AskEquation(QWidget* parent, RuvoDomainEquationType& equation, float& depth, bool& coriolis)
{
    CalculationDialog dialog(parent);
    FixDialogSize(dialog);
    RuvoDialogs::Exec(dialog);
    int chosen = 0;
    dialog.GetValues(chosen, depth, coriolis);
    equation = static_cast<RuvoDomainEquationType>(chosen);
}

// A form whose answers nothing reads back: run once and forgotten.
template <typename Dialog> void RunOptionsForm()
{
    Dialog dialog(nullptr);
    dialog.show();
    FixDialogSize(dialog);
    RuvoDialogs::Exec(dialog);
}
} // namespace

void Kestrala::AddBathy()
{
    const QString bathyPath = PickFile(tr("Open Domain Bathymetry"), RUVO_GRID_FILTER);
    if (bathyPath.isEmpty())
        return;
    const QString gaugePath = PickFile(tr("Open Doomain Gauge"), RUVO_DAT_FILTER);

    RuvoDomainEquationType equation = RuvoDomainEquationType::NL_Spherical;
    float depth = 0.0f;
    bool coriolis = false;
    AskEquation(this, equation, depth, coriolis);

    const RuvoDomain domain = AddBathyRow(bathyPath, gaugePath, coriolis, depth, equation);
    emit DomainAdded(domain);
    // The window then hears the equation of the new row as of any edited one.
    BathyItemChanged(ui->bathys->topLevelItem(ui->bathys->topLevelItemCount() - 1), EQUATION_COLUMN);
}

void Kestrala::UpdateMemoryOptions()
{
    RunOptionsForm<MemoryDialog>();
}

void Kestrala::UpdateVideoOptions()
{
    RunOptionsForm<VideoDialog>();
}
